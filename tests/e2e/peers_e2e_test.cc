// SPDX-License-Identifier: Apache-2.0
// The veth peer search across the named namespaces of a throwaway world.
#include <sys/ioctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "e2e/report_expect.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

class PeerSearch : public WorldTest {};

TEST_F(PeerSearch, FindsThePeerAndReportsItsNamespace) {
  const auto run = runChecked(kNs1World);
  EXPECT_EQ(run.output, reportWithVeth0Block(kNs1Block));
  EXPECT_EQ(run.exitStatus, 0);
}

std::string replacedEverywhere(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct TwoNames {
  const char* name;
  const char* first;   // the name ip gives the namespace
  const char* second;  // a bind mount of it
  const char* shown;   // the one that sorts first by unsigned byte value
};

class OneNamespaceUnderTwoNames : public WorldTestWithParam<TwoNames> {};

// The search stops at the first namespace that holds the peer, in byte
// order: a byte of 0x80 or more sorts after every ASCII byte, also after
// the first byte and after eight equal ones, and a leading dot makes no
// name special.
TEST_P(OneNamespaceUnderTwoNames, GetsOneBlockUnderTheNameThatSortsFirst) {
  const std::string first = GetParam().first;
  const std::string second = GetParam().second;
  const auto run = runChecked(replacedEverywhere(kNs1World, "ns1", "'" + first + "'") +
                              "touch '/run/netns/" + second + "'\n" + "mount --bind '/run/netns/" +
                              first + "' '/run/netns/" + second + "'\n");
  EXPECT_EQ(run.output, reportWithVeth0Block(replacedEverywhere(
                            kNs1Block, " ns1", " " + std::string(GetParam().shown))));
}

INSTANTIATE_TEST_SUITE_P(
    PeerSearch, OneNamespaceUnderTwoNames,
    ::testing::Values(
        TwoNames{.name = "APrefixFirst", .first = "ns1", .second = "ns1-again", .shown = "ns1"},
        TwoNames{.name = "AHighSecondByteLast", .first = "b", .second = "a\xe9", .shown = "a\xe9"},
        TwoNames{.name = "AHighByteAfterEightEqualOnesLast",
                 .first = "namespace\xe9",
                 .second = "namespacex",
                 .shown = "namespacex"},
        TwoNames{.name = "DotNamesAreSearched", .first = ".vpn", .second = "..x", .shown = "..x"}),
    test::rowName);

TEST_F(PeerSearch, StrayEntriesArePassedOverWithoutBlocking) {
  const auto run = runChecked(std::string(kNs1World) + R"sh(
mkdir /run/netns/adir
mkfifo /run/netns/afifo
echo text > /run/netns/afile
ln -s /nowhere /run/netns/alink
)sh");
  EXPECT_EQ(run.output, reportWithVeth0Block(kNs1Block));
}

// A FUSE mount whose daemon is gone answers every status read with
// ENOTCONN; it sorts before ns1, and the search goes on past it.
TEST_F(PeerSearch, AnEntryWhoseStatusCannotBeReadIsPassedOver) {
  RunOptions options;
  options.probe = "stat /run/netns/afuse >/dev/null 2>&1 || echo unreadable";
  const auto run = runChecked(std::string(kNs1World) + R"sh(
mkdir /run/netns/afuse
exec 7<>/dev/fuse
mount -i -t fuse -o fd=7,rootmode=40000,user_id=0,group_id=0 stale /run/netns/afuse
exec 7>&-
)sh",
                              options);
  EXPECT_EQ(run.probeOutput, "unreadable\n");
  EXPECT_EQ(run.output, reportWithVeth0Block(kNs1Block));
  EXPECT_EQ(run.exitStatus, 0);
}

struct FifoEntry {
  const char* name;
  const char* fifo;   // the FIFO, in a tmpfs of the world's own
  const char* entry;  // shell text that makes the entry
};

class FifoEntries : public WorldTestWithParam<FifoEntry> {};

