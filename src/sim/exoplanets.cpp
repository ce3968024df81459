/*
 * Builds a planetary system from a catalogue entry, filling each gap with a physical estimate or a
 * draw seeded by the star. The host is pushed first, and the planets follow in catalogue order,
 * each taking its size, temperature and kind before its orbit, spin and look. One generator runs
 * through the whole system, so the order of the draws is part of the result. The orbits share a
 * common tilt direction, measured against the line of sight from the Sun.
 */
#include "sim/exoplanets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "sim/names.h"
#include "sim/orbits.h"
#include "sim/splitmix.h"
#include "sim/star_identity.h"
#include "sim/units.h"

namespace kc {

size_t exoplanet_count(const ExoplanetCatalogue& catalogue, uint32_t star_index) {
  auto it = catalogue.find(star_index);
  return it == catalogue.end() ? 0 : it->second.planets.size();
}

size_t exoplanet_count(uint32_t star_index) {
  // The shared pointer is held in a local so the catalogue stays alive during the lookup.
  std::shared_ptr<const ExoplanetCatalogue> catalogue = exoplanet_catalogue();
  return catalogue ? exoplanet_count(*catalogue, star_index) : 0;
}

namespace {

// Transit times in the catalogue are Julian dates, while the orbit's epoch is J2000; this is the
// offset between them.
constexpr double JULIAN_DATE_J2000 = 2451545.0;
constexpr std::array<std::string_view, 9> PLANET_LETTERS = {"b", "c", "d", "e", "f", "g", "h", "i", "j"};

struct MassRadius {
  double mass;    // Earth masses
  double radius;  // Earth radii
};

// Fills in the value the catalogue leaves out from the one it gives.
MassRadius planet_size(const ExoPlanet& planet) {
  // A given mass takes precedence, and a given radius is then used beside it unchanged. With
  // neither, the planet counts as one Earth mass and one Earth radius.
  if (planet.m) {
    double mass = *planet.m * JUPITER_MASS_KG / EARTH_MASS_KG;
    double radius;
    if (planet.r) radius = *planet.r * JUPITER_RADIUS_M / EARTH_RADIUS_M;
    else if (mass < 2) radius = std::pow(mass, 0.279);
    else if (mass < 130) radius = 0.80811 * std::pow(mass, 0.589);
    else radius = planet.t && *planet.t > 1000 ? 13.44 : 11.2;  // inflated when hot
    return {mass, radius};
  }
  if (planet.r) {
    double radius = *planet.r * JUPITER_RADIUS_M / EARTH_RADIUS_M;
    double mass;
    // These powers are the inverses of the mass-to-radius ones above (1 / 0.279 and 1 / 0.589), so
    // change them in pairs. From 11 Earth radii up the radius says little about the mass, hence
    // the fixed value.
    if (radius < 1.23) mass = std::pow(radius, 3.584229390681003);
    else if (radius < 11) mass = std::pow(radius / 0.80811, 1.697792869269949);
    else mass = 318;
    return {mass, radius};
  }
  return {1, 1};
}

BodyKind exoplanet_kind(double mass, double radius, double temperature) {
  // Size is tested before temperature, so a hot giant stays a giant instead of turning into a lava
  // world. An Earth twin (1, 1, 278.6 K) passes both size tests and the three hot limits and comes
  // out as Ocean.
  if (radius > 6 || mass > 50) return BodyKind::GasGiant;
  if (radius > 1.9 || mass > 10) return BodyKind::IceGiant;
  if (temperature > 1000) return BodyKind::Lava;
  if (temperature > 420) return mass > 0.5 ? BodyKind::Greenhouse : BodyKind::Barren;
  if (temperature > 320) return BodyKind::Desert;
  if (temperature > 200) return radius < 1.6 ? BodyKind::Ocean : BodyKind::Desert;
  return mass >= 0.1 ? BodyKind::Ice : BodyKind::Barren;
}

std::string exoplanet_note(const ExoPlanet& planet) {
  std::string note = "Real exoplanet";
  if (planet.y) note += fmt::format(", discovered {}", *planet.y);
  if (!planet.method.empty()) note += fmt::format(" ({})", planet.method);
  std::string method = planet.method;
  for (char& c : method)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Radial velocity measures the mass times the sine of the inclination, so the true mass can only
  // be larger.
  if (!planet.r && method.find("radial") != std::string::npos) note += " - mass is a minimum";
  note += "; surface imagined";
  return note;
}

double reduce_angle(double a) {
  a = std::fmod(a, TWO_PI);
  if (a < 0) a += TWO_PI;
  // Adding TWO_PI to a tiny negative angle can round to TWO_PI itself; returning 0 keeps the
  // result in [0, TWO_PI).
  return a >= TWO_PI ? 0.0 : a;
}

}  // namespace

PlanetarySystem exoplanet_system(const StarRecord& star, const ExoSystem& entry) {
  StarRecord host = star;
  // The entry's host values override the star record for the body, the gravity and the lock
  // distance. Luminosity still comes from the record.
  host.mass = entry.host_mass.value_or(star.mass);
  host.radius = entry.host_radius.value_or(star.radius);
  double M = host.mass, L = star.luminosity;

  PlanetarySystem system{star_display_name(star), {}};
  Vec3 n = normalize_or_zero(star.position - SUN_POSITION_LY);

  // Every draw of a planet is taken whether or not the catalogue gives the value,
  // so that a planet's drawn values do not shift when the catalogue gains a column.
  SplitMix64 rng{mix64(object_seed(star.id) ^ 0x5bd1e995ull)};
  double r1 = 2 * rng.next_f64() - 1;
  double r2 = 2 * rng.next_f64() - 1;
  float star_seed = static_cast<float>(rng.next_f64() * 100);
  double base_tilt = 30 + 55 * rng.next_f64();

  // Axes of the sky plane as seen from the Sun.
  Vec3 e1 = normalize_or_zero(cross(n, std::abs(n.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
  // The helper axis above is chosen so that it is not nearly parallel to n, where the cross
  // product would vanish. With n and e1 perpendicular units, e2 needs no normalising.
  Vec3 e2 = cross(n, e1);
  Vec3 q = normalize_or_zero(e1 * r1 + e2 * r2);
  system.bodies.push_back(star_body(host, system.name, star_seed, normalize_or_zero(cross(q, n))));

  // The floor on the mass keeps gm above zero, since the period below divides by it.
  double gm = std::max(M, 0.05) * SOLAR_MASS_KG * GRAVITATIONAL_CONSTANT;
  // Equilibrium temperature at 1 AU. It falls with the square root of distance, so at luminosity 1
  // a planet at 4 AU gets 139.3 K.
  double t0 = 278.6 * std::pow(std::max(L, 1e-6), 0.25);
  double lock_distance = ASTRONOMICAL_UNIT_M / 10 * std::cbrt(M);

  for (size_t position = 0; position < entry.planets.size(); ++position) {
    const ExoPlanet& planet = entry.planets[position];
    double a;
    if (planet.a) {
      a = *planet.a * ASTRONOMICAL_UNIT_M;
    } else if (planet.p) {
      // Kepler's third law solved for the axis: a cubed is gm times (period / TWO_PI) squared.
      double mean_motion_inverse = *planet.p * SECONDS_PER_DAY / TWO_PI;
      a = std::cbrt(mean_motion_inverse * mean_motion_inverse * gm);
    } else {
      // Without an axis or a period there is no orbit to build. The planet is dropped before it
      // takes a draw, but it still uses up its position for the letter names.
      continue;
    }

    MassRadius size = planet_size(planet);
    double temperature = planet.t ? *planet.t : t0 / std::sqrt(a / ASTRONOMICAL_UNIT_M);
    BodyKind kind = exoplanet_kind(size.mass, size.radius, temperature);

    OrbitElements orbit;
    orbit.semi_major_axis = a;
    orbit.eccentricity = std::clamp(planet.e.value_or(0.0), 0.0, 0.95);

    double tilt_draw = rng.next_f64();
    // A tilt of 0 points the pole along the line of sight (face-on), and 90 lays it in the sky
    // plane (edge-on). Drawn tilts stay within 1.5 degrees of base_tilt, so the planets are nearly
    // coplanar.
    double tilt = (planet.i ? *planet.i : base_tilt - 1.5 + 3 * tilt_draw) * DEG_TO_RAD;
    Vec3 pole = normalize_or_zero(q * std::sin(tilt) + n * std::cos(tilt));
    // The direction toward the Sun projected onto the orbital plane. It vanishes for a face-on
    // orbit, where q, then lying in that plane, takes its place.
    Vec3 reference = -n - pole * dot(-n, pole);
    if (length_squared(reference) < 1e-12) reference = q;
    orbit.frame = build_orbit_frame(pole, reference);

    // A listed period is kept even if it disagrees with the axis and the host mass.
    orbit.period = planet.p ? *planet.p * SECONDS_PER_DAY : TWO_PI * std::sqrt(a * a * a / gm);
    double periapsis_draw = rng.next_f64();
    double anomaly_draw = rng.next_f64();
    if (planet.p && planet.tt) {
      orbit.arg_periapsis = 0;
      // Makes the mean anomaly pass zero at time tt. With a period of 10 days and tt 2.5 days
      // after J2000, the epoch value is -TWO_PI / 4, reduced to three quarters of a turn, which
      // completes at tt.
      orbit.mean_anomaly_epoch =
          reduce_angle(-TWO_PI * (*planet.tt - JULIAN_DATE_J2000) * SECONDS_PER_DAY / orbit.period);
    } else {
      orbit.arg_periapsis = planet.w ? *planet.w * DEG_TO_RAD : TWO_PI * periapsis_draw;
      orbit.mean_anomaly_epoch = TWO_PI * anomaly_draw;
    }

    SystemBody body;
    double spin_draw = rng.next_f64();
    if (lock_distance > a) {
      body.tidally_locked = true;
      body.rotation_period = orbit.period;
    } else {
      double hours = is_giant(kind) ? 8 + 10 * spin_draw : 10 + 50 * spin_draw;
      body.rotation_period = hours * 3600;
    }
    // The look draws from the same generator, so moving this call would change both the look and
    // the rotation phase drawn after it.
    body.appearance = is_giant(kind)
                          ? giant_planet_appearance(rng, kind, temperature)
                          : procedural_body_appearance(rng, kind, size.radius * EARTH_RADIUS_M, size.mass);
    body.rotation_phase = TWO_PI * rng.next_f64();
    body.spin_axis = pole;
    body.radius = size.radius * EARTH_RADIUS_M;
    body.mass = size.mass * EARTH_MASS_KG;
    body.temperature = temperature;
    // Index 0 is the host star, pushed before the loop.
    body.parent = 0;
    body.orbit = orbit;
    body.kind = kind;
    // The first planet gets "b", as the star itself counts as "a"; the min keeps the index inside
    // the letter table.
    body.name = !planet.name.empty()
                    ? planet.name
                    : fmt::format("{} {}", system.name, PLANET_LETTERS[std::min<size_t>(position, 8)]);
    body.note = exoplanet_note(planet);
    system.bodies.push_back(std::move(body));
  }
  return system;
}

}  // namespace kc
