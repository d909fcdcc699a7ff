// SPDX-License-Identifier: Apache-2.0
#include "report/text_forms.h"

#include <gtest/gtest.h>

namespace vethdiag {
namespace {

using Buffer = std::vector<std::uint8_t>;

// Compares the text forms with literal expectations: hardware addresses, addresses of several
// lengths, prefixes and placeholder substitution. The address table reaches each branch of
// ipv4Text, so a change to its choice by length or to the zero compression shows up under the
// expected text of the row.
TEST(HardwareAddressText, HexPairsJoinedByColons) {
  EXPECT_EQ(hardwareAddressText(Buffer{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}), "52:54:00:12:34:56");
  EXPECT_EQ(hardwareAddressText(Buffer{0xAB}), "ab");
  EXPECT_EQ(hardwareAddressText(Buffer{}), "");
}

struct AddressCase {
  Buffer bytes;
  const char* text;
};

TEST(Ipv4Text, EveryLength) {
  // In 2001:db8:0:1::1 the lone zero group 2 stays and groups 4 to 6 are compressed;
  // 2001:db8::1:0:0:1 has two runs of two, and the first wins.
  const AddressCase cases[] = {
      {{192, 168, 1, 1}, "192.168.1.1"},
      {{0, 0, 0, 0}, "0.0.0.0"},
      {{10, 0, 0, 255}, "10.0.0.255"},
      {{}, "<nil>"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3}, "10.1.2.3"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "fe80::1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8:0:1::1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:0:1:1:1:1:1"},
      {{0x01, 0x02, 0x03}, "?010203"},
      {{0xde, 0xad, 0xbe, 0xef, 0x00}, "?deadbeef00"},
  };
  for (const auto& c : cases) EXPECT_EQ(ipv4Text(c.bytes), c.text) << c.text;
}

TEST(PrefixText, AddressAndLengthOrNil) {
  EXPECT_EQ(prefixText(Buffer{10, 0, 0, 1}, 24), "10.0.0.1/24");
  EXPECT_EQ(prefixText(Buffer{0, 0, 0, 0}, 0), "0.0.0.0/0");
  EXPECT_EQ(prefixText(std::nullopt, 24), "<nil>");
  EXPECT_EQ(prefixText(Buffer{10, 0, 0, 1}, std::nullopt), "<nil>");
  // An empty address still counts as present, so "<nil>" comes from ipv4Text here and the length
  // follows it.
  EXPECT_EQ(prefixText(Buffer{}, 8), "<nil>/8");
}

TEST(Substitute, FillsOnlyTheFirstPlaceholder) {
  EXPECT_EQ(substitute("\x1b[2m %s\x1b[0m", "%s", "52:54"), "\x1b[2m 52:54\x1b[0m");
  EXPECT_EQ(substitute(" %d %d", "%d", "1500"), " 1500 %d");
  EXPECT_EQ(substitute("none", "%s", "x"), "none");
}

}  // namespace
}  // namespace vethdiag