// A writer blocked in opening a FIFO for writing stays blocked: the report
// never opens the FIFO, neither as an entry nor behind a symbolic link.
// The writer is then ended by its pid.
TEST_P(FifoEntries, AreNeverOpened) {
  RunOptions options;
  options.commandPrefix = "/bin/sh /mnt/fifo.sh";
  const auto run =
      runChecked(std::string(kNs1World) + "mount -t tmpfs tmpfs /mnt\nmkfifo " + GetParam().fifo +
                     "\n" + GetParam().entry + "\nfifo=" + GetParam().fifo + R"sh(
sh -c "echo x >$fifo" &
echo $! >/mnt/writer.pid
cat >/mnt/fifo.sh <<'EOF'
"$@"
status=$?
sleep 0.2
writer=$(cat /mnt/writer.pid)
if kill -0 $writer 2>/dev/null; then echo "writer blocked"; kill $writer; else echo "writer gone"; fi
exit $status
EOF
)sh",
                 options);
  EXPECT_EQ(run.output, reportWithVeth0Block(kNs1Block) + "writer blocked\n");
  EXPECT_EQ(run.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    PeerSearch, FifoEntries,
    ::testing::Values(FifoEntry{.name = "AsTheEntry", .fifo = "/run/netns/afifo", .entry = ""},
                      FifoEntry{.name = "BehindASymbolicLink",
                                .fifo = "/mnt/fifo",
                                .entry = "ln -s /mnt/fifo /run/netns/aa-log"}),
    test::rowName);

