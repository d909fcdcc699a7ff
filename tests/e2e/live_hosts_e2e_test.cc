// SPDX-License-Identifier: Apache-2.0
// Worlds that look like live hosts rather than quiet test rigs: a named
// starting namespace, user and PID namespaces, namespaces that change
// while the report runs, kernel messages larger than 64 KiB.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/report_expect.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

const std::string kNs1Report = reportWithVeth0Block(kNs1Block);

class NamedStartingNamespace : public WorldTest {};

// The starting namespace is named "host"; va and vb are a pair inside it,
// veth0 an ordinary pair into ns1. Each end of the inside pair is found in
// "host" as the other's peer; veth0 is passed over there and found in ns1.
TEST_F(NamedStartingNamespace, APairInsideItIsFoundThereAndOthersStillInTheirOwn) {
  const auto run = runChecked(std::string(R"sh(
ip netns attach host $$
ip link add va address 02:00:00:00:00:0a type veth peer name vb address 02:00:00:00:00:0b
ip link set va up
ip link set vb up
ip addr add 10.5.0.1/24 dev va
)sh") + kNs1World);
  const std::string hostBlock =
      "   Interfaces in namespace: host\n"
      "     lo DOWN\n"
      "     vb UP\n"
      "     va UP\n"
      "        10.5.0.1/24\n"
      "     veth0 UP\n"
      "   Routes in namespace: host\n"
      "     10.5.0.0/24  dev va src 10.5.0.1\n";
  EXPECT_EQ(run.output,
            "lo   65536 DOWN\n\n"
            "vb  02:00:00:00:00:0b 1500 UP\n"
            "   Veth interface\n"
            "   Peer in namespace: host as va\n"
            "      10.5.0.1/24\n" +
                hostBlock +
                "\n"
                "va  02:00:00:00:00:0a 1500 UP\n"
                "   10.5.0.1/24\n"
                "   Veth interface\n"
                "   Peer in namespace: host as vb\n" +
                hostBlock + "\n" + kVeth0Line + kNs1Block +
                "\n"
                "Routes in main namespace:\n"
                "  10.5.0.0/24  dev va src 10.5.0.1\n"
                "\n");
  EXPECT_EQ(run.exitStatus, 0);
}

class SmallStack : public WorldTest {};

// The directory records and the reply are read into static buffers, so a
// stack of 16 KiB holds the rest of the run. The limit counts from the
// top of the stack, and the kernel starts the stack a random distance of
// up to 8 KiB below it (x86-64): the limit has that much more, or one run
// in a hundred would fail for where its stack began.
TEST_F(SmallStack, ThePeerSearchRunsOnSixteenKiB) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer runtimes need a larger stack";
#endif
  constexpr int kRandomGap = 8 * 1024;
  RunOptions options;
  options.commandPrefix = "prlimit --stack=" + std::to_string(16 * 1024 + kRandomGap);
  const auto run = runChecked(kNs1World, options);
  EXPECT_EQ(run.output, kNs1Report);
  EXPECT_EQ(run.exitStatus, 0);
}

struct Sandbox {
  const char* name;
  const char* refusal;  // what connect(2) fails with in it
};

class ConnectRefused : public WorldTestWithParam<Sandbox> {};

// A seccomp filter, or a security module, that forbids connect costs the
// report nothing: its sockets go on unconnected.
TEST_P(ConnectRefused, TheReportIsWhole) {
  RunOptions options;
  options.commandPrefix = std::string(UNUSUAL_PARENT) + " --refuse-connect=" + GetParam().refusal;
  const auto run = runChecked(kNs1World, options);
  EXPECT_EQ(run.output, kNs1Report);
  EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(LiveHosts, ConnectRefused,
                         ::testing::Values(Sandbox{.name = "WithEperm", .refusal = "EPERM"},
                                           Sandbox{.name = "WithEacces", .refusal = "EACCES"}),
                         test::rowName);

class UserNamespace : public WorldTest {};

// As root of a user namespace that owns the namespace of /run/netns/x but
// not the starting one, the thread could enter x but never come back. It
// must not go at all: the report describes the starting namespace alone.
TEST_F(UserNamespace, ANamespaceThatCouldNotBeLeftIsNeverEntered) {
  RunOptions options;
  options.commandPrefix =
      "unshare -U -r --mount /bin/sh -c 'mount -t tmpfs tmpfs /run/netns && touch /run/netns/x"
      " && unshare --net=/run/netns/x ip link set lo up && exec \"$@\"' sh";
  const auto run = runChecked(R"sh(
ip link add va address 02:00:00:00:00:0a type veth peer name vb address 02:00:00:00:00:0b
ip link set va up
ip addr add 10.5.0.1/24 dev va
)sh",
                              options);
  EXPECT_EQ(run.output, std::string("lo   65536 DOWN\n\n"
                                    "vb  02:00:00:00:00:0b 1500 DOWN\n"
                                    "   Veth interface\n") +
                            kNotFound +
                            "\n"
                            "va  02:00:00:00:00:0a 1500 UP\n"
                            "   10.5.0.1/24\n"
                            "   Veth interface\n" +
                            kNotFound +
                            "\n"
                            "Routes in main namespace:\n"
                            "  10.5.0.0/24  dev va src 10.5.0.1\n"
                            "\n");
  EXPECT_EQ(run.exitStatus, 0);
}

