// SPDX-License-Identifier: Apache-2.0
#include "term/basic_color.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "term/hsluv.h"

namespace vethdiag {

namespace {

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
  return {kCubeLevels[offset / 36], kCubeLevels[offset / 6 % 6], kCubeLevels[offset % 6]};
}

Rgb greyColor(int step) {
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  return {level, level, level};
}

double distanceBetween(const HsluvColor& a, const HsluvColor& b) {
  const double hue = (a.hue - b.hue) / 100;
  const double saturation = (a.saturation - b.saturation) / 100;
  const double lightness = (a.lightness - b.lightness) / 100;
  return std::sqrt(hue * hue + saturation * saturation + lightness * lightness);
}

}  // namespace

Rgb paletteColor(int index) {
  index = std::clamp(index, 0, 255);
  if (index < 16) return kBasicColors[index];
  if (index < 232) return cubeColor(index - 16);
  return greyColor(index - 232);
}

double hsluvDistance(Rgb a, Rgb b) { return distanceBetween(hsluvFromRgb(a), hsluvFromRgb(b)); }

int nearestBasicColor(int index) {
  const HsluvColor target = hsluvFromRgb(paletteColor(index));
  int nearest = 0;
  double nearestDistance = distanceBetween(target, hsluvFromRgb(kBasicColors[0]));
  for (int candidate = 1; candidate < 16; ++candidate) {
    const double distance = distanceBetween(target, hsluvFromRgb(kBasicColors[candidate]));
    if (distance < nearestDistance) {
      nearest = candidate;
      nearestDistance = distance;
    }
  }
  return nearest;
}

}  // namespace vethdiag
