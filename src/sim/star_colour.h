#pragma once
// Star colours: the black-body colour of a temperature, and the 512-entry
// table that stands in for the spectral integral wherever many stars need a
// colour (every streamed and catalogue star).

#include <array>
#include <cmath>
#include <cstdint>

namespace kc {

using Colour3 = std::array<float, 3>;  // linear RGB, brightest channel 1

// The colour of a black body at temperature kelvin.
Colour3 blackbody_colour(double temperature);

inline constexpr int STAR_COLOUR_ENTRIES = 512;
inline constexpr double LN_1000 = 6.907755278982137;
inline constexpr double LN_60 = 4.0943445622221013;

// Entry i is blackbody_colour of exp(ln 1000 + i / 511 x ln 60): 1000 K to
// 60000 K on a logarithmic scale.
using StarColourTable = std::array<Colour3, STAR_COLOUR_ENTRIES>;

// The process-wide table, built by the first caller of any thread; read-only
// afterwards.
const StarColourTable& star_colour_table();

// Where a temperature falls in the table: between entry `entry` and the next,
// `mix` of the way. A colour is made from its place alone, so a star list can
// keep the place of a star's colour instead of the colour.
struct StarColourPlace {
  uint16_t entry = 0;
  float mix = 0;
};

inline StarColourPlace star_colour_place(double temperature) {
  double t = temperature > 1000 ? (temperature < 60000 ? temperature : 60000) : 1000;  // NaN gives 1000
  double v = (std::log(t) - LN_1000) / LN_60 * 511.0;
  v = v > 0 ? (v < 511.0 ? v : 511.0) : 0.0;
  int i = static_cast<int>(v);
  return {static_cast<uint16_t>(i), static_cast<float>(v - i)};
}

inline Colour3 star_colour_at(const StarColourTable& table, StarColourPlace place) {
  const int i = place.entry;
  const int j = (i < 510 ? i : 510) + 1;
  const float f = place.mix;
  const Colour3& a = table[i];
  const Colour3& b = table[j];
  return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}

// Interpolated look-up in table (for loops that fetch the table once).
inline Colour3 star_colour(const StarColourTable& table, double temperature) {
  return star_colour_at(table, star_colour_place(temperature));
}

inline Colour3 star_colour(double temperature) { return star_colour(star_colour_table(), temperature); }

// The colour of a star's light on its planets as an eye used to sunlight sees
// it: the star's colour over the Sun's, brightest channel 1. Sunlight is
// white, so a planet under the Sun shows its own surface colour.
Colour3 starlight_colour(const Colour3& star);

}  // namespace kc
