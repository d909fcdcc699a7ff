// SPDX-License-Identifier: Apache-2.0
// The report in a sandbox that makes one system call fail, every time,
// with one error number: each of about ten numbers at each step of a run.
// Every run shows the lines that it would show, or ends with status 2, or
// with 1 and one of the two messages of a run that cannot start; nothing
// goes to standard error and no run outlasts the time limit of a query.
// The rows that reach the limit take a minute each: every row is a ctest
// case of its own, so that they run side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <string>
#include <vector>

#include "e2e/report_expect.h"
#include "netstate/wire/query_error.h"
#include "support/named_rows.h"
#include "support/refuse_syscall.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

const std::string kNs1Report = reportWithVeth0Block(kNs1Block);
const std::string kNotFoundReport =
    reportWithVeth0Block(std::string("   Veth interface\n") + kNotFound);
const std::string kNotScannedReport = reportWithVeth0Block(
    std::string("   Veth interface\n   Could not scan netns dir\n") + kNotFound);

// Where in the run a refused call is first made, and so what it costs.
enum class Step {
  FirstLinkDump,  // every query's: the run cannot start
  Listing,        // the listing of /var/run/netns: it cannot be scanned
  PeerSearch,     // the entries of /var/run/netns and their visits
  TerminalTest,   // the colour profile's: the report is whole either way
  NeverMade,      // made only when the kernel has nothing queued
};

struct Call {
  const char* name;
  long number;
  // Empty for every call, or ",ARGUMENT,MASK,VALUE": only the calls whose
  // argument matches, as unusual_parent --refuse takes it.
  std::string where = {};
  Step step;
  // Only sendto and recvfrom are retried: a refusal of EINTR or EAGAIN
  // there ends at the time limit, as a timeout.
  bool retried = false;
  // connect: a sandbox's EPERM or EACCES leaves the socket unconnected.
  bool policyPassesOver = false;
};

struct ErrorNumber {
  const char* name;
  int number;
  bool factOfTheHost;  // what the host holds, not a failure of the report
};

struct RefusedCall {
  std::string name;
  Call call;
  ErrorNumber error;
};

// The loader and the C library make some of the same calls, with other
// flags, at start-up: those are refused only where their flags match.
std::string argumentMatches(unsigned argument, unsigned long mask, unsigned long value) {
  return "," + std::to_string(argument) + "," + std::to_string(mask) + "," + std::to_string(value);
}

const std::vector<Call> kCalls = {
    {.name = "Socket", .number = __NR_socket, .step = Step::FirstLinkDump},
    {.name = "Bind", .number = __NR_bind, .step = Step::FirstLinkDump},
    {.name = "Connect",
     .number = __NR_connect,
     .step = Step::FirstLinkDump,
     .policyPassesOver = true},
    {.name = "Sendto", .number = __NR_sendto, .step = Step::FirstLinkDump, .retried = true},
    {.name = "Getsockname", .number = __NR_getsockname, .step = Step::FirstLinkDump},
    {.name = "Recvfrom", .number = __NR_recvfrom, .step = Step::FirstLinkDump, .retried = true},
    {.name = "Poll", .number = test::kPollCall, .step = Step::NeverMade},
    {.name = "Setns", .number = __NR_setns, .step = Step::PeerSearch},
    {.name = "DirectoryOpen",
     .number = __NR_openat,
     .where = argumentMatches(2, O_DIRECTORY, O_DIRECTORY),
     .step = Step::Listing},
    {.name = "Getdents64", .number = __NR_getdents64, .step = Step::Listing},
    {.name = "EntryStatus",
     .number = __NR_newfstatat,
     .where = argumentMatches(3, AT_SYMLINK_NOFOLLOW, AT_SYMLINK_NOFOLLOW),
     .step = Step::PeerSearch},
    {.name = "EntryPathOpen",
     .number = __NR_openat,
     .where = argumentMatches(2, O_PATH, O_PATH),
     .step = Step::PeerSearch},
    {.name = "EntryFileSystem", .number = __NR_fstatfs, .step = Step::PeerSearch},
    {.name = "TerminalTest",
     .number = __NR_ioctl,
     .where = argumentMatches(1, 0xffffffff, TCGETS),
     .step = Step::TerminalTest},
};

const std::vector<ErrorNumber> kErrorNumbers = {
    {"Eperm", EPERM, true},    {"Eacces", EACCES, true},    {"Einval", EINVAL, true},
    {"Enomem", ENOMEM, false}, {"Enobufs", ENOBUFS, false}, {"Emfile", EMFILE, false},
    {"Enfile", ENFILE, false}, {"Eio", EIO, false},         {"Eintr", EINTR, false},
    {"Eagain", EAGAIN, false},
};

std::vector<RefusedCall> everyRefusal() {
  std::vector<RefusedCall> rows;
  for (const Call& call : kCalls) {
    for (const ErrorNumber& error : kErrorNumbers) {
      rows.push_back({std::string(call.name) + error.name, call, error});
    }
  }
  return rows;
}

std::string refuseOption(const RefusedCall& row) {
  return "--refuse=" + std::to_string(row.call.number) + "," + std::to_string(row.error.number) +
         row.call.where;
}

// The text without its SGR sequences.
std::string withoutStyles(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, std::string(ESC) + "[") == 0) {
      i = text.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

struct Outcome {
  std::string output;
  int status;
};

// What the run must give: the row's step decides which lines depend on
// the refused call, the error number whether their absence is a fact.
Outcome expectedOutcome(const RefusedCall& row) {
  const Call& call = row.call;
  const int number = row.error.number;
  switch (call.step) {
    case Step::FirstLinkDump: {
      if (call.policyPassesOver && (number == EPERM || number == EACCES)) return {kNs1Report, 0};
      const bool timedOut = call.retried && (number == EINTR || number == EAGAIN);
      return {"Error listing links: " + errnoText(timedOut ? EAGAIN : number) + "\n", 1};
    }
    case Step::Listing:
      return {kNotScannedReport, row.error.factOfTheHost ? 0 : 2};
    case Step::PeerSearch:
      return {kNotFoundReport, row.error.factOfTheHost ? 0 : 2};
    case Step::TerminalTest:
    case Step::NeverMade:
      return {kNs1Report, 0};
  }
  return {};
}

class RefusedCalls : public WorldTestWithParam<RefusedCall> {};

// The terminal test is refused on a terminal, where the report would be
// coloured: it comes out whole, coloured or not. A run that outlasts the
// limit by far is stopped, and shows as a failure rather than a hang.
TEST_P(RefusedCalls, ShowTheLineOrSayWhyNot) {
  const RefusedCall& row = GetParam();
  RunOptions options;
  options.commandPrefix = "timeout -s KILL " + std::to_string(scaledSeconds(150)) + " " +
                          UNUSUAL_PARENT + " " + refuseOption(row);
  if (row.call.step == Step::TerminalTest) {
    options.onTerminal = true;
    options.environment = kPlainEnvironment;
    options.environment.push_back("TERM=xterm-256color");
  }
  const auto run = runChecked(kNs1World, options);
  const Outcome expected = expectedOutcome(row);
  EXPECT_EQ(options.onTerminal ? withoutStyles(run.output) : run.output, expected.output);
  EXPECT_EQ(run.exitStatus, expected.status);
}

INSTANTIATE_TEST_SUITE_P(Sweep, RefusedCalls, ::testing::ValuesIn(everyRefusal()), test::rowName);

}  // namespace
}  // namespace vethdiag::e2e
