// SPDX-License-Identifier: Apache-2.0
// The examples of the manual page, read from the page itself and run as
// written in throwaway worlds: each must do what its sentence says.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/report_expect.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

using Lines = std::vector<std::string>;

// The roff escapes that the examples use, as the reader sees them.
std::string unescaped(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char next = line[++i];
    if (next == 'e') out += '\\';
    if (next == '-') out += '-';
    if (next == '(') {
      const std::string name = line.substr(i + 1, 2);
      out += name == "aq" ? "'" : name == "ha" ? "^" : name == "em" ? "\xE2\x80\x94" : "\\(" + name;
      i += 2;
    }
  }
  return out;
}

// Every .EX block of a section, one line of text a line.
std::vector<Lines> manualExamples(const std::string& section = "EXAMPLES") {
  std::ifstream page(VETHDIAG_MANUAL_PAGE);
  std::vector<Lines> blocks;
  bool inSection = false;
  bool inBlock = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH ")) inSection = line == ".SH " + section;
    if (!inSection) continue;
    if (line == ".EX") blocks.emplace_back();
    if (line == ".EX" || line == ".EE") {
      inBlock = line == ".EX";
    } else if (inBlock) {
      blocks.back().push_back(unescaped(line));
    }
  }
  return blocks;
}

// The block whose first line is `first`; an empty block when none is.
Lines exampleStartingWith(const std::string& first, const std::string& section = "EXAMPLES") {
  for (const auto& block : manualExamples(section)) {
    if (!block.empty() && block.front() == first) return block;
  }
  ADD_FAILURE() << "no example begins with: " << first;
  return {};
}

// The commands of a block (the lines after a "# " or "$ " prompt) as one
// shell text. The tests run as root, where `sudo` adds nothing.
std::string commandsOf(const Lines& block) {
  std::string commands;
  for (const auto& line : block) {
    if (!line.starts_with("# ") && !line.starts_with("$ ")) continue;
    std::string command = line.substr(2);
    if (command.starts_with("sudo ")) command.erase(0, 5);
    commands += command + "\n";
  }
  return commands;
}

// The output a block shows: its lines without a prompt, up to "...".
std::string shownOutputOf(const Lines& block) {
  std::string output;
  for (const auto& line : block) {
    if (line.starts_with("# ") || line.starts_with("$ ")) continue;
    if (line.ends_with("...")) break;
    output += line + "\n";
  }
  return output;
}

std::string scriptOf(const Lines& block) {
  std::string script;
  for (const auto& line : block) script += line + "\n";
  return script;
}

// The namespace `blue` joined to the world by to-blue, as in the page.
const char* const kBlueWorld = R"sh(
ip link set lo up
ip netns add blue
ip -n blue link set lo up
ip link add to-blue address 02:00:00:00:01:01 type veth peer name eth0 address 02:00:00:00:01:02 netns blue
ip addr add 10.1.0.1/24 dev to-blue
ip link set to-blue up
ip -n blue addr add 10.1.0.2/24 dev eth0
ip -n blue link set eth0 up
ip -n blue route add default via 10.1.0.1
)sh";

// A pair with both ends here: two veths whose peers are not found.
const char* const kLonePair =
    "ip link add lone0 index 30 address 02:00:00:00:09:01 type veth"
    " peer name lone1 index 31 address 02:00:00:00:09:02\n";

RunOptions shellRun(const std::string& commands, std::vector<std::string> environment = {}) {
  RunOptions options;
  options.shellCommand = commands;
  options.environment = std::move(environment);
  return options;
}

TEST(ManualExampleList, EachHasATestHere) {
  const auto blocks = manualExamples();
  ASSERT_EQ(blocks.size(), 4u) << "a new example in the manual page needs a test here";
  EXPECT_EQ(blocks[0].front(), "$ sudo vethdiag");
  EXPECT_EQ(blocks[1].front(), "# ip netns attach host 1");
  EXPECT_EQ(blocks[2].front(), "#!/bin/sh");
  EXPECT_EQ(blocks[3].front(), "# vethdiag | grep -E '^\\S+  |^   Peer '");
}

class ManualExamples : public WorldTest {};