struct PidNamespaceRow {
  const char* name;
  const char* prefix;
};

class PidNamespace : public WorldTestWithParam<PidNamespaceRow> {};

// /proc is the parent's, so the process and thread ids of the report
// name other processes there.
TEST_P(PidNamespace, TheStartingNamespaceIsTheThreadsOwn) {
  RunOptions options;
  options.commandPrefix = GetParam().prefix;
  const auto run = runChecked(kNs1World, options);
  EXPECT_EQ(run.output, kNs1Report);
  EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    LiveHosts, PidNamespace,
    ::testing::Values(PidNamespaceRow{.name = "AsProcessOne", .prefix = "unshare --pid --fork"},
                      PidNamespaceRow{
                          .name = "AsAChild",
                          .prefix = "unshare --pid --fork /bin/sh -c '\"$@\"; exit $?' sh"}),
    test::rowName);

// Alternative names fill one link message past 64 KiB: 486 of 124 bytes.
std::string manyAlternativeNames(const std::string& device, const std::string& namespaceFlag) {
  return "long=$(printf '%0120d' 0)\n"
         "for n in $(seq 1000 1485); do echo \"link property add dev " +
         device + " altname a$long$n\"; done | ip " + namespaceFlag + " -batch -\n";
}

const std::string kLargeLinkReport = std::string("lo   65536 DOWN\n\n") + kVeth0Line +
                                     "   10.0.0.1/24\n" + kNs1Block +
                                     "\nRoutes in main namespace:\n"
                                     "  10.0.0.0/24  dev veth0 src 10.0.0.1\n\n";

class LargeMessages : public WorldTest {};

// The large link is listed, looked up for the route line, and found as a
// peer; the probe confirms that the kernel's message really is that large.
TEST_F(LargeMessages, ALinkMessagePast64KiBIsReadWhole) {
  for (const auto& [device, flag] : {std::pair{"veth0", ""}, std::pair{"veth1", "-n ns1"}}) {
    RunOptions options;
    options.probe = std::string("ip ") + flag + " -d link show " + device + " | wc -c";
    const auto run = runChecked(std::string(kNs1World) + "ip addr add 10.0.0.1/24 dev veth0\n" +
                                    manyAlternativeNames(device, flag),
                                options);
    EXPECT_GT(std::stoi(run.probeOutput), 65536) << device;
    EXPECT_EQ(run.output, kLargeLinkReport) << device;
    EXPECT_EQ(run.exitStatus, 0) << device;
  }
}

// The report with one address-space limit after another, from below the
// dynamic loader's own need up to 4 MiB in steps of 16 KiB, then up to 12
// MiB in steps of 256 KiB (225 limits): first the whole
// report without a limit, then one line per limit, "KiB status shown
// error-bytes", where shown is whole, none, cut (a leading part of the
// whole report) or other.
const char* const kAddressSpaceLimits = R"sh(
vethdiag >/mnt/whole 2>/mnt/errors
cat /mnt/whole
echo "=== $? $(wc -c </mnt/errors)"
for kb in $(seq 1024 16 4096) $(seq 4352 256 12288); do
  (ulimit -v $kb; exec vethdiag) >/mnt/out 2>/mnt/errors
  status=$?
  if cmp -s /mnt/out /mnt/whole; then shown=whole
  elif [ ! -s /mnt/out ]; then shown=none
  elif cmp -s -n "$(wc -c </mnt/out)" /mnt/out /mnt/whole; then shown=cut
  else shown=other; fi
  echo "$kb $status $shown $(wc -c </mnt/errors)"
done
)sh";

