// SPDX-License-Identifier: Apache-2.0
#include "support/palette.h"

#include <algorithm>
#include <array>

namespace vethdiag {

namespace {

// Splits the palette into three bands: 0 to 15 from this table, 16 to 231 from a cube, 232 to 255
// from a grey ramp.
constexpr std::array<Rgb, 16> kBasicColors = {{
    {0x00, 0x00, 0x00},
    {0x80, 0x00, 0x00},
    {0x00, 0x80, 0x00},
    {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80},
    {0x00, 0x80, 0x80},
    {0xc0, 0xc0, 0xc0},
    {0x80, 0x80, 0x80},
    {0xff, 0x00, 0x00},
    {0x00, 0xff, 0x00},
    {0xff, 0xff, 0x00},
    {0x00, 0x00, 0xff},
    {0xff, 0x00, 0xff},
    {0x00, 0xff, 0xff},
    {0xff, 0xff, 0xff},
}};

constexpr std::array<std::uint8_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

Rgb cubeColor(int offset) {
  // The offset is three base-6 digits, red first: 94 = 2*36 + 3*6 + 4 gives 135, 175, 215.
  return {kCubeLevels[offset / 36], kCubeLevels[offset / 6 % 6], kCubeLevels[offset % 6]};
}

Rgb greyColor(int step) {
  // Steps 0 to 23 give 8 to 238, which fits a byte.
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  return {level, level, level};
}

}  // namespace

Rgb paletteColor(int index) {
  index = std::clamp(index, 0, 255);
  if (index < 16) return kBasicColors[index];
  if (index < 232) return cubeColor(index - 16);
  return greyColor(index - 232);
}

}  // namespace vethdiag
