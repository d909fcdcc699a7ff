// SPDX-License-Identifier: Apache-2.0
// Reduction of palette colours to the 16 basic colours, by nearness in
// the HSLuv colour space.
#pragma once

#include <cstdint>

namespace vethdiag {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The reference sRGB colour of a palette index from 0 to 255.
Rgb paletteColor(int index);

// Distance of two sRGB colours in HSLuv: hue difference / 100 (not wrapped),
// saturation and lightness scaled to 0..1.
double hsluvDistance(Rgb a, Rgb b);

// The basic colour 0..15 nearest to palette index `index`; ties go low.
int nearestBasicColor(int index);

}  // namespace vethdiag
