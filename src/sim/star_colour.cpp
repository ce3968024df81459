#include "sim/star_colour.h"

#include <algorithm>

namespace kc {
namespace {

// One lobe of the multi-lobe fit of the CIE 1931 colour-matching functions
// (Wyman, Sloan and Shirley): a Gaussian with different widths either side.
double lobe(double lambda, double mu, double sigma_below, double sigma_above) {
  double t = (lambda - mu) / (lambda < mu ? sigma_below : sigma_above);
  return std::exp(-0.5 * t * t);
}

}  // namespace

Colour3 blackbody_colour(double temperature) {
  double x = 0, y = 0, z = 0;
  for (int nm = 380; nm <= 780; nm += 5) {
    double l = nm;
    double lm = l * 1e-9;
    double b = 1.0 / (lm * lm * lm * lm * lm * (std::exp(0.01438777 / (lm * temperature)) - 1.0));
    double xb = 1.056 * lobe(l, 599.8, 37.9, 31) + 0.362 * lobe(l, 442, 16, 26.7) - 0.065 * lobe(l, 501.1, 20.4, 26.2);
    double yb = 0.821 * lobe(l, 568.8, 46.9, 40.5) + 0.286 * lobe(l, 530.9, 16.3, 31.1);
    double zb = 1.217 * lobe(l, 437, 11.8, 36) + 0.681 * lobe(l, 459, 26, 13.8);
    x += xb * b;
    y += yb * b;
    z += zb * b;
  }
  double r = std::max(3.2406 * x - 1.5372 * y - 0.4986 * z, 0.0);
  double g = std::max(-0.9689 * x + 1.8758 * y + 0.0415 * z, 0.0);
  double bl = std::max(0.0557 * x - 0.2040 * y + 1.0570 * z, 0.0);
  double peak = std::max({r, g, bl, 1e-30});
  r /= peak;
  g /= peak;
  bl /= peak;

  // A gentle saturation boost: pure black-body colours look washed out.
  double luma = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  auto boost = [luma](double c) { return static_cast<float>(std::clamp(luma + (c - luma) * 1.25, 0.0, 1.0)); };
  Colour3 c{boost(r), boost(g), boost(bl)};
  float top = std::max({c[0], c[1], c[2], 1e-6f});
  return {c[0] / top, c[1] / top, c[2] / top};
}

Colour3 starlight_colour(const Colour3& star) {
  static const Colour3 sun = blackbody_colour(5772);
  Colour3 c{star[0] / sun[0], star[1] / sun[1], star[2] / sun[2]};
  float top = std::max({c[0], c[1], c[2], 1e-6f});
  return {c[0] / top, c[1] / top, c[2] / top};
}

const StarColourTable& star_colour_table() {
  // A function-local static is built exactly once, even when two threads ask at once.
  static const StarColourTable table = [] {
    StarColourTable t;
    for (int i = 0; i < STAR_COLOUR_ENTRIES; ++i) {
      t[i] = blackbody_colour(std::exp(LN_1000 + (i / 511.0) * LN_60));
    }
    return t;
  }();
  return table;
}

}  // namespace kc