TEST_F(ManualExamples, TheReportOfTheNamespaceYouAreIn) {
  const std::string world = std::string(kBlueWorld) + kLonePair;
  const auto direct = runChecked(world);
  const auto run = runChecked(world, shellRun(commandsOf(exampleStartingWith("$ sudo vethdiag"))));
  EXPECT_EQ(run.output, direct.output);
  EXPECT_NE(run.output.find("   Peer in namespace: blue as eth0\n"), std::string::npos);
  EXPECT_EQ(run.exitStatus, 0);
}

// PID 1 is the world's own in a PID namespace of its own, so that the
// example's `ip netns attach host 1` names the world, as it names the host
// on a real one.
TEST_F(ManualExamples, FromInsideBlueThePeerIsFoundInTheNamedHost) {
  const auto example = exampleStartingWith("# ip netns attach host 1");
  RunOptions options = shellRun(commandsOf(example));
  options.commandPrefix = "unshare --pid --fork --mount-proc";
  const auto run = runChecked(kBlueWorld, options);
  const std::string shown = shownOutputOf(example);
  ASSERT_NE(shown, "");
  EXPECT_EQ(run.output.substr(0, shown.size()), shown) << run.output;
  EXPECT_EQ(run.exitStatus, 0);
}

struct ScriptCase {
  const char* name;
  std::string world;
  const char* lastStep;
  // Words put before the script's shell, such as a descriptor limit.
  const char* prefix = "";
  int exitStatus;
  std::string errors;
};

// A row with a last step takes /proc away, which LeakSanitizer reads at
// exit, and one with a prefix takes the descriptors that the sanitizer
// runtimes need: the plain build runs them.
class ManualScriptExample : public WorldTestWithParam<ScriptCase> {
 protected:
  void SetUp() override {
    if (kSanitizerBuild && GetParam().lastStep[0] != '\0') {
      GTEST_SKIP() << "LeakSanitizer needs /proc";
    }
    if (kSanitizerBuild && GetParam().prefix[0] != '\0') {
      GTEST_SKIP() << "the sanitizer runtimes need spare descriptors";
    }
    WorldTest::SetUp();
  }
};

// Colour forced from outside changes nothing: the script asks for none.
TEST_P(ManualScriptExample, FailsExactlyWhenAPeerIsNotFound) {
  const auto& row = GetParam();
  RunOptions options =
      shellRun(scriptOf(exampleStartingWith("#!/bin/sh")), {"CLICOLOR_FORCE=1", "TERM=xterm"});
  options.lastStep = row.lastStep;
  options.commandPrefix = row.prefix;
  const auto run = runInWorld(row.world, options);
  ASSERT_FALSE(run.setupFailed) << run.setupLog;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, row.errors);
  EXPECT_EQ(run.exitStatus, row.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    ManualExamples, ManualScriptExample,
    ::testing::Values(
        ScriptCase{.name = "EveryPeerFound",
                   .world = kBlueWorld,
                   .lastStep = "",
                   .exitStatus = 0,
                   .errors = ""},
        ScriptCase{.name = "TwoPeersNotFound",
                   .world = std::string(kBlueWorld) + kLonePair,
                   .lastStep = "",
                   .exitStatus = 1,
                   .errors = "veth peers not found: 2\n"},
        ScriptCase{
            .name = "NoVethAtAll", .world = "true", .lastStep = "", .exitStatus = 0, .errors = ""},
        // Descriptors 3 to 1021 left open under a limit of 1,024: the script's
        // shell has room for its pipes, but in blue the namespace file takes
        // the last descriptor that vethdiag finds free, so the peer is not
        // looked for there and vethdiag ends with status 2.
        ScriptCase{.name = "PeerNotLookedForEverywhere",
                   .world = kBlueWorld,
                   .lastStep = "",
                   .prefix = "prlimit --nofile=1024:1024 bash -c 'for fd in $(seq 3 1021); do "
                             "eval \"exec $fd</dev/null\"; done; exec \"$@\"' bash",
                   .exitStatus = 2,
                   .errors = "veth peers not looked for everywhere: 1\n"},
        ScriptCase{
            .name = "ReportFails",
            .world = kBlueWorld,
            .lastStep = "mount -t tmpfs tmpfs /proc",
            .exitStatus = 1,
            .errors =
                "vethdiag failed: Error getting current namespace: no such file or directory\n"}),
    test::rowName);

