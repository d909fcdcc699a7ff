// SPDX-License-Identifier: Apache-2.0
// Worlds where the report cannot see everything that is there: dumps that
// never settle while a loop changes the namespace, descriptors that run
// out. Its lines stay as they are, absent where it could not look; the
// exit status 2 tells such a report from a whole one. No run may leave a
// line out and still end with 0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "e2e/report_expect.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

// to-blue holds 10.1.0.1/24; its peer eth0 lives in blue.
const char* const kBlueWorld = R"sh(
ip netns add blue
ip link add to-blue address 02:00:00:00:00:01 type veth peer name eth0 address 02:00:00:00:00:02 netns blue
ip link set to-blue up
ip addr add 10.1.0.1/24 dev to-blue
ip -n blue link set eth0 up
ip -n blue addr add 10.1.0.2/24 dev eth0
)sh";

// A script in /mnt that runs the report once in the quiet world, then
// again and again while `churn` changes a namespace without pause, in a
// loop bounded in time and stopped by its pid. Every run's output is
// followed by "=== " and its status.
std::string churnRuns(const std::string& churn, int runs) {
  return "mount -t tmpfs tmpfs /mnt\n"
         "cat >/mnt/runs.sh <<'EOF'\n"
         "\"$@\"; echo \"=== $?\"\n"
         "end=$(( $(date +%s) + 120 ))\n"
         "while [ $(date +%s) -lt $end ]; do " +
         churn +
         "; done >/dev/null 2>&1 &\n"
         "churn=$!\n"
         "sleep 0.2\n"
         "for run in $(seq 1 " +
         std::to_string(runs) +
         "); do \"$@\"; echo \"=== $?\"; done\n"
         "kill $churn\n"
         "wait\n"
         "EOF\n";
}

// The report as a slow reader on a busy host: each receive waits 20 ms
// first, so that the loop's changes land inside every dump of more than a
// datagram. The sanitizers' leak check cannot run under a tracer;
// it stays off here, and it changes nothing of the report.
RunOptions slowReaderRuns() {
  RunOptions options;
  options.commandPrefix =
      "/bin/sh /mnt/runs.sh strace -qq -o /dev/null -e trace=recvfrom"
      " -e inject=recvfrom:delay_enter=20000";
  options.environment = kPlainEnvironment;
  options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  return options;
}

// The report without the line of what the loop adds and deletes.
std::string withoutLine(const std::string& report, const std::string& churned) {
  std::istringstream lines(report);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line != churned) kept += line + "\n";
  }
  return kept;
}

// Each churned run either holds every line of the quiet run, with status
// 0, or ends with status 2.
void expectWholeOrStatusTwo(const WorldRun& run, int runs, const std::string& quietLines,
                            const std::string& churned) {
  const SeparatedRuns separated = splitRuns(run.output);
  ASSERT_EQ(separated.outputs.size(), static_cast<std::size_t>(runs + 1)) << run.setupLog;
  const std::string& quiet = separated.outputs.front();
  ASSERT_EQ(separated.statuses.front(), "0");
  ASSERT_NE(quiet.find(quietLines), std::string::npos) << quiet;
  for (std::size_t i = 1; i < separated.outputs.size(); ++i) {
    const std::string& status = separated.statuses[i];
    if (status == "2") continue;
    EXPECT_EQ(status, "0") << "run " << i;
    // Not compared with EXPECT_EQ: the reports run to thousands of lines.
    EXPECT_TRUE(withoutLine(separated.outputs[i], churned) == quiet)
        << "run " << i << " left lines out and ended with status " << status;
  }
}

// The slow reader's worlds need strace besides the world's own tools.
class IncompleteReport : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    requireStrace();
  }
};

