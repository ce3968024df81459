/*
 * Evaluates the galaxy's star density and the quantities derived from it. A point is split into a
 * column part, which depends on x and z, and a finishing step in y; the single-point functions go
 * through the same two steps, so both routes agree exactly. The sky radiance marches through this
 * density, the sampling radius inverts it at the camera, and the bright-star mix is a separate
 * estimate made by repeated draws.
 */
#include "sim/galaxy.h"

#include <algorithm>
#include <cmath>

#include "sim/splitmix.h"
#include "sim/star_physics.h"

namespace kc {
namespace {

double smoothstep(double t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

// Logarithmic spirals of 13 degree pitch: a strong pair of arms and a weaker
// pair offset by 1.9 rad.
double arm_term(double r, double theta) {
  // The factor 2 repeats the pattern every half turn, which gives a pair of arms. Holding r at
  // 1500 or more keeps the logarithm finite at the centre and stops the arms winding ever tighter
  // there.
  double phi = 2 * (std::log((r > 1500 ? r : 1500) / 4000) * -4.3314758742841555 + theta + 0.9);
  double a = std::cos(phi) * 0.5 + 0.5;
  double b = std::cos(phi + 1.9) * 0.5 + 0.5;
  double a2 = a * a, b2 = b * b, b4 = b2 * b2;
  // The fifth and eighth powers narrow the crests, and 0.55 caps the weaker pair.
  double major = a2 * a2 * a;
  double minor = b4 * b4 * 0.55;
  return major > minor ? major : minor;
}

}  // namespace

double arm_strength(double x, double z) { return arm_term(std::sqrt(x * x + z * z), std::atan2(z, x)); }

GalaxyColumn galaxy_column(double x, double z) {
  GalaxyColumn c;
  c.r = std::sqrt(x * x + z * z);
  c.r2 = c.r * c.r;
  const double arm = arm_term(c.r, std::atan2(z, x));
  // Rises from 0 at 3500 ly to 1 at 9000 ly, so the arms fade out inside the bar region.
  const double inner = smoothstep((c.r - 3500) / 5500);
  c.arm = arm * inner;
  c.disk_weight = 1.7 * arm * inner + 0.2;
  // The negative divisor turns the ramp round: 1 up to 44000 ly, 0 from 55000 ly outward.
  c.outer = smoothstep((c.r - 55000) / -11000);
  c.radial_disk = std::exp(-c.r / 9000);
  c.scale_height = 1000 * (1 + c.r / 30000);

  // The bar lies at 0.47 rad in the plane.
  const double u = x * 0.891568288195329 + z * 0.4528862853790683;
  const double v = z * 0.891568288195329 - x * 0.4528862853790683;
  const double bu = u / 9000, bv = v / 2800;
  c.bar_plane = bu * bu + bv * bv;
  return c;
}

GalaxySample galaxy_sample_in_column(const GalaxyColumn& c, double y) {
  const double disk = c.radial_disk * std::exp(-std::fabs(y) / c.scale_height);
  const double by = y / 900;
  const double bar = std::exp(-(c.bar_plane + by * by));
  // Stretching y flattens the bulge toward the plane.
  const double yb = 1.7 * y;
  const double bulge = std::exp(-std::sqrt(c.r2 + yb * yb) / 2300);
  const double halo = std::exp(-std::sqrt(c.r2 + y * y) / 15000);

  // At the centre bar, bulge, disk and halo give (4 + 10 + 0.2 + 0.0005) * 0.1 = 1.42005.
  const double density = (4 * bar + 10 * bulge + c.disk_weight * disk * c.outer + 0.0005 * halo) * 0.1;
  // The floor also stands in for positions so far out that the model overflows.
  return {density > 1e-7 ? density : 1e-7, c.arm};
}

GalaxySample galaxy_sample_with_arm(double x, double y, double z) {
  return galaxy_sample_in_column(galaxy_column(x, z), y);
}

double galaxy_sample(double x, double y, double z) { return galaxy_sample_with_arm(x, y, z).density; }

double galaxy_sky_radiance(const Vec3& camera, double near_radius) {
  // 64 directions spread by the golden angle, 32 logarithmic steps to beyond
  // the galaxy's edge.
  constexpr int DIRECTIONS = 64, STEPS = 32;
  constexpr double FAR = 120000, GOLDEN_ANGLE = 2.399963229728653;
  // The logarithmic steps need a start above zero.
  const double t0 = std::max(near_radius, 1.0);
  double sum = 0;
  for (int i = 0; i < DIRECTIONS; ++i) {
    // Evenly spaced heights cut a sphere into bands of equal area, so a plain average over the
    // directions is unbiased.
    const double y = 1 - 2 * (i + 0.5) / DIRECTIONS, r = std::sqrt(1 - y * y), a = GOLDEN_ANGLE * i;
    const Vec3 dir{r * std::cos(a), y, r * std::sin(a)};
    // Each step stands for [t0 q^k, t0 q^(k+1)], sampled at its geometric middle.
    const double q = std::pow(FAR / t0, 1.0 / STEPS);
    double t_start = t0;
    for (int k = 0; k < STEPS; ++k) {
      const Vec3 p = camera + dir * (t_start * std::sqrt(q));
      const GalaxySample s = galaxy_sample_with_arm(p.x, p.y, p.z);
      // t_start * (q - 1) is the length of the step.
      sum += s.density * (1 + 1.2 * s.arm) * t_start * (q - 1);
      t_start *= q;
    }
  }
  return sum / DIRECTIONS;
}

double sampling_radius(const Vec3& camera, double budget) {
  constexpr double FOUR_THIRDS_PI = 4.1887902047863905;
  // Treats the camera's density as uniform and solves budget = density * volume for the radius. A
  // budget of 4000 at density 0.004 gives about 62 ly. The density floor rules out a division by
  // zero.
  double r = std::pow(budget / (galaxy_sample(camera.x, camera.y, camera.z) * FOUR_THIRDS_PI), 1.0 / 3.0);
  return std::clamp(r, 12.0, 320.0);
}

BrightStarMix build_bright_star_mix() {
  // Types 0 (O), 1 (B), 8 (giant) and 9 (supergiant) can be luminous.
  constexpr unsigned LUMINOUS_TYPES = 0x303;
  constexpr int SAMPLES = 4000;
  // The fixed seed gives the same mix on every call. The types share this generator, so changing
  // SAMPLES or the mask shifts the later draws.
  SplitMix64 rng{0x8988831F2F65EBDCull};
  BrightStarMix mix;
  for (unsigned type = 0; type < 10; ++type) {
    if (!(LUMINOUS_TYPES & (1u << type))) continue;
    auto kind = static_cast<PopulationType>(type);
    int count = 0;
    for (int n = 0; n < SAMPLES; ++n) {
      if (draw_star_parameters(rng, kind).luminosity >= 300) ++count;
    }
    // With 1000 of 4000 draws luminous and a share of 0.02, the weight is 0.005. An entry is added
    // even at weight 0.
    double weight = count * POPULATION_SHARES[type] / SAMPLES;
    mix.entries.push_back({kind, weight});
    mix.total_weight += weight;
  }
  return mix;
}

}  // namespace kc
