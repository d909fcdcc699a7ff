// SPDX-License-Identifier: Apache-2.0
// Conversion of sRGB colours into the HSLuv colour space: CIELUV in polar
// form, with the chroma rescaled to the largest one that the sRGB gamut
// allows at that lightness and hue, so that every hue reaches 100.
#pragma once

#include "term/basic_color.h"

namespace vethdiag {

struct HsluvColor {
  double hue = 0;         // degrees, 0 to 360
  double saturation = 0;  // 0 to 100
  double lightness = 0;   // 0 to 100
};

HsluvColor hsluvFromRgb(Rgb color);

}  // namespace vethdiag