// 2,000 addresses on br0 make each address dump of the starting namespace
// several datagrams long, and a loop adds and deletes an address there:
// the dumps come back interrupted attempt after attempt, and with them the
// address lines of every interface, to-blue's 10.1.0.1/24 among them.
TEST_F(IncompleteReport, AddressDumpsThatNeverSettleEndWithStatusTwo) {
  constexpr int kRuns = 3;
  const auto run = runChecked(std::string(kBlueWorld) + R"sh(
ip link add br0 address 02:00:00:00:00:10 type bridge
for n in $(seq 0 1999); do echo "addr add 10.2.$((n / 250)).$((n % 250 + 1))/32 dev br0"; done | ip -batch -
)sh" + churnRuns("ip addr add 10.9.9.9/32 dev br0; ip addr del 10.9.9.9/32 dev br0", kRuns),
                              slowReaderRuns());
  expectWholeOrStatusTwo(run, kRuns, "to-blue  02:00:00:00:00:01 1500 UP\n   10.1.0.1/24\n",
                         "   10.9.9.9/32");
}

// blue holds eight bridges whose alternative names make each link message
// about 50 KiB, so its link dump spans nine datagrams; a loop adds and
// deletes a bridge there. The dump in blue comes back interrupted attempt
// after attempt, and the peer is not found while it is there.
TEST_F(IncompleteReport, APeersLinkDumpThatNeverSettlesEndsWithStatusTwo) {
  constexpr int kRuns = 3;
  const auto run = runChecked(std::string(kBlueWorld) + R"sh(
long=$(printf '%0120d' 0)
for b in $(seq 1 8); do
  echo "link add br$b address 02:00:00:00:01:0$b type bridge"
  for n in $(seq 1000 1399); do echo "link property add dev br$b altname b$b$long$n"; done
done | ip -n blue -batch -
)sh" + churnRuns("ip -n blue link add churn0 type bridge; ip -n blue link del churn0", kRuns),
                              slowReaderRuns());
  expectWholeOrStatusTwo(run, kRuns, "   Peer in namespace: blue as eth0\n", "     churn0 DOWN");
}

const std::string kPeerNotFoundReport =
    "lo   65536 DOWN\n"
    "\n"
    "to-blue  02:00:00:00:00:01 1500 UP\n"
    "   10.1.0.1/24\n"
    "   Veth interface\n" +
    std::string(kNotFound) +
    "\n"
    "Routes in main namespace:\n"
    "  10.1.0.0/24  dev to-blue src 10.1.0.1\n"
    "\n";

struct DescriptorLimitRow {
  const char* name;
  const char* prefix;
};

class DescriptorLimit : public WorldTestWithParam<DescriptorLimitRow> {};

// Every query of the starting namespace finds a descriptor free, but in
// blue the namespace file takes the last one and the link dump's socket
// cannot be opened: the peer is not found, and the status says why that
// cannot be trusted.
TEST_P(DescriptorLimit, ASocketRefusedInTheVisitedNamespaceEndsWithStatusTwo) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer runtimes need spare descriptors";
#endif
  RunOptions options;
  options.commandPrefix = GetParam().prefix;
  const auto run = runChecked(kBlueWorld, options);
  EXPECT_EQ(run.output, kPeerNotFoundReport);
  EXPECT_EQ(run.exitStatus, 2);
}

INSTANTIATE_TEST_SUITE_P(
    IncompleteReport, DescriptorLimit,
    ::testing::Values(DescriptorLimitRow{.name = "FiveAllowed", .prefix = "prlimit --nofile=5:5"},
                      // Descriptors 3 to 1021 left open by the parent under a limit of
                      // 1,024: two remain free.
                      DescriptorLimitRow{
                          .name = "ParentLeavesAllButTwoOpen",
                          .prefix = "prlimit --nofile=1024:1024 bash -c 'for fd in $(seq 3 "
                                    "1021); do eval \"exec $fd</dev/null\"; done; exec \"$@\"' "
                                    "bash"}),
    test::rowName);

}  // namespace
}  // namespace vethdiag::e2e