TEST_F(ManualExamples, OnlyTheFirstLineOfEachInterfaceAndWhereThePeersAre) {
  const auto example = exampleStartingWith("# vethdiag | grep -E '^\\S+  |^   Peer '");
  const auto run = runChecked(std::string(kBlueWorld) + kLonePair, shellRun(commandsOf(example)));
  EXPECT_EQ(run.output, std::string("lo   65536 UP\n"
                                    "to-blue  02:00:00:00:01:01 1500 UP\n"
                                    "   Peer in namespace: blue as eth0\n"
                                    "lone0  02:00:00:00:09:01 1500 DOWN\n") +
                            kNotFound + "lone1  02:00:00:00:09:02 1500 DOWN\n" + kNotFound);
  EXPECT_EQ(run.exitStatus, 0);
}

// The description's blocks: the sample report, two ways to give a
// namespace a name, and the form of a route line, which is no command.
TEST(ManualDescriptionExampleList, EachHasATestHere) {
  const auto blocks = manualExamples("DESCRIPTION");
  ASSERT_EQ(blocks.size(), 4u) << "a new example in the manual page needs a test here";
  EXPECT_EQ(blocks[0].front(), "# vethdiag");
  EXPECT_EQ(blocks[1].front(), "# ip netns attach web 4242");
  EXPECT_EQ(blocks[2].front(), "# mkdir -p /var/run/netns");
  EXPECT_TRUE(blocks[3].front().find(" via ") != std::string::npos) << blocks[3].front();
}

// Files of the world's own outside /run/netns: a tmpfs that it mounts.
const char* const kScratch = "mount -t tmpfs tmpfs /mnt\n";

// A process in a network namespace of its own that has no name, as a
// container's; it dies with the world. Its id is in /mnt/holder.
const char* const kHolder = R"sh(
setpriv --pdeathsig KILL -- unshare --net -- sleep infinity 3>&- &
holder=$!
echo "$holder" >/mnt/holder
i=0
while [ "$(readlink /proc/$holder/ns/net)" = "$(readlink /proc/self/ns/net)" ] && [ $i -lt 100 ]; do
  sleep 0.05
  i=$((i + 1))
done
)sh";

class ManualDescriptionExamples : public WorldTest {};

TEST_F(ManualDescriptionExamples, TheSampleReportIsWhatTheProgramWrites) {
  const auto example = exampleStartingWith("# vethdiag", "DESCRIPTION");
  const std::string world = std::string(kBlueWorld) + kScratch + kHolder + R"sh(
ip link add to-hidden address 02:00:00:00:03:01 type veth peer name eth0 netns "$holder"
ip addr add 10.3.0.1/24 dev to-hidden
ip link set to-hidden up
ip route add default via 10.1.0.2
)sh";
  const auto run = runChecked(world, shellRun(commandsOf(example)));
  EXPECT_EQ(run.output, shownOutputOf(example));
  EXPECT_EQ(run.exitStatus, 0);
}

// The example's process id stands for the holder's.
TEST_F(ManualDescriptionExamples, NamingTheNamespaceOfAProcessFindsThePeer) {
  std::string commands =
      commandsOf(exampleStartingWith("# ip netns attach web 4242", "DESCRIPTION"));
  const auto pid = commands.find("4242");
  ASSERT_NE(pid, std::string::npos);
  commands.replace(pid, 4, "$(cat /mnt/holder)");
  const std::string world = std::string(kScratch) + kHolder +
                            "ip link add to-web type veth peer name eth0 netns \"$holder\"\n";
  const auto run = runChecked(world, shellRun(commands + "vethdiag\n"));
  EXPECT_NE(run.output.find("   Peer in namespace: web as eth0\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.exitStatus, 0);
}

// A tmpfs of the world's own over /run holds the runtime's directory and no
// /run/netns, as on a host where no namespace was ever named: the example
// makes it.
TEST_F(ManualDescriptionExamples, ALinkToARuntimesNamespaceFileFindsThePeer) {
  const auto example = exampleStartingWith("# mkdir -p /var/run/netns", "DESCRIPTION");
  const std::string world = R"sh(
mount -t tmpfs tmpfs /run
mkdir -p /run/docker/netns
touch /run/docker/netns/1f2e3d4c5b6a
unshare --net=/run/docker/netns/1f2e3d4c5b6a true
ip link add to-web type veth peer name eth0 netns /run/docker/netns/1f2e3d4c5b6a
)sh";
  const auto run = runChecked(world, shellRun(commandsOf(example) + "vethdiag\n"));
  EXPECT_NE(run.output.find("   Peer in namespace: web as eth0\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
}  // namespace vethdiag::e2e
