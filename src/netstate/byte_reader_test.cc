// SPDX-License-Identifier: Apache-2.0
#include "netstate/byte_reader.h"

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
  // The rows with kMax guard against a wrapping sum: kMax + 2 would come out as 1 and seem to lie
  // within 16. A zero length fits at the very end, offset 4 of 4, but not past it.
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
  // The bytes 0, 0, 0, 2 are read low byte first, from an offset that is not aligned.
  EXPECT_EQ(loadAt<std::uint32_t>(bytes, 1), 0x02000000u);
  // Only 3 bytes remain.
  EXPECT_EQ(loadAt<std::uint32_t>(bytes, 2), std::nullopt);
  EXPECT_EQ(loadAt<std::uint8_t>(bytes, kMax), std::nullopt);
}

}  // namespace
}  // namespace vethdiag
