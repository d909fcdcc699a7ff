// SPDX-License-Identifier: Apache-2.0
// The main route section against the kernel's own main table.
#include <gtest/gtest.h>

#include "e2e/report_expect.h"

namespace vethdiag::e2e {
namespace {

// Every kind of main-table route the section must show, and routes of
// other tables that it must not.
const char* const kRoutesWorld = R"sh(
ip link set lo up
ip tuntap add name eth0 mode tap
ip link set eth0 address 52:54:00:12:34:56 up
ip addr add 192.168.1.10/24 dev eth0
ip route add default via 192.168.1.1 dev eth0
ip route add blackhole 10.0.0.0/8
ip route add unreachable 10.1.0.0/16
ip route add prohibit 10.2.0.0/16
ip route add 172.20.0.0/16 nexthop via 192.168.1.2 dev eth0 nexthop via 192.168.1.3 dev eth0
ip route add 172.21.0.0/16 via inet6 fe80::1 dev eth0
ip route add 192.168.1.77/32 dev eth0
ip route add 172.22.0.0/16 via 192.168.1.1 mtu lock 1400 congctl cubic
ip route add 172.30.0.0/16 via 192.168.1.1 table 100
ip route add 172.31.0.0/16 via 192.168.1.1 table 1000
ip route add local 172.29.0.1 dev eth0 table local
)sh";

// The set-up inherited from WorldTest skips these tests where no world can be made, or fails them
// in CI.
class MainRouteSection : public WorldTest {};

TEST_F(MainRouteSection, ShowsEveryMainTableRouteInKernelOrder) {
  const auto run = runChecked(kRoutesWorld);
  // A missing piece leaves its spaces behind, so the blanks at line ends count. The blackhole,
  // unreachable, prohibit and two-nexthop routes show neither gateway nor device, and the route
  // via an IPv6 gateway shows its device alone.
  EXPECT_EQ(run.output,
            "lo   65536 UP\n"
            "   127.0.0.1/8\n"
            "\n"
            "eth0  52:54:00:12:34:56 1500 UP\n"
            "   192.168.1.10/24\n"
            "\n"
            "Routes in main namespace:\n"
            "  0.0.0.0/0 via 192.168.1.1 dev eth0 \n"
            "  10.0.0.0/8   \n"
            "  10.1.0.0/16   \n"
            "  10.2.0.0/16   \n"
            "  172.20.0.0/16   \n"
            "  172.21.0.0/16  dev eth0 \n"
            "  172.22.0.0/16 via 192.168.1.1 dev eth0 \n"
            "  192.168.1.0/24  dev eth0 src 192.168.1.10\n"
            "  192.168.1.77/32  dev eth0 \n"
            "\n");
  EXPECT_EQ(run.exitStatus, 0);
}

// A device name with a control byte in the dev piece of a route line.
const char* const kEscapedDeviceWorld = R"sh(
ip link add "$(printf 'b\033r')" address 02:00:00:00:00:09 type bridge
ip link set "$(printf 'b\033r')" up
ip addr add 10.5.0.1/24 dev "$(printf 'b\033r')"
)sh";

std::string escapedDeviceReport(const std::string& shownName) {
  return "lo   65536 DOWN\n"
         "\n" +
         shownName +
         "  02:00:00:00:00:09 1500 UP\n"
         "   10.5.0.1/24\n"
         "\n"
         "Routes in main namespace:\n"
         "  10.5.0.0/24  dev " +
         shownName +
         " src 10.5.0.1\n"
         "\n";
}

TEST_F(MainRouteSection, DeviceNamesAreEscapedOnATerminalOnly) {
  RunOptions terminal;
  // A non-empty environment keeps runChecked from putting in kPlainEnvironment, and NO_COLOR keeps
  // colour sequences out of a text that is compared exactly.
  terminal.environment = {"NO_COLOR=1"};
  terminal.onTerminal = true;
  const auto shown = runChecked(kEscapedDeviceWorld, terminal);
  // Octal 033 is hex 1b, so the three-byte name is shown as six printable characters.
  EXPECT_EQ(shown.output, escapedDeviceReport("b\\x1br"));
  EXPECT_EQ(shown.exitStatus, 0);
  // The default options send the output through a pipe, where the same name must keep its raw
  // escape byte.
  const auto piped = runChecked(kEscapedDeviceWorld);
  EXPECT_EQ(piped.output, escapedDeviceReport(std::string("b") + ESC + "r"));
  EXPECT_EQ(piped.exitStatus, 0);
}

}  // namespace
}  // namespace vethdiag::e2e
