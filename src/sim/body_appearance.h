#pragma once
// How a star, planet or moon looks: surface colours and values, atmosphere and
// rings, as the body shader reads them. The producers draw from the generator
// in hand, so the same seed always gives the same look.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/body_kind.h"
#include "sim/splitmix.h"

namespace kc {

using Rgb = std::array<float, 3>;  // linear RGB

struct AtmosphereParams {
  double top_height = 0;             // metres
  double rayleigh_scale_height = 0;  // metres
  double mie_scale_height = 0;       // metres
  Rgb rayleigh_beta{};               // per metre, red, green, blue
  float mie_beta = 0;                // per metre
  Rgb mie_color{};
};

struct RingParams {
  double inner_radius = 0;  // metres from the body centre
  double outer_radius = 0;
  float opacity = 0;
  Rgb color{};
};

// What changes while a body's real surface map is drawn: the map brings its own
// colours and coastlines, so the drawn seas and craters go (sea level 0,
// craters 0) and the relief is kept small.
struct MapLook {
  double relief = 0;         // metres
  Rgb color1{};              // the map's mean colour
  float cloud_coverage = 0;  // at least 0.5 when the map has clouds of its own
};

struct BodyAppearance {
  std::optional<AtmosphereParams> atmosphere;
  std::optional<RingParams> ring;        // a planetary ring or a black hole's accretion disk
  // Index into the data pack's planet-map table. The other fields stay the
  // drawn look, used until the maps are loaded and whenever they fail.
  std::optional<uint32_t> map_slot;
  MapLook map_look;                      // meaningful with a map slot only
  double relief = 0;                     // terrain relief height, metres; 0 = smooth sphere
  float seed = 0;                        // surface noise seed, usually 0..100
  Rgb color0{0.5f, 0.5f, 0.5f};
  Rgb color1{0.5f, 0.5f, 0.5f};
  Rgb color2{0.5f, 0.5f, 0.5f};
  float sea_level = 0;                   // normalised terrain height of the liquid surface; 0 = none
  float cloud_coverage = 0;
  Rgb cloud_color{1, 1, 1};
  float city_lights = 0;
  float ice_caps = 0;
  float craters = 0;
};

// The look with the real map of its slot drawn (`a` itself without a slot).
BodyAppearance with_real_map(const BodyAppearance& a);

// Hue in turns (any value), saturation and value to linear RGB.
Rgb hsv(double h, double s, double v);

// A Solar System body by name, with the real surface map of the chosen data pack
// when it has one. index: the planet position 0..8, or the moon position plus 20.
BodyAppearance known_body_appearance(std::string_view name, float index);
// A gas giant (kind 8) or an ice giant (kind 9) at temperature kelvin.
BodyAppearance giant_planet_appearance(SplitMix64& rng, BodyKind kind, double temperature);
// A rocky world or moon of kind 1..7; radius in metres, mass in Earth masses.
BodyAppearance procedural_body_appearance(SplitMix64& rng, BodyKind kind, double radius, double mass_earths);

}  // namespace kc
