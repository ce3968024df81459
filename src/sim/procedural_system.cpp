/*
 * Builds one star's bodies from a single random stream: the star at index 0, then a planet, its
 * moons, the next planet and so on outward. generate_planetary_system fixes the pole and the
 * common orbit plane first, then steps the distance a outward, letting temperature and frost line
 * decide between rocky_kind and the giants. add_moons reads its planet back from the list, so the
 * planet must be complete and appended before the call. The helpers share the rng by reference,
 * and some branches take draws of their own, so the number of draws per body is not fixed.
 */
#include "sim/procedural_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "sim/names.h"
#include "sim/orbits.h"
#include "sim/star_identity.h"
#include "sim/units.h"

// Every rng draw below is taken in the order the generator's rules list them;
// one draw more or less changes every later body of the system.

namespace kc {

namespace {

// Rocky planets above this mass (0.3 Earth masses) may have moons.
constexpr double MOON_BEARING_MASS_KG = 1.79166e24;

constexpr std::array<std::string_view, 11> PLANET_LETTERS = {"b", "c", "d", "e", "f", "g",
                                                             "h", "i", "j", "k", "l"};
constexpr std::array<std::string_view, 8> MOON_NUMERALS = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII"};

Vec3 least_parallel_axis(const Vec3& v) { return std::abs(v.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}; }

uint64_t planet_count(SplitMix64& rng, const StarRecord& star) {
  switch (star.star_class) {
    case StarClass::Giant: return rng.next_u64() % 7;
    case StarClass::Supergiant: return rng.next_u64() % 5;
    case StarClass::WhiteDwarf: return rng.next_u64() & 3;
    case StarClass::BlackHole: return 0;
    case StarClass::MainSequence: break;
  }
  // A lighter main-sequence star gets 1 to 10 planets and so has at least one; a heavier one gets
  // 0 to 6.
  return star.mass > 3 ? rng.next_u64() % 7 : rng.next_u64() % 10 + 1;
}

// The kind of a rocky planet of n Earth masses at temperature T; k is the
// planet's chance draw.
BodyKind rocky_kind(double n, double T, double k, bool main_sequence) {
  // Small mass is decided before heat, so 0.05 Earth masses at 1200 K is Barren and not Lava. Past
  // this line the temperature bands run from hot to cold, and a value equal to a bound falls into
  // the colder band.
  if (n < 0.08) return T < 180 ? BodyKind::Ice : BodyKind::Barren;
  if (T > 1000) return BodyKind::Lava;
  if (T > 420) return n > 0.5 && k < 0.7 ? BodyKind::Greenhouse : BodyKind::Barren;
  if (T > 330) return k < 0.5 ? BodyKind::Greenhouse : BodyKind::Desert;
  if (T > 235) {
    if (main_sequence && n > 0.3 && n < 6) return k < 0.6 ? BodyKind::Terra : BodyKind::Ocean;
    return BodyKind::Desert;
  }
  if (T > 170) return k < 0.6 ? BodyKind::Desert : BodyKind::Ice;
  return k < 0.6 ? BodyKind::Ice : BodyKind::Barren;
}

OrbitElements drawn_orbit(SplitMix64& rng, double a, double eccentricity_scale, double max_inclination_deg,
                          double gm, const Matrix3& frame) {
  OrbitElements o;
  o.semi_major_axis = a;
  // Cubing the draw favours orbits near a circle: with a scale of 0.35, u = 0.5 gives 0.044 and
  // not 0.175.
  double u = rng.next_f64();
  o.eccentricity = eccentricity_scale * u * u * u;
  o.inclination = max_inclination_deg * rng.next_f64() * DEG_TO_RAD;
  o.node = TWO_PI * rng.next_f64();
  o.arg_periapsis = TWO_PI * rng.next_f64();
  o.mean_anomaly_epoch = TWO_PI * rng.next_f64();
  o.period = TWO_PI * std::sqrt(a * a * a / gm);
  o.frame = frame;
  return o;
}

// The moons of the planet at planet_index, appended after it.
void add_moons(SplitMix64& rng, std::vector<SystemBody>& bodies, size_t planet_index, double star_mass_kg) {
  const SystemBody planet = bodies[planet_index];  // a copy: pushing the moons may move the list
  uint64_t count = 0;
  if (planet.kind == BodyKind::GasGiant) {
    count = rng.next_u64() % 7 + 1;
  } else if (planet.kind == BodyKind::IceGiant) {
    count = rng.next_u64() % 6;
  } else if (planet.mass > MOON_BEARING_MASS_KG && rng.next_f64() < 0.35) {
    // The && takes the chance draw just for non-giant planets above the mass limit; then the low
    // bit gives one or two moons.
    count = (rng.next_u64() & 1) + 1;
  }
  if (count == 0) return;

  Matrix3 frame = build_orbit_frame(planet.spin_axis, {1, 0, 0});
  // The limit for a moon's orbit radius, 0.45 of the Hill radius at the planet's closest approach
  // to the star. An Earth-mass planet on a circular orbit of 1 AU round a solar mass gets about
  // 670 000 km.
  double hill = 0.45 * (1 - planet.orbit->eccentricity) * planet.orbit->semi_major_axis *
                std::cbrt(planet.mass / (3 * star_mass_kg));
  double radius = planet.radius * (3 + 5 * rng.next_f64());
  if (radius > hill) return;

  for (uint64_t j = 0; j < count; ++j) {
    SystemBody moon;
    // For giants the mass is spread evenly in its logarithm, 0.0005 * 60^u, so 0.0005 to 0.03
    // Earth masses. For a rocky planet it is a share of the planet's own mass.
    double mass_earths = is_giant(planet.kind) ? std::exp(std::log(0.0005) + rng.next_f64() * std::log(60.0))
                                               : (0.002 + 0.028 * rng.next_f64()) * planet.mass / EARTH_MASS_KG;
    moon.mass = mass_earths * EARTH_MASS_KG;
    moon.radius = std::pow(mass_earths, 0.3) * EARTH_RADIUS_M;
    double kind_draw = rng.next_f64();
    if (planet.temperature < 200) moon.kind = kind_draw < 0.6 ? BodyKind::Ice : BodyKind::Barren;
    else moon.kind = kind_draw < 0.15 ? BodyKind::Desert : BodyKind::Barren;
    moon.appearance = procedural_body_appearance(rng, moon.kind, moon.radius, mass_earths);
    moon.orbit = drawn_orbit(rng, radius, 0.1, 3, GRAVITATIONAL_CONSTANT * (planet.mass + moon.mass), frame);
    moon.parent = planet_index;
    moon.spin_axis = planet.spin_axis;
    moon.rotation_period = moon.orbit->period;
    moon.temperature = planet.temperature;
    moon.name = fmt::format("{} {}", planet.name, MOON_NUMERALS[std::min<uint64_t>(j, 7)]);
    bodies.push_back(std::move(moon));

    radius *= 1.5 + 0.9 * rng.next_f64();
    // Orbits widen by 1.5 to 2.4 per moon, so this can end the list before count is reached.
    if (radius > hill) break;
  }
}

}  // namespace

// The three draws are taken whichever case applies. In 6 of 100 cases the tilt is 60 to 110
// degrees; otherwise u2 scales the limit, so u2 = 0.5 gives 85 degrees in the first case and 15
// under a limit of 30.
Vec3 random_orbit_plane(SplitMix64& rng, const Vec3& pole, double max_tilt_deg) {
  double u1 = rng.next_f64(), u2 = rng.next_f64(), u3 = rng.next_f64();
  double tilt = (u1 < 0.06 ? 60 + 50 * u2 : max_tilt_deg * u2) * DEG_TO_RAD;
  double node = TWO_PI * u3;
  Vec3 e1 = normalize_or_zero(cross(pole, least_parallel_axis(pole)));
  Vec3 e2 = cross(pole, e1);
  return normalize_or_zero(pole * std::cos(tilt) + (e1 * std::cos(node) + e2 * std::sin(node)) * std::sin(tilt));
}

PlanetarySystem generate_planetary_system(const StarRecord& star) {
  PlanetarySystem system{star_display_name(star), {}};
  std::vector<SystemBody>& bodies = system.bodies;
  SplitMix64 rng{mix64(object_seed(star.id) ^ 0x5bd1e995ull)};

  // The system's pole, uniform on the sphere.
  double d = 2 * rng.next_f64() - 1;
  // Slices of equal height on a sphere have equal area, so an even height d and an even angle
  // favour no direction.
  double phi = TWO_PI * rng.next_f64();
  double e = std::sqrt(std::max(1 - d * d, 0.0));
  Vec3 pole{e * std::cos(phi), d, e * std::sin(phi)};
  Matrix3 frame = build_orbit_frame(pole, cross(pole, least_parallel_axis(pole)));

  float star_seed = static_cast<float>(100 * rng.next_f64());
  Vec3 star_spin = random_orbit_plane(rng, pole, 10);
  bodies.push_back(star_body(star, system.name, star_seed, star_spin));

  uint64_t count = planet_count(rng, star);
  if (count == 0) return system;

  double L = star.luminosity, M = star.mass;
  double star_mass_kg = M * SOLAR_MASS_KG;
  double star_radius_m = star.radius * SOLAR_RADIUS_M;
  bool main_sequence = star.star_class == StarClass::MainSequence;
  // Follows temperature: at this distance T below is 278.6 / sqrt(2.7), about 170 K, whatever L
  // is. L = 4 puts it at 5.4 AU.
  double frost_line = 2.7 * ASTRONOMICAL_UNIT_M * std::sqrt(L);
  double t0 = 278.6 * std::pow(L, 0.25);
  double lock_distance = 0.08 * ASTRONOMICAL_UNIT_M * std::cbrt(M);
  // fmax takes 4 R when the first term is not a number.
  double a = (1.2 + 4.8 * rng.next_f64()) * std::fmax(0.01 * ASTRONOMICAL_UNIT_M * std::sqrt(L), 4 * star_radius_m);

  for (uint64_t i = 0; i < count; ++i) {
    // The chance draw is taken just for a first planet inside 0.1 AU; a hit makes a gas giant
    // there despite the frost line.
    bool hot = i == 0 && a < 0.1 * ASTRONOMICAL_UNIT_M && rng.next_f64() < 0.12;
    double T = t0 / std::sqrt(a / ASTRONOMICAL_UNIT_M);
    double p = rng.next_f64(), k = rng.next_f64();

    SystemBody planet;
    if (a < frost_line && !hot) {
      // This is 0.03 * 300^p, from 0.03 to 9 Earth masses; p = 0.5 gives about 0.52.
      double n = std::exp(std::log(0.03) + p * std::log(300.0));
      planet.kind = rocky_kind(n, T, k, main_sequence);
      planet.radius = std::pow(n, 0.27) * EARTH_RADIUS_M;
      planet.mass = n * EARTH_MASS_KG;
    } else {
      double q = rng.next_f64();
      // p, which sets the mass of a rocky planet, picks the type here: 55 percent gas giant, 30
      // ice giant, 15 icy. q is drawn before the choice, also for the icy type that ignores it.
      if (hot || p < 0.55) {
        planet.kind = BodyKind::GasGiant;
        planet.mass = std::exp(std::log(0.1) + k * std::log(120.0)) * JUPITER_MASS_KG;
        planet.radius = (0.85 + 0.27 * q) * JUPITER_RADIUS_M * (T > 1000 ? 1.3 : 1.0);
      } else if (p < 0.85) {
        planet.kind = BodyKind::IceGiant;
        planet.radius = (3.4 + 0.9 * q) * EARTH_RADIUS_M;
        planet.mass = (9 + 16 * k) * EARTH_MASS_KG;
      } else {
        planet.kind = BodyKind::Ice;
        double n = 0.01 + 0.49 * k;
        planet.mass = n * EARTH_MASS_KG;
        planet.radius = std::pow(n, 0.27) * EARTH_RADIUS_M;
      }
    }

    planet.orbit = drawn_orbit(rng, a, 0.35, 4, GRAVITATIONAL_CONSTANT * (star_mass_kg + planet.mass), frame);
    planet.parent = 0;
    if (a < lock_distance) {
      planet.rotation_period = planet.orbit->period;
    } else {
      double z = rng.next_f64();
      double hours = is_giant(planet.kind) ? 8 + 10 * z : 8 + 72 * z;
      planet.rotation_period = hours * 3600 * (rng.next_f64() < 0.1 ? -1 : 1);
    }

    planet.appearance = is_giant(planet.kind)
                            ? giant_planet_appearance(rng, planet.kind, T)
                            : procedural_body_appearance(rng, planet.kind, planet.radius, planet.mass / EARTH_MASS_KG);
    if (is_giant(planet.kind)) {
      double chance = planet.kind == BodyKind::GasGiant ? 0.35 : 0.3;
      if (rng.next_f64() < chance) {
        RingParams ring;
        // The inner edge stays below 1.6 radii and the outer edge starts at 1.8, so the two cannot
        // cross.
        ring.inner_radius = planet.radius * (1.2 + 0.4 * rng.next_f64());
        ring.outer_radius = planet.radius * (1.8 + 0.8 * rng.next_f64());
        ring.opacity = static_cast<float>(0.2 + 0.7 * rng.next_f64());
        // Drawn in separate statements because C++ leaves the order of evaluating call arguments
        // open, and the stream order has to be fixed.
        double h = 0.05 + 0.07 * rng.next_f64();
        double s = 0.05 + 0.3 * rng.next_f64();
        double v = 0.6 + 0.3 * rng.next_f64();
        ring.color = hsv(h, s, v);
        planet.appearance.ring = ring;
      }
    }

    planet.spin_axis = random_orbit_plane(rng, pole, 30);
    planet.rotation_phase = TWO_PI * rng.next_f64();
    planet.temperature = T;
    planet.name = fmt::format("{} {}", system.name, PLANET_LETTERS[std::min<uint64_t>(i, 10)]);
    bodies.push_back(std::move(planet));

    add_moons(rng, bodies, bodies.size() - 1, star_mass_kg);
    a *= 1.4 + 0.7 * rng.next_f64();
  }
  return system;
}

}  // namespace kc
