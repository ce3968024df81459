/*
 * Turns uniform draws into a star's physical values, and those into a class text and a point
 * brightness. Main-sequence types draw only a mass and derive the rest; white dwarfs and giants
 * draw radius and temperature and derive luminosity; supergiants draw luminosity and temperature
 * and derive radius. The only state a draw changes is the caller's generator.
 */
#include "sim/star_physics.h"

#include <cmath>

#include <fmt/format.h>

#include "sim/units.h"

namespace kc {
namespace {

// Logarithms of the ranges the draws span; computed once at start-up.
const double LN_M_LOW = std::log(0.08);
// exp(low + u * span) spreads a value evenly in its logarithm: u = 0.5 gives a mass of sqrt(0.08 *
// 0.45), about 0.19.
const double LN_M_SPAN = std::log(0.45 / 0.08);
const double LN_WD_T = std::log(4500.0);
const double LN_WD_T_SPAN = std::log(40000.0 / 4500.0);
const double LN_6 = std::log(6.0);
const double LN_20_OVER_6 = std::log(20.0 / 6.0);
const double LN_20 = std::log(20.0);
const double LN_4 = std::log(4.0);
const double LN_SG_T = std::log(3400.0);
const double LN_SG_T_SPAN = std::log(32000.0 / 3400.0);
const double LN_SG_L = std::log(10000.0);
const double LN_40 = std::log(40.0);
const double LN_5 = std::log(5.0);
const double LN_BH_L = std::log(0.02);

// Mass from a Salpeter-like power law: u = 0 gives the upper mass bound a^(-1/1.35).
double power_law_mass(double u, double a, double b) { return std::pow(a - u * b, -1.0 / 1.35); }

// Luminosity and radius of a main-sequence star from its mass; T from both.
StarParameters main_sequence(double m) {
  StarParameters p;
  p.mass = m;
  if (m < 0.43) {
    p.luminosity = 0.23 * std::pow(m, 2.3);
  } else if (m < 2) {
    p.luminosity = m * m * m * m;
  } else if (m < 55) {
    p.luminosity = 1.4 * std::pow(m, 3.5);
  } else {
    p.luminosity = 32000 * m;
  }
  p.radius = m < 1 ? std::pow(m, 0.8) : std::pow(m, 0.57);
  // The inverse of luminosity_of: mass 1 gives luminosity 1, radius 1 and so 5772 K.
  p.temperature = 5772 * std::pow(p.luminosity / (p.radius * p.radius), 0.25);
  p.star_class = StarClass::MainSequence;
  return p;
}

// Stefan-Boltzmann in solar units: L = R^2 (T / 5772)^4.
double luminosity_of(double radius, double temperature) {
  double t = temperature / 5772;
  return radius * radius * (t * t * t * t);
}

}  // namespace

// StarList redraws its records through here, so a change in the number or order of a type's draws
// gives different stars for the same generator state.
StarParameters draw_star_parameters(SplitMix64& rng, PopulationType kind) {
  switch (kind) {
    // u = 0 gives a^(-1/1.35) and u = 1 gives (a - b)^(-1/1.35): masses of about 16 to 60 here,
    // 2.1 to 16 for B and 1.4 to 2.1 for A. The main-sequence ranges thus join without gaps down
    // to 0.08.
    case PopulationType::O: return main_sequence(power_law_mass(rng.next_f64(), 0.023683071351724965, 0.01970661873316102));
    case PopulationType::B: return main_sequence(power_law_mass(rng.next_f64(), 0.3672856428071103, 0.3436025714553853));
    case PopulationType::A: return main_sequence(power_law_mass(rng.next_f64(), 0.6349319066644709, 0.26764626385736057));
    case PopulationType::F: return main_sequence(1.04 + 0.36 * rng.next_f64());
    case PopulationType::G: return main_sequence(0.8 + 0.24 * rng.next_f64());
    case PopulationType::K: return main_sequence(0.45 + 0.35 * rng.next_f64());
    case PopulationType::M: return main_sequence(std::exp(LN_M_LOW + rng.next_f64() * LN_M_SPAN));
    case PopulationType::WhiteDwarf: {
      StarParameters p;
      p.radius = 0.008 + 0.007 * rng.next_f64();
      p.temperature = std::exp(LN_WD_T + rng.next_f64() * LN_WD_T_SPAN);
      p.mass = 0.5 + 0.6 * rng.next_f64();
      p.luminosity = luminosity_of(p.radius, p.temperature);
      p.star_class = StarClass::WhiteDwarf;
      return p;
    }
    case PopulationType::Giant: {
      StarParameters p;
      double u1 = rng.next_f64();
      double u2 = rng.next_f64();
      // u1 only picks the range: 6 to 20, or 20 to 80 for one giant in ten. Both draws are taken
      // before the choice, so the count stays four.
      p.radius = u1 < 0.9 ? std::exp(LN_6 + u2 * LN_20_OVER_6) : std::exp(LN_20 + u2 * LN_4);
      p.temperature = 3400 + 1900 * rng.next_f64();
      p.mass = 0.9 + 3.1 * rng.next_f64();
      p.luminosity = luminosity_of(p.radius, p.temperature);
      p.star_class = StarClass::Giant;
      return p;
    }
    case PopulationType::BlackHole: {
      StarParameters p;
      // Masses run from 5 to 30; LN_6 is the span 30 / 5 here, not a radius bound.
      p.mass = std::exp(LN_5 + rng.next_f64() * LN_6);
      // Event horizon 2GM/c^2 in solar radii.
      p.radius = p.mass * 1.33486e-10 * SOLAR_MASS_KG / 89875517873681764.0 / SOLAR_RADIUS_M;
      p.luminosity = std::exp(LN_BH_L + rng.next_f64() * 9.433483923290392);
      p.temperature = 9000;
      p.star_class = StarClass::BlackHole;
      return p;
    }
    case PopulationType::Supergiant:
    default: {
      StarParameters p;
      p.temperature = std::exp(LN_SG_T + rng.next_f64() * LN_SG_T_SPAN);
      p.luminosity = std::exp(LN_SG_L + rng.next_f64() * LN_40);
      p.mass = 9 + 31 * rng.next_f64();
      double t = p.temperature / 5772;
      // luminosity_of solved for the radius: 10000 Lsun at 5772 K gives 100.
      p.radius = std::sqrt(p.luminosity / (t * t * t * t));
      p.star_class = StarClass::Supergiant;
      return p;
    }
  }
}

std::string spectral_class(StarClass star_class, double temperature) {
  if (star_class == StarClass::BlackHole) return "Black hole";
  struct Band {
    double min_t;
    char letter;
    double lo, hi;
  };
  static constexpr Band BANDS[] = {
      {30000, 'O', 30000, 50000}, {10000, 'B', 10000, 30000}, {7500, 'A', 7500, 10000},
      {6000, 'F', 6000, 7500},    {5200, 'G', 5200, 6000},    {3700, 'K', 3700, 5200},
  };
  Band band{0, 'M', 2000, 3700};
  // The bands run from hot to cool, so the first match is the hottest that fits; below 3700 K, and
  // for NaN, the M band stays.
  for (const Band& b : BANDS) {
    if (temperature >= b.min_t) {
      band = b;
      break;
    }
  }
  // Digits count from the hot edge: 5772 K is in G, and 228 / 800 * 10 = 2.85 gives 2. Above 50000
  // K the digit stays 0, below 2000 K it stays 9.
  double d = (band.hi - temperature) / (band.hi - band.lo) * 10;
  int digit = d > 0 ? (d < 9 ? static_cast<int>(d) : 9) : 0;  // NaN gives 0
  switch (star_class) {
    case StarClass::Giant: return fmt::format("{}{}III", band.letter, digit);
    case StarClass::Supergiant: return fmt::format("{}{}I", band.letter, digit);
    case StarClass::WhiteDwarf: return fmt::format("D{}", band.letter);
    default: return fmt::format("{}{}V", band.letter, digit);
  }
}

double point_brightness(double luminosity, double distance) {
  // 0.064 is the flux of 40 Lsun seen from 25 ly; 8 the magnitude limit.
  double flux = luminosity / (distance * distance);
  double excess = 8 + 2.5 * std::log10(flux / 0.064);
  // Not above the limit, and also a dark star at distance 0 (0 / 0).
  if (!(excess > 0)) return 0;
  // 2.5 and 0.4 cancel, so brightness follows flux to the power 0.6, and the - 1 makes it start
  // from 0 at the limit. 40 Lsun at 25 ly has excess 8 and gives about 4.9.
  return 0.06 * (std::pow(10.0, 0.4 * 0.6 * excess) - 1);
}

}  // namespace kc
