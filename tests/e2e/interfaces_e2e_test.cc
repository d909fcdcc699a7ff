// SPDX-License-Identifier: Apache-2.0
// The interface blocks of the starting namespace, the fatal paths and the
// colour and name-escaping behaviour on real terminals.
#include <gtest/gtest.h>

#include "e2e/report_expect.h"
#include "support/named_rows.h"

namespace vethdiag::e2e {
namespace {

using test::PrintTo;

const char* const kEmptyRouteSection = "Routes in main namespace:\n\n";

class InterfaceReport : public WorldTest {};

TEST_F(InterfaceReport, LoopbackDownHasNoAddressAndNoHardwareAddress) {
  const auto run = runChecked("true");
  EXPECT_EQ(run.output, std::string("lo   65536 DOWN\n\n") + kEmptyRouteSection);
  EXPECT_EQ(run.exitStatus, 0);
}

// A tap with a fixed address that is down, a bridge that is up without
// carrier holding several addresses and a point-to-point one, and two
// interfaces that share one address, each listing only its own.
const char* const kMixedWorld = R"sh(
ip link set lo up
ip tuntap add name tap0 mode tap
ip link set tap0 address 52:54:00:12:34:56 mtu 1400
ip addr add 172.16.0.1/16 dev tap0
ip link add br0 address 02:00:00:00:00:01 type bridge
ip addr add 10.0.0.1/24 dev br0
ip addr add 10.0.0.2/24 dev br0
ip addr add 10.9.9.9 peer 10.9.9.10 dev br0
ip link set br0 up
ip tuntap add name tap1 mode tap
ip link set tap1 address 52:54:00:00:00:02
ip addr add 172.16.0.1/16 dev tap1
)sh";

TEST_F(InterfaceReport, MixedInterfacesPlain) {
  const auto run = runChecked(kMixedWorld);
  EXPECT_EQ(run.output,
            "lo   65536 UP\n"
            "   127.0.0.1/8\n"
            "\n"
            "tap0  52:54:00:12:34:56 1400 DOWN\n"
            "   172.16.0.1/16\n"
            "\n"
            "br0  02:00:00:00:00:01 1500 UP\n"
            "   10.0.0.1/24\n"
            "   10.9.9.9/32\n"
            "   10.0.0.2/24\n"
            "\n"
            "tap1  52:54:00:00:00:02 1500 DOWN\n"
            "   172.16.0.1/16\n"
            "\n"
            "Routes in main namespace:\n"
            "  10.0.0.0/24  dev br0 src 10.0.0.1\n"
            "  10.9.9.10/32  dev br0 src 10.9.9.9\n"
            "\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// The run is denied what the sanitizer runtimes need as well: /proc,
// which LeakSanitizer reads at exit, or spare descriptors. The plain build
// runs these cases.
class InterfaceReportDenied : public WorldTest {
 protected:
  void SetUp() override {
    if (kSanitizerBuild) GTEST_SKIP() << "the sanitizer runtimes need /proc and spare descriptors";
    WorldTest::SetUp();
  }
};

TEST_F(InterfaceReportDenied, WithoutProcTheRunEndsWithOneMessageAndStatusOne) {
  RunOptions options;
  options.lastStep = "mount -t tmpfs tmpfs /proc";
  const auto run = runChecked("true", options);
  EXPECT_EQ(run.output, "Error getting current namespace: no such file or directory\n");
  EXPECT_EQ(run.exitStatus, 1);
}

// With descriptors 0 to 3 the only ones allowed, the namespace handle
// takes the last and the socket of the link dump cannot be opened.
TEST_F(InterfaceReportDenied, WithoutTheLinkDumpTheRunEndsWithOneMessageAndStatusOne) {
  RunOptions options;
  options.commandPrefix = "prlimit --nofile=4:4";
  const auto run = runChecked("true", options);
  EXPECT_EQ(run.output, "Error listing links: too many open files\n");
  EXPECT_EQ(run.exitStatus, 1);
}

const char* const kColourWorld = R"sh(
ip link set lo up
ip tuntap add name tap0 mode tap
ip link set tap0 address 52:54:00:12:34:56
)sh";

std::string colourReport(const std::string& header, const std::string& faint, const std::string& up,
                         const std::string& down, const std::string& ip) {
  const auto styled = [](const std::string& parameters, const std::string& text) {
    return std::string(ESC) + "[" + parameters + "m" + text + ESC + "[0m";
  };
  return styled(header, "lo") + " " + styled(faint, " ") + styled(faint, " 65536") + " " +
         styled(up, "UP") + "\n   " + styled(ip, "127.0.0.1/8") + "\n\n" + styled(header, "tap0") +
         " " + styled(faint, " 52:54:00:12:34:56") + styled(faint, " 1500") + " " +
         styled(down, "DOWN") + "\n\n" + styled(header, "Routes in main namespace:") + "\n\n";
}

const char* const kPlainColourWorldReport =
    "lo   65536 UP\n   127.0.0.1/8\n\ntap0  52:54:00:12:34:56 1500 DOWN\n\n"
    "Routes in main namespace:\n\n";

struct ColourCase {
  const char* name;
  std::vector<std::string> environment;
  bool onTerminal;
  std::string expected;
};

class ColourReport : public WorldTestWithParam<ColourCase> {};

TEST_P(ColourReport, StylesFollowTheTerminalAndEnvironment) {
  RunOptions options;
  options.environment = GetParam().environment;
  options.onTerminal = GetParam().onTerminal;
  const auto run = runChecked(kColourWorld, options);
  EXPECT_EQ(run.output, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ColourReport,
    ::testing::Values(ColourCase{.name = "Terminal256",
                                 .environment = {"TERM=xterm-256color"},
                                 .onTerminal = true,
                                 .expected = colourReport("1;38;5;63", "2", "38;5;42", "38;5;196",
                                                          "38;5;203")},
                      ColourCase{.name = "Terminal16",
                                 .environment = {"TERM=xterm"},
                                 .onTerminal = true,
                                 .expected = colourReport("1;94", "2", "92", "91", "91")},
                      ColourCase{.name = "NoColorOnTerminal",
                                 .environment = {"TERM=xterm-256color", "NO_COLOR=1"},
                                 .onTerminal = true,
                                 .expected = kPlainColourWorldReport},
                      ColourCase{.name = "CiOnTerminal",
                                 .environment = {"TERM=xterm-256color", "CI=true"},
                                 .onTerminal = true,
                                 .expected = kPlainColourWorldReport},
                      ColourCase{.name = "ForcedOnPipe",
                                 .environment = {"CLICOLOR_FORCE=1"},
                                 .onTerminal = false,
                                 .expected = colourReport("1;94", "2", "92", "91", "91")},
                      ColourCase{.name = "Pipe",
                                 .environment = {"TERM=xterm-256color"},
                                 .onTerminal = false,
                                 .expected = kPlainColourWorldReport}),
    test::rowName);

// The report tests standard output for a terminal once, for the colours
// and the escaping of names together: the real binary under strace makes
// one ioctl on descriptor 1, on a pipe and on a terminal alike. The
// sanitizers' leak check cannot run under a tracer; it stays off here.
struct Output {
  const char* name;
  bool onTerminal;
};

class OneTerminalTest : public WorldTestWithParam<Output> {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    requireStrace();
  }
};

TEST_P(OneTerminalTest, PerRun) {
  RunOptions options;
  options.environment = {"TERM=xterm-256color", "ASAN_OPTIONS=detect_leaks=0"};
  options.onTerminal = GetParam().onTerminal;
  options.shellCommand =
      "strace -qq -o /run/calls -e trace=ioctl vethdiag;"
      " echo \"=== $? $(grep -c '^ioctl(1,' /run/calls)\"";
  const auto run = runChecked(kColourWorld, options);
  EXPECT_EQ(splitRuns(run.output).statuses, std::vector<std::string>{"0 1"}) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Output, OneTerminalTest,
                         ::testing::Values(Output{.name = "Pipe", .onTerminal = false},
                                           Output{.name = "Terminal", .onTerminal = true}),
                         test::rowName);

// An interface name carrying an escape sequence.
const char* const kEscapeNameWorld = R"sh(
ip link add "$(printf 'e\033[1mx')" address 02:00:00:00:00:07 type bridge
)sh";

class InterfaceNames : public WorldTest {};

TEST_F(InterfaceNames, ControlBytesAreShownEscapedOnATerminal) {
  RunOptions options;
  options.environment = {"TERM=xterm-256color", "NO_COLOR=1"};
  options.onTerminal = true;
  const auto run = runChecked(kEscapeNameWorld, options);
  EXPECT_EQ(run.output, std::string("lo   65536 DOWN\n\n") +
                            "e\\x1b[1mx  02:00:00:00:00:07 1500 DOWN\n\n" + kEmptyRouteSection);
}

TEST_F(InterfaceNames, ControlBytesPassUnchangedThroughAPipe) {
  const auto run = runChecked(kEscapeNameWorld);
  EXPECT_EQ(run.output, std::string("lo   65536 DOWN\n\n") + "e" + ESC +
                            "[1mx  02:00:00:00:00:07 1500 DOWN\n\n" + kEmptyRouteSection);
}

}  // namespace
}  // namespace vethdiag::e2e
