// SPDX-License-Identifier: Apache-2.0
#include "bytes/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace vethdiag {
namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

TEST(FitsWithin, HoldsExactlyTheRangesInside) {
  struct Case {
    std::size_t offset, length, size;
    bool fits;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, true},      {0, 4, 4, true},           {4, 0, 4, true},
      {1, 4, 4, false},     {5, 0, 4, false},          {0, 5, 4, false},
      {2, 2, 4, true},      {3, 2, 4, false},          {kMax, 2, 16, false},
      {2, kMax, 16, false}, {kMax, kMax, kMax, false}, {kMax - 1, 1, kMax, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitsWithin(c.offset, c.length, c.size), c.fits)
        << c.offset << " " << c.length << " " << c.size;
  }
}

TEST(LoadAt, ReadsOnlyWhatLiesInside) {
  const std::vector<std::uint8_t> bytes = {1, 0, 0, 0, 2};
  EXPECT_EQ(loadAt<std::uint32_t>(bytes, 0), 1u);
  EXPECT_EQ(loadAt<std::uint32_t>(bytes, 1), 0x02000000u);
  EXPECT_EQ(loadAt<std::uint32_t>(bytes, 2), std::nullopt);
  EXPECT_EQ(loadAt<std::uint8_t>(bytes, kMax), std::nullopt);
}

TEST(ByteCursor, StepsThroughWhatRemainsAndNeverPastIt) {
  const std::vector<std::uint8_t> bytes = {1, 0, 0, 0, 2, 3, 4};
  ByteCursor cursor{Bytes(bytes)};
  EXPECT_EQ(cursor.peek<std::uint32_t>(), 1u);
  EXPECT_EQ(cursor.remaining(), 7u);  // a peek leaves the value in place

  const auto first = cursor.take(4);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->data(), bytes.data());
  EXPECT_EQ(first->size(), 4u);
  EXPECT_EQ(cursor.peek<std::uint32_t>(), std::nullopt);  // 3 bytes left
  EXPECT_EQ(cursor.rest().data(), bytes.data() + 4);
  EXPECT_EQ(cursor.rest().size(), 3u);

  EXPECT_EQ(cursor.take(4), std::nullopt);
  EXPECT_EQ(cursor.remaining(), 3u);  // a failed take takes nothing
  EXPECT_EQ(cursor.peek<std::uint8_t>(), 2u);

  cursor.skip(1);
  EXPECT_EQ(cursor.peek<std::uint8_t>(), 3u);
  cursor.skip(kMax);  // at most what remains
  EXPECT_EQ(cursor.remaining(), 0u);
  const auto empty = cursor.take(0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// A step over a record and its padding: the next record starts at the
// next multiple of 4, and padding that the end cuts short leaves nothing,
// neither to read nor to take.
TEST(ByteCursor, StepsOverPaddingAndNothingPastACutOne) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 0, 5, 6};
  ByteCursor cursor{Bytes(bytes)};
  cursor.skipPadded(3);
  EXPECT_TRUE(cursor.holds(2));
  EXPECT_FALSE(cursor.holds(3));
  EXPECT_EQ(cursor.peek<std::uint8_t>(), 5u);
  cursor.skipPadded(1);
  EXPECT_FALSE(cursor.holds(1));
  EXPECT_EQ(cursor.remaining(), 0u);
  EXPECT_TRUE(cursor.rest().empty());
  EXPECT_EQ(cursor.peek<std::uint8_t>(), std::nullopt);
  EXPECT_EQ(cursor.take(1), std::nullopt);
}

}  // namespace
}  // namespace vethdiag
