#pragma once
// Colours as the window shows them, for the tests that judge a hue: the sRGB
// encoding of a linear colour and the HSV hue and saturation of an encoded
// one (HSV: saturation is (max - min) / max of the encoded channels).

#include <algorithm>
#include <array>
#include <cmath>

namespace kc::shader_test {

using Rgb = std::array<double, 3>;

inline double srgb_encode(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

inline Rgb srgb_encode(const Rgb& c) { return {srgb_encode(c[0]), srgb_encode(c[1]), srgb_encode(c[2])}; }

struct Hsv {
  double hue = 0;         // degrees, 0 to 360
  double saturation = 0;  // 0 to 1
  double value = 0;       // the largest channel, as given
};

// Of a display-referred colour (encoded values in any common scale).
inline Hsv hsv_of(const Rgb& c) {
  const double top = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]}), span = top - low;
  Hsv out{0, top > 0 ? span / top : 0, top};
  if (span <= 0) return out;
  double h;
  if (top == c[0]) {
    h = (c[1] - c[2]) / span;
  } else if (top == c[1]) {
    h = 2 + (c[2] - c[0]) / span;
  } else {
    h = 4 + (c[0] - c[1]) / span;
  }
  out.hue = std::fmod(60 * h + 360, 360);
  return out;
}

// The angle between two hues, 0 to 180 degrees.
inline double hue_distance(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360);
  return std::min(d, 360 - d);
}

}  // namespace kc::shader_test
