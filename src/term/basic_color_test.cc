// SPDX-License-Identifier: Apache-2.0
#include "term/basic_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>

#include "support/hsluv.h"

namespace vethdiag {
namespace {

bool sameColor(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST(PaletteColorTest, CoversBasicCubeAndGreyRamp) {
  struct Case {
    int index;
    Rgb rgb;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},
      {1, {0x80, 0, 0}},
      {7, {0xc0, 0xc0, 0xc0}},
      {8, {0x80, 0x80, 0x80}},
      {12, {0, 0, 0xff}},
      {15, {0xff, 0xff, 0xff}},
      {16, {0, 0, 0}},
      {33, {0, 0x87, 0xff}},
      {42, {0, 0xd7, 0x87}},
      {63, {0x5f, 0x5f, 0xff}},
      {196, {0xff, 0, 0}},
      {203, {0xff, 0x5f, 0x5f}},
      {231, {0xff, 0xff, 0xff}},
      {232, {8, 8, 8}},
      {255, {238, 238, 238}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const Rgb actual = paletteColor(c.index);
    EXPECT_TRUE(sameColor(actual, c.rgb))
        << int(actual.red) << "," << int(actual.green) << "," << int(actual.blue);
  }
}

struct Ranked {
  int basic;
  double distance;
};

// Every basic colour by its distance from palette entry `index`, nearest first.
std::array<Ranked, 16> rankBasicColors(int index) {
  std::array<Ranked, 16> ranked{};
  for (int basic = 0; basic < 16; ++basic) {
    ranked[basic] = {basic, hsluvDistance(paletteColor(index), paletteColor(basic))};
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](Ranked a, Ranked b) { return a.distance < b.distance; });
  return ranked;
}

struct Reduction {
  int index;
  Ranked nearest;
  Ranked runnerUp;
};

void PrintTo(const Reduction& reduction, std::ostream* out) { *out << "index " << reduction.index; }

class ReportColorReductionTest : public testing::TestWithParam<Reduction> {};

TEST_P(ReportColorReductionTest, NearestAndRunnerUpAtKnownDistances) {
  const Reduction& expected = GetParam();
  EXPECT_EQ(nearestBasicColor(expected.index), expected.nearest.basic);
  const std::array<Ranked, 16> ranked = rankBasicColors(expected.index);
  EXPECT_EQ(ranked[0].basic, expected.nearest.basic);
  EXPECT_NEAR(ranked[0].distance, expected.nearest.distance, 1e-6);
  EXPECT_EQ(ranked[1].basic, expected.runnerUp.basic);
  EXPECT_NEAR(ranked[1].distance, expected.runnerUp.distance, 1e-6);
}

// Reference distances from an independent computation: the published
// HSLuv conversion (sRGB to linear light, the D65 matrix to CIE XYZ, CIELUV,
// LCh, and the chroma bound of each lightness and hue) written again in a
// few lines of Python from the formulas, in double precision, rounded to
// six decimals. The report's five colours, and two indices whose nearest
// and runner-up lie closest together of the whole palette.
INSTANTIATE_TEST_SUITE_P(ReportColors, ReportColorReductionTest,
                         testing::Values(Reduction{.index = 63,
                                                   .nearest = {.basic = 12, .distance = 0.169965},
                                                   .runnerUp = {.basic = 4, .distance = 0.363231}},
                                         Reduction{.index = 203,
                                                   .nearest = {.basic = 9, .distance = 0.086529},
                                                   .runnerUp = {.basic = 1, .distance = 0.363567}},
                                         Reduction{.index = 42,
                                                   .nearest = {.basic = 10, .distance = 0.201627},
                                                   .runnerUp = {.basic = 2, .distance = 0.343311}},
                                         Reduction{.index = 196,
                                                   .nearest = {.basic = 9, .distance = 0.0},
                                                   .runnerUp = {.basic = 1, .distance = 0.277038}},
                                         Reduction{.index = 33,
                                                   .nearest = {.basic = 12, .distance = 0.271334},
                                                   .runnerUp = {.basic = 4, .distance = 0.452787}},
                                         Reduction{.index = 107,
                                                   .nearest = {.basic = 10, .distance = 0.438776},
                                                   .runnerUp = {.basic = 2, .distance = 0.438982}},
                                         Reduction{.index = 54,
                                                   .nearest = {.basic = 12, .distance = 0.219100},
                                                   .runnerUp = {.basic = 5, .distance = 0.221555}}),
                         [](const testing::TestParamInfo<Reduction>& info) {
                           return "Index" + std::to_string(info.param.index);
                         });

// The program reads the reduction from a table; here it is computed again
// with the HSLuv code, for every index, so the two cannot drift apart.
TEST(NearestBasicColorTest, TableIsTheHsluvReductionAtEveryIndex) {
  for (int index = 0; index < 256; ++index) {
    EXPECT_EQ(nearestBasicColor(index), nearestBasicColorByHsluv(index)) << "index " << index;
  }
}

TEST(NearestBasicColorTest, IndicesOutsideThePaletteTakeTheNearerEnd) {
  EXPECT_EQ(nearestBasicColor(-1), nearestBasicColor(0));
  EXPECT_EQ(nearestBasicColor(256), nearestBasicColor(255));
}

TEST(NearestBasicColorTest, BasicColorsReduceToThemselves) {
  for (int basic = 0; basic < 16; ++basic) EXPECT_EQ(nearestBasicColor(basic), basic);
}

TEST(NearestBasicColorTest, PaletteDuplicatesOfBasicColorsReduceToThem) {
  EXPECT_EQ(nearestBasicColor(16), 0);    // #000000
  EXPECT_EQ(nearestBasicColor(21), 12);   // #0000ff
  EXPECT_EQ(nearestBasicColor(46), 10);   // #00ff00
  EXPECT_EQ(nearestBasicColor(231), 15);  // #ffffff
}

TEST(HsluvDistanceTest, IsZeroForTheSameColorAndSymmetric) {
  const Rgb violet = paletteColor(63);
  const Rgb blue = paletteColor(12);
  EXPECT_EQ(hsluvDistance(violet, violet), 0);
  EXPECT_DOUBLE_EQ(hsluvDistance(violet, blue), hsluvDistance(blue, violet));
}

TEST(HsluvDistanceTest, HueDifferenceIsNotWrappedAround) {
  // Red (hue 12.177) and magenta (hue 307.715) are 64 degrees apart around the
  // circle, but the distance takes the plain difference of 295.5 degrees
  // (the reference value computed as those above).
  const double distance = hsluvDistance(paletteColor(9), paletteColor(13));
  EXPECT_NEAR(distance, 2.956229, 1e-6);
}

}  // namespace
}  // namespace vethdiag
