// SPDX-License-Identifier: Apache-2.0
// The report in a sandbox that makes one system call fail, every time,
// with one error number: each run shows the lines that it would show, or
// ends with status 2, or with 1 and one of the two messages of a run that
// cannot start; nothing goes to standard error and no run outlasts the
// time limit of a query. Rows that reach the limit take a minute each, so
// they are separate ctest cases that run side by side.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cerrno>
#include <string>

#include "e2e/report_expect.h"
#include "netstate/wire/query_error.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

const std::string kNs1Report = reportWithVeth0Block(kNs1Block);

// The refusal as unusual_parent takes it: CALL,ERROR[,ARGUMENT,MASK,VALUE].
struct RefusedCall {
  const char* name;
  std::string refusal;
  std::string expected;  // the whole output
  int status;
};

class RefusedCalls : public WorldTestWithParam<RefusedCall> {};

// A run that outlasts the limit by far is stopped, and shows as a failure
// rather than a hang.
TEST_P(RefusedCalls, ShowTheLineOrSayWhyNot) {
  const RefusedCall& row = GetParam();
  RunOptions options;
  options.commandPrefix = "timeout -s KILL " + std::to_string(scaledSeconds(150)) + " " +
                          UNUSUAL_PARENT + " --refuse=" + row.refusal;
  const auto run = runChecked(kNs1World, options);
  EXPECT_EQ(run.output, row.expected);
  EXPECT_EQ(run.exitStatus, row.status);
}

std::string refusalOf(long call, int errorNumber) {
  return std::to_string(call) + "," + std::to_string(errorNumber);
}

// The first link dump that cannot be sent or whose reply never comes ends
// the run at the limit, with the text of a timeout.
const std::string kLinksTimedOut = "Error listing links: " + errnoText(EAGAIN) + "\n";

INSTANTIATE_TEST_SUITE_P(TimeLimit, RefusedCalls,
                         ::testing::Values(RefusedCall{.name = "SendtoInterrupted",
                                                       .refusal = refusalOf(__NR_sendto, EINTR),
                                                       .expected = kLinksTimedOut,
                                                       .status = 1},
                                           RefusedCall{.name = "SendtoNeverDone",
                                                       .refusal = refusalOf(__NR_sendto, EAGAIN),
                                                       .expected = kLinksTimedOut,
                                                       .status = 1},
                                           RefusedCall{.name = "RecvfromInterrupted",
                                                       .refusal = refusalOf(__NR_recvfrom, EINTR),
                                                       .expected = kLinksTimedOut,
                                                       .status = 1},
                                           RefusedCall{.name = "RecvfromEmptyThoughReadable",
                                                       .refusal = refusalOf(__NR_recvfrom, EAGAIN),
                                                       .expected = kLinksTimedOut,
                                                       .status = 1}),
                         test::rowName);

}  // namespace
}  // namespace vethdiag::e2e
