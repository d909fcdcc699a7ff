// SPDX-License-Identifier: Apache-2.0
// The report going out through standard outputs that misbehave: a reader
// that leaves early, no standard output at all, a reader that is slow.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "e2e/kernel_view.h"
#include "e2e/report_expect.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

// A hang turns into a failed status instead of a stalled suite.
const std::string kHangGuard = "timeout -s KILL " + std::to_string(scaledSeconds(120));
constexpr int kKilledByHangGuard = 128 + SIGKILL;
constexpr int kEndedBySigpipe = 128 + SIGPIPE;

// Far more report than a pipe holds, so that the writer meets the reader's
// pace and, when the reader goes, a closed pipe: thousands of addresses on
// the loopback, a veth whose peer is found and a pair whose peer is not.
std::string largeWorld() {
  std::string script = "ip link set lo up\nip -batch - <<'EOF'\n";
  for (int n = 0; n < 6000; ++n) {
    script += "addr add 10.20." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1) +
              "/32 dev lo\n";
  }
  return script + R"sh(EOF
ip netns add ns1
ip link add veth0 address 02:00:00:00:00:01 type veth peer name veth1 address 02:00:00:00:00:02 netns ns1
ip link set veth0 up
ip addr add 10.0.0.1/24 dev veth0
ip -n ns1 link set veth1 up
ip -n ns1 addr add 10.0.0.2/24 dev veth1
ip -n ns1 route add default via 10.0.0.1
ip link add lone0 address 02:00:00:00:00:03 type veth peer name lone1 address 02:00:00:00:00:04
)sh";
}

struct EarlyClose {
  const char* name;
  const char* lastStep = "";         // the world's last command
  const char* handOver = "";         // how the parent hands the run over
  const char* reader = "head -n 1";  // what reads the report
  const char* readerOutput = "lo   65536 UP\n";
};

class ClosedPipe : public WorldTestWithParam<EarlyClose> {};

// The reader takes one line and goes, or reads nothing and goes while the
// report waits for room in the full pipe; the report ends at the next
// write, killed by SIGPIPE, also when the parent left SIGPIPE ignored or
// blocked, and when standard output is non-blocking (the wait is a poll
// then).
TEST_P(ClosedPipe, EndsAtOnceWithNothingOnStandardError) {
  RunOptions options;
  options.commandPrefix = kHangGuard + " " + UNUSUAL_PARENT + " " + GetParam().handOver;
  options.lastStep = GetParam().lastStep;
  options.outputPipeline = GetParam().reader;
  const auto run = runChecked(largeWorld(), options);
  EXPECT_EQ(run.output, GetParam().readerOutput);
  EXPECT_EQ(run.exitStatus, kEndedBySigpipe);
}

INSTANTIATE_TEST_SUITE_P(
    Output, ClosedPipe,
    ::testing::Values(EarlyClose{.name = "SigpipeDefault"},
                      EarlyClose{.name = "SigpipeIgnored", .lastStep = "trap '' PIPE"},
                      EarlyClose{.name = "SigpipeBlocked", .handOver = "--block-sigpipe"},
                      EarlyClose{.name = "WhileWaitingOnANonBlockingPipe",
                                 .handOver = "--nonblocking-output",
                                 .reader = "sleep 1",
                                 .readerOutput = ""},
                      EarlyClose{.name = "WhileWaitingWithSigpipeBlocked",
                                 .handOver = "--block-sigpipe",
                                 .reader = "sleep 1",
                                 .readerOutput = ""},
                      EarlyClose{.name = "WhileWaitingOnANonBlockingPipeWithSigpipeBlocked",
                                 .handOver = "--block-sigpipe --nonblocking-output",
                                 .reader = "sleep 1",
                                 .readerOutput = ""}),
    test::rowName);

struct Unwritable {
  const char* name;
  const char* redirections;
};

class UnwritableStandardOutput : public WorldTestWithParam<Unwritable> {};

// Nothing can be written, so the report goes nowhere: the run ends without
// a crash, a hang or a word on standard error, and not as a success.
TEST_P(UnwritableStandardOutput, EndsWithStatusOneQuietly) {
  RunOptions options;
  options.commandPrefix = std::string(GetParam().redirections) + " " + kHangGuard;
  const auto run = runChecked(largeWorld(), options);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitStatus, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Output, UnwritableStandardOutput,
    ::testing::Values(Unwritable{.name = "Closed", .redirections = ">&-"},
                      Unwritable{.name = "ClosedWithInput", .redirections = "<&- >&-"},
                      Unwritable{.name = "AllThreeClosed", .redirections = "<&- >&- 2>&-"},
                      Unwritable{.name = "Full", .redirections = ">/dev/full"}),
    test::rowName);

// Takes at most a kilobyte per read and pauses after each, so the writer
// keeps finding the pipe full.
const char* const kSlowShellReader = R"sh(
while chunk=$(dd bs=1024 count=1 status=none; echo .) && [ "$chunk" != . ]; do
  printf %s "${chunk%.}"
  sleep 0.01
done
)sh";

struct SlowReader {
  const char* name;
  void (*arrange)(RunOptions&);
};

class SlowReaders : public WorldTestWithParam<SlowReader> {};

// The slow run must give byte for byte what a fast one gives, and the fast
// one what the kernel's view of the world calls for. A non-blocking pipe
// is what some parents hand over: a full pipe then refuses a write for the
// moment instead of making it wait.
TEST_P(SlowReaders, GetTheWholeReport) {
  RunOptions fastOptions;
  fastOptions.probe = kernelViewProbe();
  const auto fast = runChecked(largeWorld(), fastOptions);
  const auto view = parseKernelView(fast.probeOutput);
  ASSERT_TRUE(view.has_value());
  ASSERT_TRUE(sameLines(expectedReport(*view, {{"veth0", {"ns1", "veth1"}}}), fast.output));
  ASSERT_GT(fast.output.size(), 96u * 1024);

  RunOptions slowOptions;
  slowOptions.commandPrefix = kHangGuard;
  GetParam().arrange(slowOptions);
  const auto slow = runChecked(largeWorld(), slowOptions);
  EXPECT_NE(slow.exitStatus, kKilledByHangGuard);
  EXPECT_EQ(slow.exitStatus, 0);
  EXPECT_TRUE(slow.output == fast.output)
      << slow.output.size() << " of " << fast.output.size() << " bytes; "
      << sameLines(fast.output, slow.output).message();
}

INSTANTIATE_TEST_SUITE_P(
    Output, SlowReaders,
    ::testing::Values(
        SlowReader{.name = "ShellPipeline",
                   .arrange = [](RunOptions& o) { o.outputPipeline = kSlowShellReader; }},
        SlowReader{.name = "Harness", .arrange = [](RunOptions& o) { o.readSlowly = true; }},
        SlowReader{.name = "NonBlockingPipe",
                   .arrange =
                       [](RunOptions& o) {
                         o.readSlowly = true;
                         o.nonBlockingOutput = true;
                       }}),
    test::rowName);

}  // namespace
}  // namespace vethdiag::e2e
