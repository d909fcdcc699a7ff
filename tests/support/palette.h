// SPDX-License-Identifier: Apache-2.0
// The reference sRGB colours of the 256-colour palette: what the program's
// 16-colour reduction table is computed from.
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

}  // namespace vethdiag
