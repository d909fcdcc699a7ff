// SPDX-License-Identifier: Apache-2.0
#include "support/hsluv.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace vethdiag {

namespace {

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>;

// sRGB primaries with the D65 white point: linear RGB to CIE XYZ and back.
constexpr Matrix3 kRgbToXyz = {{
    {0.41239079926595948, 0.35758433938387796, 0.18048078840183429},
    {0.21263900587151036, 0.71516867876775593, 0.072192315360733715},
    {0.019330818715591851, 0.11919477979462599, 0.95053215224966058},
}};
constexpr Matrix3 kXyzToRgb = {{
    {3.2409699419045213, -1.5373831775700935, -0.49861076029300328},
    {-0.96924363628087983, 1.8759675015077207, 0.041555057407175613},
    {0.055630079696993609, -0.20397695888897657, 1.0569715142428786},
}};

// Chromaticity of the D65 white in the u'v' plane; its Y is 1.
constexpr double kWhiteU = 0.19783000664283681;
constexpr double kWhiteV = 0.46831999493879100;

// CIE constants: (29/3)^3 and (6/29)^3, the join of the cube-root curve
// and its linear toe.
constexpr double kKappa = 903.2962962962963;
constexpr double kEpsilon = 0.0088564516790356308;

double linearFromEncoded(double channel) {
  return channel > 0.04045 ? std::pow((channel + 0.055) / 1.055, 2.4) : channel / 12.92;
}

Vector3 xyzFromRgb(Rgb color) {
  const Vector3 linear = {linearFromEncoded(color.red / 255.0),
                          linearFromEncoded(color.green / 255.0),
                          linearFromEncoded(color.blue / 255.0)};
  Vector3 xyz{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) xyz[row] += kRgbToXyz[row][column] * linear[column];
  }
  return xyz;
}

double lightnessFromY(double y) { return y <= kEpsilon ? y * kKappa : 116 * std::cbrt(y) - 16; }

struct Lch {
  double lightness = 0;
  double chroma = 0;
  double hue = 0;
};

Lch lchFromXyz(const Vector3& xyz) {
  const double lightness = lightnessFromY(xyz[1]);
  const double divider = xyz[0] + 15 * xyz[1] + 3 * xyz[2];
  if (lightness == 0 || divider == 0) return {};
  const double u = 13 * lightness * (4 * xyz[0] / divider - kWhiteU);
  const double v = 13 * lightness * (9 * xyz[1] / divider - kWhiteV);
  const double chroma = std::hypot(u, v);
  if (chroma < 1e-8) return {lightness, chroma, 0};
  double hue = std::atan2(v, u) * 180 / std::numbers::pi;
  if (hue < 0) hue += 360;
  return {lightness, chroma, hue};
}

// A gamut edge in the (u, v) plane at one lightness: v = slope * u + intercept.
struct Line {
  double slope = 0;
  double intercept = 0;
};

// The six edges where one linear RGB channel reaches 0 or 1, after
// substituting the lightness into the XYZ-to-RGB rows.
std::array<Line, 6> gamutBounds(double lightness) {
  const double cube = std::pow(lightness + 16, 3) / 1560896;
  const double sub = cube > kEpsilon ? cube : lightness / kKappa;
  std::array<Line, 6> bounds{};
  for (int channel = 0; channel < 3; ++channel) {
    const auto [m1, m2, m3] = kXyzToRgb[channel];
    for (int limit = 0; limit < 2; ++limit) {
      const double top1 = (284517 * m1 - 94839 * m3) * sub;
      const double top2 =
          (838422 * m3 + 769860 * m2 + 731718 * m1) * lightness * sub - 769860 * limit * lightness;
      const double bottom = (632260 * m3 - 126452 * m2) * sub + 126452 * limit;
      bounds[channel * 2 + limit] = {top1 / bottom, top2 / bottom};
    }
  }
  return bounds;
}

// Distance from the origin along the ray at angle `theta` to `line`;
// negative when the ray points away from it.
double rayLengthToLine(double theta, Line line) {
  return line.intercept / (std::sin(theta) - line.slope * std::cos(theta));
}

double maxChromaFor(double lightness, double hue) {
  const double theta = hue / 360 * 2 * std::numbers::pi;
  double shortest = std::numeric_limits<double>::max();
  for (const Line& bound : gamutBounds(lightness)) {
    const double length = rayLengthToLine(theta, bound);
    if (length >= 0 && length < shortest) shortest = length;
  }
  return shortest;
}

}  // namespace

HsluvColor hsluvFromRgb(Rgb color) {
  const Lch lch = lchFromXyz(xyzFromRgb(color));
  if (lch.lightness > 99.9999999) return {lch.hue, 0, 100};
  if (lch.lightness < 1e-8) return {lch.hue, 0, 0};
  return {lch.hue, lch.chroma / maxChromaFor(lch.lightness, lch.hue) * 100, lch.lightness};
}

double hsluvDistance(Rgb a, Rgb b) {
  const HsluvColor one = hsluvFromRgb(a);
  const HsluvColor other = hsluvFromRgb(b);
  const double hue = (one.hue - other.hue) / 100;
  const double saturation = (one.saturation - other.saturation) / 100;
  const double lightness = (one.lightness - other.lightness) / 100;
  return std::sqrt(hue * hue + saturation * saturation + lightness * lightness);
}

int nearestBasicColorByHsluv(int index) {
  const Rgb target = paletteColor(index);
  int nearest = 0;
  double nearestDistance = hsluvDistance(target, paletteColor(0));
  for (int candidate = 1; candidate < 16; ++candidate) {
    const double distance = hsluvDistance(target, paletteColor(candidate));
    if (distance < nearestDistance) {
      nearest = candidate;
      nearestDistance = distance;
    }
  }
  return nearest;
}

}  // namespace vethdiag
