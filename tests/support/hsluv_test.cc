// SPDX-License-Identifier: Apache-2.0
#include "support/hsluv.h"

#include <gtest/gtest.h>

namespace vethdiag {
namespace {

struct KnownColor {
  const char* name;
  Rgb rgb;
  HsluvColor hsluv;
};

// Published HSLuv coordinates of the sRGB primaries and secondaries, which
// all lie on the gamut edge and so have full saturation. Tables round them
// differently in the third decimal, hence the tolerance.
const KnownColor kKnownColors[] = {
    {.name = "red",
     .rgb = {255, 0, 0},
     .hsluv = {.hue = 12.177, .saturation = 100, .lightness = 53.237}},
    {.name = "green",
     .rgb = {0, 255, 0},
     .hsluv = {.hue = 127.715, .saturation = 100, .lightness = 87.735}},
    {.name = "blue",
     .rgb = {0, 0, 255},
     .hsluv = {.hue = 265.874, .saturation = 100, .lightness = 32.301}},
    {.name = "yellow",
     .rgb = {255, 255, 0},
     .hsluv = {.hue = 85.874, .saturation = 100, .lightness = 97.139}},
    {.name = "cyan",
     .rgb = {0, 255, 255},
     .hsluv = {.hue = 192.177, .saturation = 100, .lightness = 91.113}},
    {.name = "magenta",
     .rgb = {255, 0, 255},
     .hsluv = {.hue = 307.715, .saturation = 100, .lightness = 60.320}},
};

TEST(HsluvTest, SaturatedColorsMatchPublishedCoordinates) {
  for (const KnownColor& known : kKnownColors) {
    SCOPED_TRACE(known.name);
    const HsluvColor actual = hsluvFromRgb(known.rgb);
    EXPECT_NEAR(actual.hue, known.hsluv.hue, 5e-3);
    EXPECT_NEAR(actual.saturation, known.hsluv.saturation, 5e-3);
    EXPECT_NEAR(actual.lightness, known.hsluv.lightness, 5e-3);
  }
}

TEST(HsluvTest, DarkerShadeKeepsHueAndLosesLightness) {
  const HsluvColor darkRed = hsluvFromRgb({128, 0, 0});
  EXPECT_NEAR(darkRed.hue, 12.177, 1e-3);
  EXPECT_NEAR(darkRed.saturation, 100, 1e-3);
  EXPECT_NEAR(darkRed.lightness, 25.535, 1e-2);
}

TEST(HsluvTest, GreysHaveNoSaturation) {
  EXPECT_NEAR(hsluvFromRgb({128, 128, 128}).saturation, 0, 1e-3);
  EXPECT_NEAR(hsluvFromRgb({192, 192, 192}).saturation, 0, 1e-3);
}

TEST(HsluvTest, BlackAndWhiteSitAtTheEndsOfLightness) {
  const HsluvColor black = hsluvFromRgb({0, 0, 0});
  EXPECT_EQ(black.lightness, 0);
  EXPECT_EQ(black.saturation, 0);
  const HsluvColor white = hsluvFromRgb({255, 255, 255});
  EXPECT_NEAR(white.lightness, 100, 1e-6);
  EXPECT_EQ(white.saturation, 0);
}

TEST(HsluvTest, LightnessUsesTheLinearToeNearBlack) {
  // Y of the darkest non-black grey lies below the cube-root join.
  const double y = 1.0 / 255 / 12.92;
  EXPECT_NEAR(hsluvFromRgb({1, 1, 1}).lightness, y * 903.2962962962963, 1e-6);
}

}  // namespace
}  // namespace vethdiag
