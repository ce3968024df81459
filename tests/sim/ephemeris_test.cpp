// The Solar System against an independent planetary and lunar theory (ERFA):
// heliocentric directions of the planets and the Moon's geocentric place.

#include <gtest/gtest.h>
#include <erfa.h>

#include <cmath>

#include "sim/named_stars.h"
#include "sim/orbits.h"
#include "sim/system.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr double J2000_JD = 2451545.0;

Vec3 galactic_from_equatorial_au(const double p[3]) {
  return equatorial_to_galactic({p[0], p[1], p[2]}) * ASTRONOMICAL_UNIT_M;
}

double angle_deg(const Vec3& a, const Vec3& b) {
  return std::atan2(length(cross(a, b)), dot(a, b)) / DEG_TO_RAD;
}

// Seconds since J2000 at the start of a year, near enough for a comparison
// made at the same instant on both sides.
double year_start(int year) { return (year - 2000) * 365.25 * SECONDS_PER_DAY; }

TEST(Ephemeris, PlanetsFollowThePublishedTheoryFrom1950To2050) {
  StarSystem s = build_star_system(named_star_record(0));
  for (int year = 1950; year <= 2050; year += 10) {
    double t = year_start(year);
    std::vector<Vec3> at = body_positions(s.bodies, t);
    for (int planet = 1; planet <= 8; ++planet) {  // Mercury to Neptune; the theory has no Pluto
      double pv[2][3];
      if (planet == 3) {
        double pvh[2][3], pvb[2][3];
        ASSERT_EQ(eraEpv00(J2000_JD, t / SECONDS_PER_DAY, pvh, pvb), 0);
        std::copy(&pvh[0][0], &pvh[0][0] + 6, &pv[0][0]);
      } else {
        ASSERT_EQ(eraPlan94(J2000_JD, t / SECONDS_PER_DAY, planet, pv), 0);
      }
      Vec3 reference = galactic_from_equatorial_au(pv[0]);
      Vec3 model = at[size_t(planet)] - at[0];
      EXPECT_LT(angle_deg(model, reference), 0.25) << s.bodies[size_t(planet)].name << " in " << year;
    }
  }
}

TEST(Ephemeris, MoonFollowsThePublishedTheory) {
  StarSystem s = build_star_system(named_star_record(0));
  size_t moon = 10, earth = 3;
  ASSERT_EQ(s.bodies[moon].name, "Moon");
  for (int year = 1950; year <= 2050; year += 5) {
    for (double day : {0.0, 7.3, 14.9, 22.1}) {
      double t = year_start(year) + day * SECONDS_PER_DAY;
      std::vector<Vec3> at = body_positions(s.bodies, t);
      double pv[2][3];
      eraMoon98(J2000_JD, t / SECONDS_PER_DAY, pv);
      Vec3 reference = galactic_from_equatorial_au(pv[0]);
      Vec3 model = at[moon] - at[earth];
      EXPECT_LT(angle_deg(model, reference), 0.05) << year << " day " << day;
      EXPECT_LT(std::abs(length(model) - length(reference)), 60e3) << year << " day " << day;
    }
  }
}

}  // namespace
}  // namespace kc
