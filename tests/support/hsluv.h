// SPDX-License-Identifier: Apache-2.0
// Conversion of sRGB colours into the HSLuv colour space: CIELUV in polar
// form, with the chroma rescaled to the largest one that the sRGB gamut
// allows at that lightness and hue, so that every hue reaches 100. The
// nearest-colour reduction by this distance is computed here once, for the
// program's table (term/nearest_basic_colors.h) and the test that holds the
// table to it; the program itself does no colour arithmetic.
#pragma once

#include "support/palette.h"

namespace vethdiag {

struct HsluvColor {
  double hue = 0;         // degrees, 0 to 360
  double saturation = 0;  // 0 to 100
  double lightness = 0;   // 0 to 100
};

HsluvColor hsluvFromRgb(Rgb color);

// Distance of two sRGB colours in HSLuv: hue difference / 100 (not wrapped),
// saturation and lightness scaled to 0..1.
double hsluvDistance(Rgb a, Rgb b);

// The basic colour 0..15 whose reference colour lies nearest, by
// hsluvDistance, to that of palette index `index`; ties go low.
int nearestBasicColorByHsluv(int index);

}  // namespace vethdiag
