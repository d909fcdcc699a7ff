// SPDX-License-Identifier: Apache-2.0
#include "netstate/wire/attributes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/byte_writer.h"
#include "support/named_rows.h"

namespace vethdiag {
namespace {

using test::appendAttribute;
using test::appendAttributeU32;
using test::PrintTo;

using Buffer = std::vector<std::uint8_t>;

// Checks the attribute walk against hand-written byte lists, whose lengths and types are laid out
// little-endian. The table rows go through parse(), which copies what the walk visits into owned
// values that compare by content, and each outcome is also held against isWellFormedAttributeList.
// Separate tests cover a visitor that ends the walk, the type filter, the readers of a value, and
// the append helpers, whose output is parsed back.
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

// The visitor here always continues, so Fail means that a length did not fit. Attributes gathered
// before the bad one are then dropped, and the answer is nothing rather than a partial list.
std::optional<std::vector<Parsed>> parse(const Buffer& bytes) {
  std::vector<Parsed> out;
  const auto keep = [&out](const Attribute& a) {
    // The value is only a view into the input, so its bytes are copied for Parsed to own and
    // compare.
    out.push_back({a.type, Buffer(a.value.begin(), a.value.end())});
    return VisitResult::Continue;
  };
  if (forEachAttribute(bytes, keep) == VisitResult::Fail) return std::nullopt;
  return out;
}

class ParseAttributesTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAttributesTest, SplitsOrRefuses) {
  EXPECT_EQ(parse(GetParam().bytes), GetParam().expected);
  // The yes-or-no check must agree with the walk on every row, an empty list counting as well
  // formed.
  EXPECT_EQ(isWellFormedAttributeList(GetParam().bytes), GetParam().expected.has_value());
}

// The visitor's Stop and Fail end the walk where they are answered: what
// follows is neither visited nor checked.
TEST(AttributeWalkTest, TheVisitorEndsTheWalk) {
  // The third header claims 99 bytes where 4 remain. Were the walk to go on after type 2, the Stop
  // round would answer Fail instead.
  const Buffer bytes = {4, 0, 1, 0, 4, 0, 2, 0, 99, 0, 3, 0};
  for (const VisitResult answer : {VisitResult::Stop, VisitResult::Fail}) {
    std::vector<std::uint16_t> visited;
    const auto visit = [&](const Attribute& a) {
      visited.push_back(a.type);
      return a.type == 2 ? answer : VisitResult::Continue;
    };
    EXPECT_EQ(forEachAttribute(bytes, visit), answer);
    EXPECT_EQ(visited, (std::vector<std::uint16_t>{1, 2}));
  }
}

// Only the wanted types below 64 are visited, and every type from 64 on;
// the header of an attribute passed over is checked like any other.
TEST(AttributeWalkTest, OnlyWantedTypesAreVisitedAndEveryHeaderIsChecked) {
  // Types 1, 2, 70 and 63, each without a value. 63 is the highest type with a bit in the mask; 70
  // has none, so it is visited although the mask does not name it.
  const Buffer bytes = {4, 0, 1, 0, 4, 0, 2, 0, 4, 0, 70, 0, 4, 0, 63, 0};
  std::vector<std::uint16_t> visited;
  const auto visit = [&visited](const Attribute& a) {
    visited.push_back(a.type);
    return VisitResult::Continue;
  };
  EXPECT_EQ(forEachAttribute(bytes, visit, attributeTypes({2, 63})), VisitResult::Continue);
  EXPECT_EQ(visited, (std::vector<std::uint16_t>{2, 70, 63}));
  // The second attribute is of an unwanted type and claims 9 bytes where 5 remain: the filter must
  // not hide the bad length.
  const Buffer unwantedCut = {4, 0, 2, 0, 9, 0, 1, 0, 1};
  EXPECT_EQ(forEachAttribute(unwantedCut, visit, attributeTypes({2})), VisitResult::Fail);
}

using List = std::vector<Parsed>;

// Lengths count the header but not the padding: in PaddingSkipped a length of 5 gives a 1-byte
// value, and the next header is read at offset 8. A length of zero has to be refused, since
// stepping by it would never advance. In SecondBeyondRange the first attribute is sound, yet the
// whole list is refused.
INSTANTIATE_TEST_SUITE_P(
    Attributes, ParseAttributesTest,
    ::testing::Values(
        ParseCase{.name = "Empty", .bytes = {}, .expected = List{}},
        ParseCase{.name = "OneAligned",
                  .bytes = {8, 0, 4, 0, 1, 2, 3, 4},
                  .expected = List{{4, {1, 2, 3, 4}}}},
        ParseCase{.name = "PaddingSkipped",
                  .bytes = {5, 0, 3, 0, 'a', 0, 0, 0, 6, 0, 1, 0, 7, 8, 0, 0},
                  .expected = List{{3, {'a'}}, {1, {7, 8}}}},
        ParseCase{.name = "EmptyValue", .bytes = {4, 0, 9, 0}, .expected = List{{9, {}}}},
        ParseCase{.name = "FullSixteenBitType",
                  .bytes = {4, 0, 0x12, 0x80},
                  .expected = List{{0x8012, {}}}},
        ParseCase{.name = "RemainderUnderHeaderIgnored",
                  .bytes = {4, 0, 1, 0, 9, 9, 9},
                  .expected = List{{1, {}}}},
        ParseCase{.name = "LastPaddingMayBeMissing",
                  .bytes = {5, 0, 3, 0, 'a'},
                  .expected = List{{3, {'a'}}}},
        ParseCase{.name = "LengthUnderHeader", .bytes = {3, 0, 1, 0}, .expected = std::nullopt},
        ParseCase{
            .name = "LengthZero", .bytes = {0, 0, 1, 0, 0, 0, 0, 0}, .expected = std::nullopt},
        ParseCase{.name = "LengthBeyondRange",
                  .bytes = {9, 0, 1, 0, 1, 2, 3, 4},
                  .expected = std::nullopt},
        ParseCase{.name = "SecondBeyondRange",
                  .bytes = {4, 0, 1, 0, 8, 0, 2, 0, 1},
                  .expected = std::nullopt}),
    test::rowName);

TEST(AttributeValueTest, U32NeedsFourBytes) {
  // The fifth byte lies past the number and is ignored, while three bytes are too few and give
  // nothing.
  const Buffer bytes = {0x78, 0x56, 0x34, 0x12, 0xff};
  EXPECT_EQ(attributeNumber<std::uint32_t>({1, Bytes(bytes)}), 0x12345678u);
  EXPECT_EQ(attributeNumber<std::uint32_t>({1, Bytes(bytes).first(3)}), std::nullopt);
}

TEST(AttributeValueTest, TextDropsTheTerminatingByte) {
  const Buffer bytes = {'e', 't', 'h', '0', 0};
  const auto text = attributeText({3, Bytes(bytes)});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(std::string(text->begin(), text->end()), "eth0");
  EXPECT_EQ(text->data(), bytes.data());  // a view into the value, not a copy
  // A value of one byte is an empty text, which differs from the nothing answered for an empty
  // value.
  EXPECT_EQ(attributeText({3, Bytes(bytes).first(1)})->size(), 0u);
  EXPECT_EQ(attributeText({3, Bytes()}), std::nullopt);
}

TEST(AppendAttributeTest, PadsToFourAndRoundTrips) {
  Buffer out;
  appendAttribute(out, 3, Buffer{'l', 'o', 0});
  appendAttributeU32(out, 29, 1);
  // The first length is 7, 4 for the header and 3 for the value; the zero that fills up to 8 is
  // not counted, so parsing returns three bytes.
  EXPECT_EQ(out, (Buffer{7, 0, 3, 0, 'l', 'o', 0, 0, 8, 0, 29, 0, 1, 0, 0, 0}));
  EXPECT_EQ(parse(out), (List{{3, {'l', 'o', 0}}, {29, {1, 0, 0, 0}}}));
}

}  // namespace
}  // namespace vethdiag