struct LimitedRun {
  int kibibytes = 0;
  int status = -1;
  std::string shown;
  int errorBytes = -1;
};

std::vector<LimitedRun> limitedRuns(const std::string& lines) {
  std::istringstream in(lines);
  std::vector<LimitedRun> runs;
  for (LimitedRun run; in >> run.kibibytes >> run.status >> run.shown >> run.errorBytes;) {
    runs.push_back(run);
  }
  return runs;
}

// Out of memory anywhere, the run ends with status 1, keeps what it wrote
// and says nothing on standard error: no abort, no core. Below the loader's
// own need the loader fails (status 127, its message) before the program
// runs. The large message is read into a grown buffer in the starting
// namespace or in the visited one, so memory runs out before the first
// line or after a part of the report.
TEST_F(LargeMessages, OutOfMemoryTheRunEndsWithStatusOneAndNothingOnStandardError) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
  for (const auto& [device, flag] : {std::pair{"veth0", ""}, std::pair{"veth1", "-n ns1"}}) {
    RunOptions options;
    options.shellCommand = kAddressSpaceLimits;
    const auto run =
        runChecked(std::string(kNs1World) + "ip addr add 10.0.0.1/24 dev veth0\n" +
                       manyAlternativeNames(device, flag) + "mount -t tmpfs tmpfs /mnt\n",
                   options);
    const std::size_t end = run.output.find("=== ");
    ASSERT_NE(end, std::string::npos) << run.setupLog;
    EXPECT_EQ(run.output.substr(0, end), kLargeLinkReport) << device;
    const std::size_t limits = run.output.find('\n', end);
    EXPECT_EQ(run.output.substr(end, limits - end), "=== 0 0") << device;
    const std::vector<LimitedRun> runs = limitedRuns(run.output.substr(limits));
    ASSERT_EQ(runs.size(), 225u) << device;
    int endedForLackOfMemory = 0;
    for (const LimitedRun& limited : runs) {
      const std::string where = std::string(device) + " at " + std::to_string(limited.kibibytes) +
                                " KiB: status " + std::to_string(limited.status) + ", " +
                                limited.shown + ", " + std::to_string(limited.errorBytes) +
                                " bytes on standard error";
      if (limited.status == 127) {
        EXPECT_EQ(limited.shown, "none") << where;
        continue;
      }
      EXPECT_EQ(limited.errorBytes, 0) << where;
      if (limited.status == 0) {
        EXPECT_EQ(limited.shown, "whole") << where;
      } else {
        EXPECT_EQ(limited.status, 1) << where;
        EXPECT_TRUE(limited.shown == "none" || limited.shown == "cut") << where;
        ++endedForLackOfMemory;
      }
    }
    EXPECT_GT(endedForLackOfMemory, 0) << device << ": no limit left the program short";
    EXPECT_EQ(runs.back().status, 0) << device;
  }
}

// About a hundred links and 2000 addresses, and a script that runs the
// report once in the quiet world and then again and again while three
// loops, bounded in time and stopped by their pids, add and delete a
// bridge in the starting namespace and in ns1, and an address on br11.
// Every run's output is followed by "=== " and its status.
// Each loop pauses 20 ms after a change: most runs still meet several
// interrupted dumps, but none meets ten in a row, even where the report runs
// slowly under the sanitizers on a loaded machine.
const std::string kChurnWorld = std::string(kNs1World) + R"sh(
{
  for n in $(seq 10 99); do echo "link add br$n address 02:00:00:00:10:$n type bridge"; done
  for n in $(seq 0 1999); do echo "addr add 10.1.$((n / 250)).$((n % 250 + 1))/32 dev br10"; done
} | ip -batch -
mount -t tmpfs tmpfs /mnt
cat >/mnt/churn.sh <<'EOF'
"$@"; echo "=== $?"
end=$(( $(date +%s) + )sh" + std::to_string(scaledSeconds(60)) +
                                R"sh( ))
while [ $(date +%s) -lt $end ]; do ip link add churn0 type bridge; ip link del churn0; sleep 0.02; done >/dev/null 2>&1 &
links=$!
while [ $(date +%s) -lt $end ]; do ip -n ns1 link add churn1 type bridge; ip -n ns1 link del churn1; sleep 0.02; done >/dev/null 2>&1 &
peerLinks=$!
while [ $(date +%s) -lt $end ]; do ip addr add 10.9.9.9/32 dev br11; ip addr del 10.9.9.9/32 dev br11; sleep 0.02; done >/dev/null 2>&1 &
addresses=$!
sleep 0.2
for run in $(seq 1 20); do "$@"; echo "=== $?"; done
kill $links $peerLinks $addresses
wait
EOF
)sh";

