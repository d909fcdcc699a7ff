// SPDX-License-Identifier: Apache-2.0
#include "netstate/wire/attributes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vethdiag {
namespace {

using Buffer = std::vector<std::uint8_t>;

struct Parsed {
  std::uint16_t type;
  Buffer value;
  bool operator==(const Parsed&) const = default;
};

struct ParseCase {
  std::string name;
  Buffer bytes;
  std::optional<std::vector<Parsed>> expected;  // nothing: malformed
};

std::optional<std::vector<Parsed>> parse(const Buffer& bytes) {
  const auto attributes = parseAttributes(bytes);
  if (!attributes) return std::nullopt;
  std::vector<Parsed> out;
  for (const auto& a : *attributes) out.push_back({a.type, Buffer(a.value.begin(), a.value.end())});
  return out;
}

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseAttributesTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAttributesTest, SplitsOrRefuses) {
  EXPECT_EQ(parse(GetParam().bytes), GetParam().expected);
}

using List = std::vector<Parsed>;

INSTANTIATE_TEST_SUITE_P(
    Attributes, ParseAttributesTest,
    ::testing::Values(ParseCase{"Empty", {}, List{}},
                      ParseCase{"OneAligned", {8, 0, 4, 0, 1, 2, 3, 4}, List{{4, {1, 2, 3, 4}}}},
                      ParseCase{"PaddingSkipped",
                                {5, 0, 3, 0, 'a', 0, 0, 0, 6, 0, 1, 0, 7, 8, 0, 0},
                                List{{3, {'a'}}, {1, {7, 8}}}},
                      ParseCase{"EmptyValue", {4, 0, 9, 0}, List{{9, {}}}},
                      ParseCase{"FullSixteenBitType", {4, 0, 0x12, 0x80}, List{{0x8012, {}}}},
                      ParseCase{
                          "RemainderUnderHeaderIgnored", {4, 0, 1, 0, 9, 9, 9}, List{{1, {}}}},
                      ParseCase{"LastPaddingMayBeMissing", {5, 0, 3, 0, 'a'}, List{{3, {'a'}}}},
                      ParseCase{"LengthUnderHeader", {3, 0, 1, 0}, std::nullopt},
                      ParseCase{"LengthZero", {0, 0, 1, 0, 0, 0, 0, 0}, std::nullopt},
                      ParseCase{"LengthBeyondRange", {9, 0, 1, 0, 1, 2, 3, 4}, std::nullopt},
                      ParseCase{"SecondBeyondRange", {4, 0, 1, 0, 8, 0, 2, 0, 1}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(AttributeValueTest, U32NeedsFourBytes) {
  const Buffer bytes = {0x78, 0x56, 0x34, 0x12, 0xff};
  EXPECT_EQ(attributeU32({1, Bytes(bytes)}), 0x12345678u);
  EXPECT_EQ(attributeU32({1, Bytes(bytes).first(3)}), std::nullopt);
}

TEST(AttributeValueTest, TextDropsTheTerminatingByte) {
  const Buffer bytes = {'e', 't', 'h', '0', 0};
  const auto text = attributeText({3, Bytes(bytes)});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(std::string(text->begin(), text->end()), "eth0");
  EXPECT_EQ(text->data(), bytes.data());  // a view into the value, not a copy
  EXPECT_EQ(attributeText({3, Bytes(bytes).first(1)})->size(), 0u);
  EXPECT_EQ(attributeText({3, Bytes()}), std::nullopt);
}

TEST(AppendAttributeTest, PadsToFourAndRoundTrips) {
  Buffer out;
  appendAttribute(out, 3, Buffer{'l', 'o', 0});
  appendAttributeU32(out, 29, 1);
  EXPECT_EQ(out, (Buffer{7, 0, 3, 0, 'l', 'o', 0, 0, 8, 0, 29, 0, 1, 0, 0, 0}));
  EXPECT_EQ(parse(out), (List{{3, {'l', 'o', 0}}, {29, {1, 0, 0, 0}}}));
}

}  // namespace
}  // namespace vethdiag
