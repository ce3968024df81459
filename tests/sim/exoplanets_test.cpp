/*
 * Checks how a star with listed exoplanets becomes a star system. The fixture puts a small
 * catalogue into the global slot, and the tests pass a host record to build_star_system and
 * inspect the bodies that come back, with the star at index 0 and its usable planets after it in
 * list order. Stars without listed planets must fall back to a procedural system, recognised here
 * by empty notes. The slot is shared by the whole process, so it is cleared after each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "data/exoplanet_catalogue.h"
#include "sim/exoplanets.h"
#include "sim/orbits.h"
#include "sim/splitmix.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr double EARTH_RADIUS_M = 6371000.0;
constexpr double EARTH_MASS_KG = 5.9722e24;

StarRecord host(uint32_t index) {
  StarRecord r;
  r.id = ObjectId::catalogue(index);
  r.mass = 0.9;
  r.radius = 0.95;
  r.luminosity = 0.8;
  r.temperature = 5500;
  // The offset from the Sun is 55 ly long, which gives the transit test a definite line of sight.
  r.position = SUN_POSITION_LY + Vec3{30, -10, 45};
  return r;
}

ExoPlanet planet(std::optional<double> a, std::optional<double> m) {
  ExoPlanet p;
  p.a = a;
  p.m = m;
  return p;
}

class Exoplanets : public ::testing::Test {
 protected:
  void SetUp() override {
    auto catalogue = std::make_shared<ExoplanetCatalogue>();
    ExoSystem five;
    five.host_radius = 1.2;
    // The distance is in astronomical units and the mass in Jupiter masses; the size test expects
    // 317.83 Earth masses from this 1.0.
    ExoPlanet b = planet(1.0, 1.0);
    b.y = 1995;
    b.method = "Radial Velocity";
    ExoPlanet c = planet(0.05, 1.0);
    c.t = 1500;
    ExoPlanet lost;  // neither a nor p: no body
    ExoPlanet e = planet(2.0, std::nullopt);
    e.r = 0.1;
    e.e = 0.99;
    ExoPlanet timed;
    // This planet brings its own name, which is used as it stands; the unnamed ones get a letter
    // from their place in the list, starting at b.
    timed.name = "Kepler-T b";
    timed.p = 10;
    // The transit time is a Julian date, while the simulation counts seconds from J2000, which is
    // 2451545.
    timed.tt = 2451600.25;
    timed.i = 90;
    timed.e = -0.2;
    timed.r = 0.2;
    timed.method = "Transit";
    five.planets = {b, c, lost, e, timed};
    (*catalogue)[5] = five;
    (*catalogue)[6] = ExoSystem{};  // listed, but without planets
    exoplanet_slot().set(catalogue);
  }
  void TearDown() override { exoplanet_slot().set(nullptr); }
};

TEST_F(Exoplanets, HostWithPlanetsGetsItsKnownSystem) {
  StarSystem s = build_star_system(host(5));
  ASSERT_EQ(s.bodies.size(), 5u);  // the star and four usable planets
  EXPECT_EQ(s.name, "Star 5");
  EXPECT_EQ(s.bodies[0].name, "Star 5");
  EXPECT_DOUBLE_EQ(s.bodies[0].radius, 1.2 * SOLAR_RADIUS_M);  // the catalogue's host radius wins
  EXPECT_EQ(s.bodies[1].name, "Star 5 b");
  EXPECT_EQ(s.bodies[2].name, "Star 5 c");
  EXPECT_EQ(s.bodies[3].name, "Star 5 e");  // the skipped planet keeps its letter
  EXPECT_EQ(s.bodies[4].name, "Kepler-T b");
  for (size_t i = 1; i < s.bodies.size(); ++i) {
    EXPECT_EQ(s.bodies[i].parent, 0u);
    EXPECT_NE(s.bodies[i].kind, BodyKind::Terra);
  }
}

TEST_F(Exoplanets, SizesKindsAndEccentricity) {
  StarSystem s = build_star_system(host(5));
  const SystemBody& b = s.bodies[1];
  EXPECT_EQ(b.kind, BodyKind::GasGiant);
  EXPECT_NEAR(b.mass / EARTH_MASS_KG, 317.83, 0.01);
  EXPECT_NEAR(b.radius / EARTH_RADIUS_M, 11.2, 1e-12);
  // 13.44 is 11.2 * 1.2: planet c has the same mass as b, but its listed 1500 K swells the radius
  // by a fifth.
  EXPECT_NEAR(s.bodies[2].radius / EARTH_RADIUS_M, 13.44, 1e-12);  // inflated by its heat
  EXPECT_EQ(s.bodies[2].temperature, 1500);
  const SystemBody& e = s.bodies[3];
  double re = 0.1 * 6.9911e7 / EARTH_RADIUS_M;
  EXPECT_NEAR(e.radius / EARTH_RADIUS_M, re, 1e-12);
  // With only a radius listed, the mass comes from the power law run backwards: the exponent is 1
  // / 0.279, so about 1.097 Earth radii give about 1.4 Earth masses.
  EXPECT_NEAR(e.mass / EARTH_MASS_KG, std::pow(re, 3.584229390681003), 1e-9);
  // Eccentricity is clamped at both ends: 0.99 comes down to 0.95 here, and the -0.2 of the timed
  // planet goes up to 0.
  EXPECT_EQ(e.orbit->eccentricity, 0.95);
  EXPECT_EQ(s.bodies[4].orbit->eccentricity, 0.0);
  // The temperature follows the host's light when the catalogue gives none.
  EXPECT_NEAR(b.temperature, 278.6 * std::pow(0.8, 0.25), 1e-9);
  EXPECT_NEAR(b.orbit->semi_major_axis, ASTRONOMICAL_UNIT_M, 1e-3);
}

TEST_F(Exoplanets, Notes) {
  StarSystem s = build_star_system(host(5));
  EXPECT_EQ(s.bodies[1].note,
            "Real exoplanet, discovered 1995 (Radial Velocity) - mass is a minimum; surface imagined");
  // Planet e lists no year, method or mass, so the brackets and the remark on the mass both drop
  // out.
  EXPECT_EQ(s.bodies[3].note, "Real exoplanet; surface imagined");
  EXPECT_EQ(s.bodies[4].note, "Real exoplanet (Transit); surface imagined");
}

TEST_F(Exoplanets, TimedTransitOrbitFacesTheSun) {
  StarRecord star = host(5);
  StarSystem s = build_star_system(star);
  const SystemBody& timed = s.bodies[4];
  Vec3 n = normalize_or_zero(star.position - SUN_POSITION_LY);
  // Edge-on from the Sun: the orbit's pole is perpendicular to the line of sight.
  EXPECT_NEAR(dot(timed.orbit->frame.column(2), n), 0, 1e-12);
  // At the epoch it stands at periapsis on the star's side facing the Sun.
  double t = (2451600.25 - 2451545) * SECONDS_PER_DAY;
  Vec3 r = body_relative_position(timed, t);
  // The epoch is 55.25 days after J2000. The vector n runs from the Sun to the star, so a planet
  // in transit lies along -n as seen from its star.
  EXPECT_NEAR(dot(normalize_or_zero(r), -n), 1, 1e-9);
  EXPECT_NEAR(timed.orbit->period, 10 * SECONDS_PER_DAY, 1e-9);
  // From its period alone the planet's orbit follows Kepler's third law.
  double gm = 0.9 * SOLAR_MASS_KG * GRAVITATIONAL_CONSTANT;
  // With a period of 864000 s and 0.9 solar masses this is about 1.31e10 m, or 0.088 AU.
  EXPECT_NEAR(timed.orbit->semi_major_axis, std::cbrt(std::pow(10 * SECONDS_PER_DAY / (2 * PI), 2) * gm), 1);
  EXPECT_TRUE(timed.tidally_locked);  // well inside the lock distance
}

TEST_F(Exoplanets, SameCatalogueSameSystem) {
  StarSystem a = build_star_system(host(5)), b = build_star_system(host(5));
  ASSERT_EQ(a.bodies.size(), b.bodies.size());
  for (size_t i = 0; i < a.bodies.size(); ++i) {
    EXPECT_EQ(a.bodies[i].rotation_phase, b.bodies[i].rotation_phase);
    EXPECT_EQ(a.bodies[i].spin_axis, b.bodies[i].spin_axis);
    EXPECT_EQ(a.bodies[i].appearance.seed, b.bodies[i].appearance.seed);
  }
}

// Pins the order of the draws of the system stream.
TEST_F(Exoplanets, DrawOrderIsPinned) {
  StarSystem s = build_star_system(host(5));
  std::string drawn;
  for (const SystemBody& b : s.bodies) {
    // 17 significant digits identify a double and 9 a float without loss, so a change in the last
    // bit of a drawn value also changes the text.
    drawn += fmt::format("{:.17g} {:.17g} {:.17g} {:.9g} {:.9g}", b.rotation_phase, b.rotation_period, b.spin_axis.x,
                         b.appearance.seed, b.appearance.color1[1]);
    if (b.orbit) drawn += fmt::format(" {:.17g} {:.17g}", b.orbit->arg_periapsis, b.orbit->mean_anomaly_epoch);
    drawn += "\n";
  }
  uint64_t h = 0;
  // Each byte is mixed into the running hash, so the order of the values counts as well as the
  // values. On a mismatch the whole text is printed for comparison.
  for (char c : drawn) h = mix64(h ^ static_cast<uint8_t>(c));
  EXPECT_EQ(h, 14140672724018047000ull) << drawn;
}

TEST_F(Exoplanets, OtherCatalogueStarsAreProcedural) {
  // Star 6 is listed with an empty planet list and star 7 is not listed; both must take the
  // procedural path.
  for (uint32_t index : {6u, 7u}) {
    StarSystem s = build_star_system(host(index));
    for (const SystemBody& b : s.bodies) EXPECT_TRUE(b.note.empty()) << index;
  }
  exoplanet_slot().set(nullptr);
  StarSystem s = build_star_system(host(5));
  for (const SystemBody& b : s.bodies) EXPECT_TRUE(b.note.empty());
}

TEST_F(Exoplanets, Count) {
  // The count is of listed planets, so it includes the one without an orbit: 5 here, although the
  // system has only 4 planet bodies.
  EXPECT_EQ(exoplanet_count(5), 5u);
  EXPECT_EQ(exoplanet_count(6), 0u);
  EXPECT_EQ(exoplanet_count(99), 0u);
  exoplanet_slot().set(nullptr);
  EXPECT_EQ(exoplanet_count(5), 0u);
}

}  // namespace
}  // namespace kc
