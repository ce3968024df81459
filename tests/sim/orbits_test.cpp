/*
 * Checks the chain from orbit elements to body positions and orientations. A frame built from a
 * pole and a reference direction carries the orbit, mean anomaly gives eccentric anomaly and then
 * a position relative to the parent, and body_positions adds these up along the chain of parents.
 * The Moon takes its place from a lunar series instead. Orientation is tested for its four cases:
 * steady spin, no spin, a rotation model given by pole and angle, and tidal locking.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/orbits.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr double TWO_PI = 2 * PI;

void expect_near(const Vec3& a, const Vec3& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The three angles are in radians and deliberately not zero, so that a rotation left out or
// applied in the wrong order cannot hide.
OrbitElements orbit(double a, double e, double period = 1000) {
  OrbitElements o;
  o.semi_major_axis = a;
  o.eccentricity = e;
  o.inclination = 0.4;
  o.node = 1.1;
  o.arg_periapsis = 2.3;
  o.period = period;
  o.frame = build_orbit_frame(ECLIPTIC_POLE, VERNAL_EQUINOX);
  return o;
}

TEST(OrbitFrame, OrthonormalWithPoleAsZ) {
  struct Case {
    Vec3 pole, reference;
  };
  // The second reference is parallel to the pole and takes the fallback axis.
  for (Case c : {Case{ECLIPTIC_POLE, VERNAL_EQUINOX}, Case{{0, 0, 3}, {0, 0, 1}}, Case{{0.9, 0.1, 0}, {2, 0, 0}}}) {
    Matrix3 m = build_orbit_frame(c.pole, c.reference);
    Vec3 x = m.column(0), y = m.column(1), z = m.column(2);
    expect_near(z, normalize_or_zero(c.pole), 1e-15);
    EXPECT_NEAR(length(x), 1, 1e-15);
    EXPECT_NEAR(dot(x, z), 0, 1e-15);
    // The y axis is z cross x, which makes the frame right-handed; the opposite order would mirror
    // each orbit.
    expect_near(cross(z, x), y, 1e-15);
  }
  Matrix3 m = build_orbit_frame({0, 0, 1}, {1, 1, 5});
  // The part of the reference along the pole is removed before it is normalised: {1, 1, 5} against
  // a z pole leaves {1, 1, 0}.
  expect_near(m.column(0), normalize_or_zero(Vec3{1, 1, 0}), 1e-15);
}

TEST(Kepler, CircularOrbitKeepsRadius) {
  OrbitElements o = orbit(7.5e10, 0);
  for (double M = -1; M < 7; M += 0.37) EXPECT_NEAR(length(kepler_position(o, M)), 7.5e10, 1e-4);
}

TEST(Kepler, HighEccentricitySolvesEquation) {
  for (double M = 0; M < TWO_PI; M += 0.05) {
    double E = eccentric_anomaly(M, 0.9);
    // Putting E back into Kepler's equation, E - e sin E = M, tests the solver without a second
    // solver. At e = 0.9 the curve is steep near periapsis, where an iteration has most trouble.
    EXPECT_NEAR(E - 0.9 * std::sin(E) - M, 0, 1e-12) << M;
  }
  // Periapsis at M = 0 and apoapsis at M = pi.
  OrbitElements o = orbit(1e9, 0.9);
  // The distances are a(1 - e) = 1e9 * 0.1 and a(1 + e) = 1e9 * 1.9.
  EXPECT_NEAR(length(kepler_position(o, 0)), 1e8, 1e-3);
  EXPECT_NEAR(length(kepler_position(o, PI)), 1.9e9, 1e-3);
}

TEST(Kepler, MeanAnomalyNeverNegative) {
  OrbitElements o = orbit(1e9, 0.1, 1000);
  o.mean_anomaly_epoch = 0;
  // The remainder of a negative time is negative and needs a full turn added, so a moment just
  // before the epoch ends up just below 2 pi.
  double M = mean_anomaly_at(o, -1e-12);
  EXPECT_GE(M, 0);
  EXPECT_NEAR(M, TWO_PI, 1e-12);
  // -250 s of a 1000 s period is a quarter turn back, hence three quarters forward; 2250 s is two
  // full turns and a quarter.
  EXPECT_NEAR(mean_anomaly_at(o, -250), 1.5 * PI, 1e-12);
  EXPECT_NEAR(mean_anomaly_at(o, 2250), 0.5 * PI, 1e-12);
}

TEST(LunarSeries, MoonAtJ2000) {
  EXPECT_NEAR(length(lunar_position(0)), 402428e3, 100e3);
  // Over a month the distance swings between perigee and apogee.
  double lo = 1e12, hi = 0;
  for (double day = 0; day < 30; day += 0.25) {
    double r = length(lunar_position(day * SECONDS_PER_DAY));
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_GT(lo, 356000e3);
  EXPECT_LT(hi, 407000e3);
  EXPECT_GT(hi - lo, 20000e3);
}

TEST(LunarSeries, MoonBodyIgnoresItsOrbitElements) {
  SystemBody moon;
  moon.parent = 3;
  moon.lunar_series = true;
  moon.orbit = orbit(384400e3, 0.0554);
  Vec3 a = body_relative_position(moon, 1e6);
  moon.orbit->semi_major_axis = 1;
  // Shrinking the semi-major axis to 1 m must change nothing, since lunar_series takes precedence
  // over the elements.
  EXPECT_EQ(body_relative_position(moon, 1e6), a);
  EXPECT_EQ(a, lunar_position(1e6));
}

TEST(BodyPositions, ChildrenFollowTheirParents) {
  std::vector<SystemBody> bodies(3);
  bodies[1].parent = 0;
  bodies[1].orbit = orbit(1.5e11, 0.02, 3e7);
  bodies[2].parent = 1;
  bodies[2].orbit = orbit(4e8, 0.05, 2e6);
  bodies[0].orbit = orbit(1, 0);  // no parent: stays at the origin anyway
  for (double t : {0.0, 1e5, -3e7}) {
    std::vector<Vec3> p = body_positions(bodies, t);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], Vec3{});
    // The third body orbits the second, not the root, so its offset must be added to a parent
    // position that is already complete.
    expect_near(p[2], p[1] + body_relative_position(bodies[2], t), 1e-3);
  }
}

TEST(BodyOrientation, BasisIsOrthonormal) {
  SystemBody b;
  b.spin_axis = normalize_or_zero(Vec3{0.3, 0.9, -0.1});
  b.rotation_period = 36000;
  b.rotation_phase = 0.7;
  BodyBasis basis = body_orientation(b, 12345);
  EXPECT_NEAR(length(basis.prime), 1, 1e-12);
  EXPECT_NEAR(dot(basis.prime, basis.pole), 0, 1e-12);
  // The order is prime cross pole; swapping the two would reverse the third axis and mirror the
  // surface.
  expect_near(basis.third, cross(basis.prime, basis.pole), 1e-15);
  // Half a rotation later prime points the other way.
  expect_near(body_orientation(b, 12345 + 18000).prime, -basis.prime, 1e-9);
}

TEST(BodyOrientation, NoSpinKeepsPhase) {
  SystemBody b;
  b.rotation_phase = 1.2;
  Vec3 prime = body_orientation(b, 0).prime;
  // The rotation period is left at its default, which has to mean no spin: the phase alone sets
  // the angle, exactly equal at every time.
  for (double t : {1e3, 1e9, -5e8}) EXPECT_EQ(body_orientation(b, t).prime, prime);
}

TEST(BodyOrientation, PoleRotationFollowsTheRotationAngle) {
  SystemBody earth;
  earth.rotation = PoleRotation{0, 90, 190.147, 360.9856235};
  earth.spin_axis = equatorial_to_galactic({0, 0, 1});
  BodyBasis at0 = body_orientation(earth, 0);
  // W = 190.147 degrees from the node at RA 90 degrees.
  Vec3 node = equatorial_to_galactic({0, 1, 0});
  EXPECT_NEAR(dot(at0.prime, node), std::cos(190.147 * DEG_TO_RAD), 1e-9);
  // One sidereal day later it is back.
  double sidereal_day = 360.0 / 360.9856235 * SECONDS_PER_DAY;
  // At 360.9856235 degrees a day a full turn takes about 86164 s, slightly less than a calendar
  // day.
  expect_near(body_orientation(earth, sidereal_day).prime, at0.prime, 1e-9);
}

TEST(BodyOrientation, TidallyLockedMoonFacesItsParent) {
  SystemBody moon;
  moon.parent = 0;
  moon.tidally_locked = true;
  moon.orbit = orbit(4e8, 0.2, 2e6);
  moon.spin_axis = moon.orbit->frame.column(2);
  moon.rotation_period = 2e6;
  for (double t : {0.0, 3e5, 7.7e5, 1.9e6}) {
    Vec3 to_parent = -body_relative_position(moon, t);
    // The orbit is inclined by 0.4 to the frame whose pole serves as spin axis, so the parent
    // leaves the equator plane. Prime stays in that plane, so only the part of the direction
    // within it is compared.
    Vec3 in_equator = normalize_or_zero(to_parent - moon.spin_axis * dot(to_parent, moon.spin_axis));
    // At eccentricity 0.2 an even spin would swing ahead of and behind the parent, so this holds
    // only if prime is taken from the actual position.
    EXPECT_NEAR(dot(body_orientation(moon, t).prime, in_equator), 1, 1e-12) << t;
  }
}

}  // namespace
}  // namespace kc