// Leaves out what the loops change: the block of churn0, the line of
// churn1 in the peer block, and the churned address.
std::string withoutChurn(const std::string& report) {
  std::istringstream lines(report);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("churn0 ")) {
      std::getline(lines, line);  // the block's empty line
      continue;
    }
    if (line == "     churn1 DOWN" || line == "   10.9.9.9/32") continue;
    kept += line + "\n";
  }
  return kept;
}

class Churn : public WorldTest {};

// Every run gives a whole report that is right for the world it saw: no
// missing link, no missing peer, no interface robbed of its addresses.
TEST_F(Churn, EveryRunIsCompleteAndRightWhileNamespacesChange) {
  RunOptions options;
  options.commandPrefix = "/bin/sh /mnt/churn.sh";
  const auto run = runChecked(kChurnWorld, options);
  const SeparatedRuns runs = splitRuns(run.output);
  ASSERT_EQ(runs.outputs.size(), 21u) << run.setupLog;
  const std::string& quiet = runs.outputs.front();
  EXPECT_NE(quiet.find("   Peer in namespace: ns1 as veth1\n"), std::string::npos);
  EXPECT_NE(quiet.find("   10.1.7.250/32\n"), std::string::npos);
  for (std::size_t i = 1; i < runs.outputs.size(); ++i) {
    EXPECT_EQ(runs.statuses[i], "0") << "run " << i;
    EXPECT_EQ(withoutChurn(runs.outputs[i]), quiet) << "run " << i;
  }
}

// Interface and namespace names that hold C1 controls (CSI as U+009B and
// as its single byte), readable UTF-8 text and a backslash.
const char* const kHostileNamesWorld = R"sh(
ip link add "$(printf 'a\302\2332J')" address 02:00:00:00:00:11 type bridge
ip link add "$(printf 'b\2332J')" address 02:00:00:00:00:12 type bridge
ip link add "$(printf 'caf\303\251')" address 02:00:00:00:00:13 type bridge
ip link add "$(printf 'x\342\200\224y')" address 02:00:00:00:00:14 type bridge
ip link add 'back\sl' address 02:00:00:00:00:15 type bridge
ns="$(printf 'n\302\233s')"
ip netns add "$ns"
ip link add veth0 address 02:00:00:00:00:01 type veth peer name "$(printf 'p\233')" netns "$ns"
)sh";

struct ShownHostileNames {
  std::string csi;        // U+009B
  std::string csiByte;    // a lone 0x9B
  std::string backslash;  // one backslash
};

std::string hostileNamesReport(const ShownHostileNames& shown) {
  const auto bridge = [](const std::string& name, char last) {
    return name + "  02:00:00:00:00:1" + last + " 1500 DOWN\n\n";
  };
  return "lo   65536 DOWN\n\n" + bridge("a" + shown.csi + "2J", '1') +
         bridge("b" + shown.csiByte + "2J", '2') + bridge("caf\xc3\xa9", '3') +
         bridge("x\xe2\x80\x94y", '4') + bridge("back" + shown.backslash + "sl", '5') +
         "veth0  02:00:00:00:00:01 1500 DOWN\n"
         "   Veth interface\n"
         "   Peer in namespace: n" +
         shown.csi + "s as p" + shown.csiByte +
         "\n"
         "   Interfaces in namespace: n" +
         shown.csi +
         "s\n"
         "     lo DOWN\n"
         "     p" +
         shown.csiByte +
         " DOWN\n"
         "\n"
         "Routes in main namespace:\n\n";
}

class HostileNames : public WorldTest {};

TEST_F(HostileNames, OnATerminalOnlyReadableTextGetsThrough) {
  RunOptions options;
  options.environment = {"NO_COLOR=1"};
  options.onTerminal = true;
  const auto run = runChecked(kHostileNamesWorld, options);
  EXPECT_EQ(run.output,
            hostileNamesReport({.csi = "\\xc2\\x9b", .csiByte = "\\x9b", .backslash = "\\\\"}));
}

TEST_F(HostileNames, OnAPipeNamesAreByteForByte) {
  const auto run = runChecked(kHostileNamesWorld);
  EXPECT_EQ(run.output,
            hostileNamesReport({.csi = "\xc2\x9b", .csiByte = "\x9b", .backslash = "\\"}));
}

}  // namespace
}  // namespace vethdiag::e2e
