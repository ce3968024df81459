#pragma once
// The real Solar System: the Sun, nine planets and nineteen major moons with
// their J2000 orbits and published rotation models.

#include <array>
#include <string_view>

#include "sim/system.h"

namespace kc {

struct PlanetRow {
  std::string_view name;
  double a_au, eccentricity, inclination_deg;
  double mean_longitude_deg, perihelion_longitude_deg, node_deg;
  // The element set's own mean-longitude rate fixes the period; a Kepler-law
  // period with this program's solar GM would drift from it by about half a
  // degree per century.
  double mean_longitude_rate_deg_per_century;
  double radius_km, mass_kg;
  double pole_ra_deg, pole_dec_deg, w0_deg, rate_deg_per_day;
  BodyKind kind;
};

struct MoonRow {
  std::string_view name, parent;
  double a_km, eccentricity, arg_periapsis_deg, mean_anomaly_deg, inclination_deg, node_deg;
  double period_days, radius_km, mass_kg;
  BodyKind kind;
};

extern const std::array<PlanetRow, 9> SOLAR_PLANETS;
extern const std::array<MoonRow, 19> SOLAR_MOONS;

// The Sun as body 0 (from its record), then the planets, then the moons.
PlanetarySystem solar_system(const StarRecord& sun);

}  // namespace kc
