// SPDX-License-Identifier: Apache-2.0
#include "report/lines.h"

#include <net/if.h>

#include <gtest/gtest.h>

#include "support/presentations.h"
#include "support/records.h"

namespace vethdiag {
namespace {

using test::kPlainText;

using test::Buffer;
using test::route;

const LineFormer kPlain(kPlainText);

TEST(JoinRouteLine, ThreeSeparatingSpacesWhateverIsEmpty) {
  // No preferred source: the line still ends with the space that would stand before "src".
  RouteInfo defaultRoute = route({0, 0, 0, 0}, 0);
  defaultRoute.gateway = Buffer{192, 168, 1, 1};
  EXPECT_EQ(kPlain.joinRouteLine(defaultRoute, "eth0"), "0.0.0.0/0 via 192.168.1.1 dev eth0 ");

  // No gateway: the spaces on either side of the empty via piece meet, giving two before "dev".
  RouteInfo connected = route({192, 168, 1, 0}, 24);
  connected.preferredSource = Buffer{192, 168, 1, 10};
  EXPECT_EQ(kPlain.joinRouteLine(connected, "eth0"), "192.168.1.0/24  dev eth0 src 192.168.1.10");

  // With gateway, device and source all missing, only the three separators follow the destination.
  EXPECT_EQ(kPlain.joinRouteLine(route({10, 0, 0, 0}, 8), std::nullopt), "10.0.0.0/8   ");
}

// An optional holding an empty buffer differs from one holding nothing: the label stays and
// "<nil>" stands for the address. A missing prefix length turns the whole destination into
// "<nil>", even though its four bytes are present. The two spaces before "src" enclose the missing
// device.
TEST(JoinRouteLine, PresentButEmptyAddressesAndMissingPrefix) {
  RouteInfo odd = route({10, 0, 0, 0}, std::nullopt);
  odd.gateway = Buffer{};
  odd.preferredSource = Buffer{};
  EXPECT_EQ(kPlain.joinRouteLine(odd, std::nullopt), "<nil> via <nil>  src <nil>");
}

// The MTU is not set here, so the 1500 in the expected lines comes with the record from
// test::link.
LinkInfo eth0(std::uint32_t flags) {
  LinkInfo link = test::link(0, "eth0", "device", 0, flags);
  link.hardwareAddress = HardwareAddress(Buffer{0x52, 0x54, 0x00, 0x12, 0x34, 0x56});
  return link;
}

struct InterfaceLineCase {
  Presentation presentation;
  std::uint32_t flags;
  const char* expected;
};

// The profile decides the bytes; whether names are escaped does not.
TEST(InterfaceLine, EachPresentationGivesItsBytes) {
  // The name "eth0" has nothing to escape, so escapeNames can differ between rows without changing
  // the bytes. The Rgb24 row expects the same 38;5 form of color codes as Ansi256, while Ansi16
  // expects the short codes 94 and 92.
  const InterfaceLineCase cases[] = {
      {.presentation = kPlainText,
       .flags = IFF_UP,
       .expected = "eth0  52:54:00:12:34:56 1500 UP\n"},
      {.presentation = {.profile = ColorProfile::Monochrome, .escapeNames = true},
       .flags = 0,
       .expected = "eth0  52:54:00:12:34:56 1500 DOWN\n"},
      {.presentation = {.profile = ColorProfile::Ansi256, .escapeNames = true},
       .flags = IFF_UP,
       .expected = "\x1b[1;38;5;63meth0\x1b[0m \x1b[2m 52:54:00:12:34:56\x1b[0m\x1b[2m 1500\x1b[0m "
                   "\x1b[38;5;42mUP\x1b[0m\n"},
      {.presentation = {.profile = ColorProfile::Rgb24, .escapeNames = false},
       .flags = 0,
       .expected = "\x1b[1;38;5;63meth0\x1b[0m \x1b[2m 52:54:00:12:34:56\x1b[0m\x1b[2m 1500\x1b[0m "
                   "\x1b[38;5;196mDOWN\x1b[0m\n"},
      {.presentation = {.profile = ColorProfile::Ansi16, .escapeNames = true},
       .flags = IFF_UP,
       .expected = "\x1b[1;94meth0\x1b[0m \x1b[2m 52:54:00:12:34:56\x1b[0m\x1b[2m 1500\x1b[0m "
                   "\x1b[92mUP\x1b[0m\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineFormer(c.presentation).interfaceLine(eth0(c.flags)), c.expected);
  }
}

// Escaping follows the terminal test alone, in every profile.
TEST(ShownName, EscapedExactlyWhenAskedWhateverTheProfile) {
  // Printed raw, the sequence after "a" would clear a terminal's screen, and 0x7f is DEL. Only the
  // bytes 0x1b and 0x7f become \x text; the "[2J" between them is printable and stays.
  const std::string hostile = "a\x1b[2Jb\x7f";
  for (const ColorProfile profile : {ColorProfile::Monochrome, ColorProfile::Ansi256}) {
    EXPECT_EQ(LineFormer({.profile = profile, .escapeNames = true}).shownName(hostile),
              "a\\x1b[2Jb\\x7f");
    EXPECT_EQ(LineFormer({.profile = profile, .escapeNames = false}).shownName(hostile), hostile);
  }
  // joinRouteLine must escape the device name by itself, as it is given the raw one.
  const LineFormer terminal({.profile = ColorProfile::Monochrome, .escapeNames = true});
  EXPECT_EQ(terminal.joinRouteLine(route({10, 0, 0, 0}, 8), hostile),
            "10.0.0.0/8  dev a\\x1b[2Jb\\x7f ");
}

}  // namespace
}  // namespace vethdiag