// A character device behind a symbolic link is never opened, so its
// driver never acts; the probe shows that an open through the link would
// be counted.
TEST_F(PeerSearch, ADeviceBehindASymbolicLinkIsNeverOpened) {
  RunOptions options;
  options.probe = std::string(OPEN_COUNTER) + " /mnt/null cat /run/netns/aa-null";
  options.commandPrefix = std::string(OPEN_COUNTER) + " /mnt/null";
  const auto run = runChecked(std::string(kNs1World) + R"sh(
mount -t tmpfs tmpfs /mnt
mknod /mnt/null c 1 3
ln -s /mnt/null /run/netns/aa-null
)sh",
                              options);
  EXPECT_EQ(run.probeOutput, "opened 1 times\n");
  EXPECT_EQ(run.output, reportWithVeth0Block(kNs1Block) + "opened 0 times\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// Worlds where entries change under the search: the report runs kHostileRuns
// times while an attacker works, each run's output followed by "=== " and
// its status, then what the world's own check prints. ns0 holds no peer,
// so wherever an entry leads, the peer is found in ns1 alone.
constexpr int kHostileRuns = 100;

// /mnt/runs.sh, the command prefix: BEFORE, the runs, each followed by
// EACH, then AFTER; its status 0 once it is through.
std::string hostileRunsScript(const std::string& before, const std::string& each,
                              const std::string& after) {
  return std::string(kNs1World) + "ip netns add ns0\nmount -t tmpfs tmpfs /mnt\n" +
         "cat >/mnt/runs.sh <<'EOF'\n" + before + "\nfor run in $(seq 1 " +
         std::to_string(kHostileRuns) + "); do\n\"$@\"; echo \"=== $?\"\n" + each + "\ndone\n" +
         after + "\nexit 0\nEOF\n";
}

// The entries aa and ab, symbolic links one to ns0 and one to TARGET,
// exchanged again and again while the report runs.
std::string swappedLinks(const std::string& target) {
  return "ln -s /run/netns/ns0 /run/netns/aa\nln -s " + target + " /run/netns/ab\n";
}

// Started in the background, stopped by its pid.
const std::string kSwapperStart = std::string(NAME_SWAPPER) + " " +
                                  std::to_string(scaledSeconds(60)) +
                                  " /run/netns/aa /run/netns/ab &\nswapper=$!";
const char* const kSwapperStop = "kill $swapper\nwait $swapper 2>/dev/null";

// Every run shows the peer with status 0; what follows the last is the
// world's own verdict.
std::string checkedRuns(const WorldRun& run) {
  const SeparatedRuns runs = splitRuns(run.output);
  EXPECT_EQ(runs.outputs.size(), static_cast<std::size_t>(kHostileRuns)) << run.setupLog;
  for (std::size_t i = 0; i < runs.outputs.size(); ++i) {
    EXPECT_EQ(runs.outputs[i], reportWithVeth0Block(kNs1Block)) << "run " << i;
    EXPECT_EQ(runs.statuses[i], "0") << "run " << i;
  }
  const auto last = run.output.rfind("=== ");
  if (last == std::string::npos) return run.output;
  return run.output.substr(run.output.find('\n', last) + 1);
}

class HostileEntries : public WorldTest {};

// A writer blocked opening a FIFO for writing is released by any open for
// reading, and then ends. The FIFO's link is exchanged with a namespace's
// between the listing and the open of each run; after each run a released
// writer is counted and another one started. Each writer gives up after a
// minute on its own, and the last is ended by its pid.
TEST_F(HostileEntries, AFifoSwappedInIsNeverOpened) {
  RunOptions options;
  options.commandPrefix = "/bin/sh /mnt/runs.sh";
  const std::string writer = "timeout " + std::to_string(scaledSeconds(60)) +
                             " sh -c 'echo x >/mnt/fifo' 2>/dev/null &\nwriter=$!";
  const auto run = runChecked(
      hostileRunsScript(
          "released=0\n" + writer + "\n" + kSwapperStart,
          "if ! kill -0 $writer 2>/dev/null; then\nreleased=$((released + 1))\n" + writer + "\nfi",
          std::string(kSwapperStop) +
              "\nsleep 0.2\nkill -0 $writer 2>/dev/null || released=$((released + 1))"
              "\nkill $writer 2>/dev/null\necho \"writer released $released times\"") +
          "mkfifo /mnt/fifo\n" + swappedLinks("/mnt/fifo"),
      options);
  EXPECT_EQ(checkedRuns(run), "writer released 0 times\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// A character device swapped in the same way is never opened: its watch
// sees no open while the runs last.
TEST_F(HostileEntries, ADeviceSwappedInIsNeverOpened) {
  RunOptions options;
  options.commandPrefix = std::string(OPEN_COUNTER) + " /mnt/null /bin/sh /mnt/runs.sh";
  const auto run = runChecked(hostileRunsScript(kSwapperStart, "", kSwapperStop) +
                                  "mknod /mnt/null c 1 3\n" + swappedLinks("/mnt/null"),
                              options);
  EXPECT_EQ(checkedRuns(run), "opened 0 times\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// A regular file that another process holds a write lease on, as a file
// service does before it rewrites the file: an open for reading would
// break the lease and send the holder SIGIO. The holder gives up after a
// minute on its own, and is ended by its pid after the runs.
TEST_F(HostileEntries, ALeasedFileKeepsItsLease) {
  RunOptions options;
  options.commandPrefix = "/bin/sh /mnt/runs.sh";
  const std::string holder = std::string(LEASE_HOLDER) + " " + std::to_string(scaledSeconds(60)) +
                             " /run/netns/aa-file >/mnt/lease.out &\nholder=$!\n"
                             "for i in $(seq 1 200); do\n"
                             "grep -q leased /mnt/lease.out && break\nsleep 0.05\ndone";
  const auto run = runChecked(
      hostileRunsScript(holder, "", "kill $holder\nwait $holder 2>/dev/null\ncat /mnt/lease.out") +
          "touch /run/netns/aa-file\n",
      options);
  EXPECT_EQ(checkedRuns(run), "leased\nSIGIO 0 times\n");
  EXPECT_EQ(run.exitStatus, 0);
}

TEST_F(PeerSearch, WithoutTheDirectoryTheScanFails) {
  RunOptions options;
  options.lastStep = "mount -t tmpfs tmpfs /run";
  const auto run = runChecked(kNs1World, options);
  EXPECT_EQ(run.output, reportWithVeth0Block(std::string("   Veth interface\n") +
                                             "   Could not scan netns dir\n" + kNotFound));
}

TEST_F(PeerSearch, AnEmptyDirectoryHoldsNoPeer) {
  // The open descriptor keeps ns1, and with it the pair, alive unnamed.
  RunOptions options;
  options.lastStep = "exec 4</run/netns/ns1; ip netns delete ns1";
  const auto run = runChecked(kNs1World, options);
  EXPECT_EQ(run.output, reportWithVeth0Block(std::string("   Veth interface\n") + kNotFound));
}

TEST_F(PeerSearch, WithoutPrivilegeEveryPeerIsNotFoundAndTheRestIsComplete) {
  RunOptions options;
  options.commandPrefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  const auto run = runChecked(kNs1World, options);
  EXPECT_EQ(run.output, reportWithVeth0Block(std::string("   Veth interface\n") + kNotFound));
  EXPECT_EQ(run.exitStatus, 0);
}

// Two local veths whose peers lie in two namespaces; the second search
// starts again from the first entry. beta holds no route, so its block
// has no route heading.
TEST_F(PeerSearch, EachVethRepeatsTheScan) {
  const auto run = runChecked(R"sh(
ip netns add alpha
ip netns add beta
ip link add va address 02:00:00:00:00:0a type veth peer name pa address 02:00:00:00:01:0a netns alpha
ip link add vb address 02:00:00:00:00:0b type veth peer name pb address 02:00:00:00:01:0b netns beta
ip -n alpha link set pa up
ip -n alpha addr add 10.1.0.2/24 dev pa
ip -n alpha route add default via 10.1.0.1
ip -n beta addr add 10.2.0.2/24 dev pb
)sh");
  EXPECT_EQ(run.output,
            "lo   65536 DOWN\n\n"
            "va  02:00:00:00:00:0a 1500 DOWN\n"
            "   Veth interface\n"
            "   Peer in namespace: alpha as pa\n"
            "      10.1.0.2/24\n"
            "   Interfaces in namespace: alpha\n"
            "     lo DOWN\n"
            "     pa UP\n"
            "        10.1.0.2/24\n"
            "   Routes in namespace: alpha\n"
            "     0.0.0.0/0 via 10.1.0.1 dev pa \n"
            "     10.1.0.0/24  dev pa src 10.1.0.2\n"
            "\n"
            "vb  02:00:00:00:00:0b 1500 DOWN\n"
            "   Veth interface\n"
            "   Peer in namespace: beta as pb\n"
            "      10.2.0.2/24\n"
            "   Interfaces in namespace: beta\n"
            "     lo DOWN\n"
            "     pb DOWN\n"
            "        10.2.0.2/24\n"
            "\n"
            "Routes in main namespace:\n\n");
}

// "aaa" sorts first and holds a veth pair of its own, one end of which
// names index 2 as its parent, as the true peer in "zzz" does for the
// local veth0.
TEST_F(PeerSearch, AVethPairInsideAnotherNamespaceIsNotThePeer) {
  const auto run = runChecked(R"sh(
ip netns add aaa
ip netns add zzz
ip -n aaa link add x0 type veth peer name x1
ip link add veth0 address 02:00:00:00:00:01 type veth peer name peer0 netns zzz
)sh");
  EXPECT_EQ(run.output,
            "lo   65536 DOWN\n\n"
            "veth0  02:00:00:00:00:01 1500 DOWN\n"
            "   Veth interface\n"
            "   Peer in namespace: zzz as peer0\n"
            "   Interfaces in namespace: zzz\n"
            "     lo DOWN\n"
            "     peer0 DOWN\n"
            "\n"
            "Routes in main namespace:\n\n");
}

TEST_F(PeerSearch, APairWithBothEndsHereHasNoPeerElsewhere) {
  const auto run = runChecked(R"sh(
ip netns add ns1
ip -n ns1 link add x0 type veth peer name x1
ip link add a0 address 02:00:00:00:00:01 type veth peer name a1 address 02:00:00:00:00:02
)sh");
  const std::string block = std::string("   Veth interface\n") + kNotFound;
  // The kernel registers the second end of a pair first.
  EXPECT_EQ(run.output,
            "lo   65536 DOWN\n\n"
            "a1  02:00:00:00:00:02 1500 DOWN\n" +
                block +
                "\n"
                "a0  02:00:00:00:00:01 1500 DOWN\n" +
                block + "\nRoutes in main namespace:\n\n");
}

// Names with one hidden character each, written by printf: the namespace
// entry and the peer interface.
std::string hiddenCharacterWorld(const std::string& printfCharacter) {
  return "ns=\"$(printf 'n" + printfCharacter + "s')\"\n" +
         "ip netns add \"$ns\"\n"
         "ip link add veth0 address 02:00:00:00:00:01 type veth peer name \"$(printf 'p" +
         printfCharacter + "')\" netns \"$ns\"\n";
}

std::string hiddenCharacterReport(const std::string& shown) {
  return "lo   65536 DOWN\n\n"
         "veth0  02:00:00:00:00:01 1500 DOWN\n"
         "   Veth interface\n"
         "   Peer in namespace: n" +
         shown + "s as p" + shown +
         "\n"
         "   Interfaces in namespace: n" +
         shown +
         "s\n"
         "     lo DOWN\n"
         "     p" +
         shown +
         " DOWN\n"
         "\n"
         "Routes in main namespace:\n\n";
}

struct HiddenCharacter {
  const char* name;
  const char* printfText;  // the character as printf writes it
  const char* bytes;       // what a pipe gets
  const char* escaped;     // what a terminal gets
};

class HiddenCharacters : public WorldTestWithParam<HiddenCharacter> {};

// An escape sequence would be obeyed, a zero-width space or a variation
// selector would make "n s" look like "ns", a right-to-left override would
// turn what follows round.
TEST_P(HiddenCharacters, AreEscapedInNamesOnATerminal) {
  RunOptions options;
  options.environment = {"NO_COLOR=1"};
  options.onTerminal = true;
  const auto run = runChecked(hiddenCharacterWorld(GetParam().printfText), options);
  EXPECT_EQ(run.output, hiddenCharacterReport(GetParam().escaped));
}

// A sandbox that refuses the terminal test leaves the report uncoloured,
// but cannot tell that standard output is no terminal: names stay escaped.
TEST_P(HiddenCharacters, AreEscapedWhereTheTerminalTestIsRefused) {
  RunOptions options;
  options.environment = {"TERM=xterm-256color"};
  options.onTerminal = true;
  options.commandPrefix = std::string(UNUSUAL_PARENT) + " --refuse=" + std::to_string(__NR_ioctl) +
                          "," + std::to_string(EPERM) + ",1,4294967295," + std::to_string(TCGETS);
  const auto run = runChecked(hiddenCharacterWorld(GetParam().printfText), options);
  EXPECT_EQ(run.output, hiddenCharacterReport(GetParam().escaped));
}

TEST_P(HiddenCharacters, PassUnchangedThroughAPipe) {
  const auto run = runChecked(hiddenCharacterWorld(GetParam().printfText));
  EXPECT_EQ(run.output, hiddenCharacterReport(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(PeerSearch, HiddenCharacters,
                         ::testing::Values(HiddenCharacter{.name = "Escape",
                                                           .printfText = "\\033",
                                                           .bytes = "\x1b",
                                                           .escaped = "\\x1b"},
                                           HiddenCharacter{.name = "ZeroWidthSpace",
                                                           .printfText = "\\342\\200\\213",
                                                           .bytes = "\xe2\x80\x8b",
                                                           .escaped = "\\xe2\\x80\\x8b"},
                                           HiddenCharacter{.name = "RightToLeftOverride",
                                                           .printfText = "\\342\\200\\256",
                                                           .bytes = "\xe2\x80\xae",
                                                           .escaped = "\\xe2\\x80\\xae"},
                                           HiddenCharacter{.name = "VariationSelector16",
                                                           .printfText = "\\357\\270\\217",
                                                           .bytes = "\xef\xb8\x8f",
                                                           .escaped = "\\xef\\xb8\\x8f"}),
                         test::rowName);

TEST_F(PeerSearch, ColouredPeerBlock) {
  RunOptions options;
  options.environment = {"TERM=xterm-256color"};
  options.onTerminal = true;
  const auto run = runChecked(kNs1World, options);
  const auto info = [](const std::string& text) {
    return std::string(ESC) + "[38;5;33m" + text + ESC + "[0m";
  };
  const auto ip = [](const std::string& text) {
    return std::string(ESC) + "[38;5;203m" + text + ESC + "[0m";
  };
  const auto header = [](const std::string& text) {
    return std::string(ESC) + "[1;38;5;63m" + text + ESC + "[0m";
  };
  const auto faint = [](const std::string& text) {
    return std::string(ESC) + "[2m" + text + ESC + "[0m";
  };
  const std::string up = std::string(ESC) + "[38;5;42mUP" + ESC + "[0m";
  const std::string down = std::string(ESC) + "[38;5;196mDOWN" + ESC + "[0m";
  const std::string expectedBlock =
      "   " + info("Veth interface") + "\n   " + info("Peer in namespace:") +
      " ns1 as veth1\n      " + ip("10.0.0.2/24") + "\n   " + info("Interfaces in namespace:") +
      " ns1\n     " + header("lo") + " " + down + "\n     " + header("veth1") + " " + up +
      "\n        " + ip("10.0.0.2/24") + "\n   " + info("Routes in namespace:") +
      " ns1\n     10.0.0.0/24  dev veth1 src 10.0.0.2\n";
  EXPECT_EQ(run.output, header("lo") + " " + faint(" ") + faint(" 65536") + " " + down + "\n\n" +
                            header("veth0") + " " + faint(" 02:00:00:00:00:01") + faint(" 1500") +
                            " " + up + "\n" + expectedBlock + "\n" +
                            header("Routes in main namespace:") + "\n\n");
  EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
}  // namespace vethdiag::e2e
