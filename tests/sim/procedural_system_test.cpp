/*
 * Builds star systems from hand-made star records and checks the bodies that come out, either
 * field by field or by turning a whole system into text and comparing it. The universe seed is
 * global and changes what a procedural star yields, so the fixture sets it back to 0 after each of
 * its tests. The tests outside the fixture call the appearance, colour and orbit helpers directly,
 * with a generator seeded on the spot, so their draws repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "sim/named_stars.h"
#include "sim/procedural_system.h"
#include "sim/units.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

// Everything the generator draws, at full precision.
std::string fingerprint(const StarSystem& s) {
  std::string out = s.name + "\n";
  for (const SystemBody& b : s.bodies) {
    // 17 significant digits tell any two doubles apart and 9 any two floats, so a change in the
    // last bit of a printed field shows. A body without a parent prints 99. The pinned hashes
    // below are taken over this text, so editing the format changes them too.
    out += fmt::format("{}|{}|{}|{:.17g}|{:.17g}|{:.17g}|{:.17g}|{}|{:.9g}|{:.9g}|{:.17g}", b.name,
                       static_cast<int>(b.kind), b.parent.value_or(99), b.mass, b.radius, b.rotation_period,
                       b.rotation_phase, b.appearance.ring.has_value(), b.appearance.seed, b.appearance.color0[0],
                       b.spin_axis.x);
    if (b.orbit) {
      const OrbitElements& o = *b.orbit;
      out += fmt::format("|{:.17g}|{:.17g}|{:.17g}|{:.17g}|{:.17g}|{:.17g}", o.semi_major_axis, o.eccentricity,
                         o.inclination, o.node, o.arg_periapsis, o.mean_anomaly_epoch);
    }
    out += "\n";
  }
  return out;
}

// The defaults describe a Sun-like star. The position is the same for each record, so two stars
// made with equal physical values differ in their id alone.
StarRecord procedural_star(uint16_t number, std::array<int32_t, 3> cell, StarClass cls = StarClass::MainSequence,
                           double mass = 1.0, double luminosity = 1.0, double radius = 1.0) {
  StarRecord r;
  r.id = ObjectId::procedural(number, cell);
  r.mass = mass;
  r.luminosity = luminosity;
  r.radius = radius;
  r.temperature = 5772;
  r.star_class = cls;
  r.position = {100, 20, 25000};
  return r;
}

class ProceduralSystem : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a changed seed cannot leak into the next one.
  void TearDown() override { set_universe_seed(0); }
};

TEST_F(ProceduralSystem, EqualSeedsGiveEqualSystems) {
  StarRecord star = procedural_star(3, {10, -2, 7});
  std::string a = fingerprint(build_star_system(star));
  EXPECT_EQ(fingerprint(build_star_system(star)), a);
  set_universe_seed(77);
  std::string other_universe = fingerprint(build_star_system(star));
  EXPECT_NE(other_universe, a);
  EXPECT_EQ(fingerprint(build_star_system(star)), other_universe);
  // Still under seed 77, so the star's number is the only input that differs.
  EXPECT_NE(fingerprint(build_star_system(procedural_star(4, {10, -2, 7}))), other_universe);
}

TEST_F(ProceduralSystem, OtherNamedStarsKeepTheirSystemInEveryUniverse) {
  StarRecord sirius = named_star_record(7);
  StarSystem s = build_star_system(sirius);
  EXPECT_EQ(s.name, "Sirius A");
  EXPECT_EQ(s.bodies[0].name, "Sirius A");
  ASSERT_GE(s.bodies.size(), 2u);
  EXPECT_EQ(s.bodies[1].name, "Sirius A b");
  set_universe_seed(123);
  // s was built before the seed changed, so this compares two universes.
  EXPECT_EQ(fingerprint(build_star_system(sirius)), fingerprint(s));
}

// Pins the order of the draws: an extra or missing draw anywhere changes these.
// Star 0 has rocky worlds with moons; star 88 also ringed gas and ice giants and
// a terra world.
TEST_F(ProceduralSystem, DrawOrderIsPinned) {
  struct Case {
    uint16_t number;
    uint64_t hash;
  };
  for (Case c : {Case{0, 17199416804725982450ull}, Case{88, 8043654913092553391ull}}) {
    StarSystem s = build_star_system(procedural_star(c.number, {1, 2, 3}));
    uint64_t h = 0;
    // Each byte is mixed into the running state, so the order of the text counts as well as its
    // content. The cast keeps a char above 127 from being sign-extended where char is signed.
    for (char ch : fingerprint(s)) h = mix64(h ^ static_cast<uint8_t>(ch));
    EXPECT_EQ(h, c.hash) << fingerprint(s);
  }
}

TEST_F(ProceduralSystem, BlackHoleIsAlone) {
  // 4.2e-5 solar radii is about 29 km, close to the Schwarzschild radius of ten solar masses.
  StarRecord bh = procedural_star(1, {0, 0, 0}, StarClass::BlackHole, 10, 0.5, 4.2e-5);
  StarSystem s = build_star_system(bh);
  ASSERT_EQ(s.bodies.size(), 1u);
  const SystemBody& b = s.bodies[0];
  EXPECT_EQ(b.kind, BodyKind::BlackHole);
  EXPECT_EQ(b.rotation_period, 0);
  ASSERT_TRUE(b.appearance.ring);
  EXPECT_DOUBLE_EQ(b.appearance.ring->inner_radius, 3 * b.radius);
  EXPECT_DOUBLE_EQ(b.appearance.ring->outer_radius, 14 * b.radius);
  EXPECT_EQ(s.name.substr(0, 4), "KCX ");
}

TEST_F(ProceduralSystem, StarBody) {
  StarRecord star = procedural_star(2, {5, 5, 5}, StarClass::MainSequence, 2.0, 16.0, 4.0);
  star.colour = {1.0f, 0.8f, 0.6f};
  SystemBody b = build_star_system(star).bodies[0];
  EXPECT_EQ(b.kind, BodyKind::Star);
  EXPECT_DOUBLE_EQ(b.radius, 4 * SOLAR_RADIUS_M);
  EXPECT_DOUBLE_EQ(b.luminosity, 16 * SOLAR_LUMINOSITY_W);
  // 2194560 s is 25.4 days, so this star turns once in 50.8 days.
  EXPECT_DOUBLE_EQ(b.rotation_period, 2 * 2194560.0);
  EXPECT_EQ(b.appearance.color2, star.colour);
  EXPECT_FALSE(b.appearance.ring);
  EXPECT_NEAR(length(b.spin_axis), 1, 1e-12);
}

TEST_F(ProceduralSystem, PlanetsAndMoonsFollowTheRules) {
  size_t planets = 0, moons = 0, hot_first_giants = 0, samples = 0;
  for (uint16_t n = 0; n < 400; ++n) {
    StarSystem s = build_star_system(procedural_star(n, {-3, 8, 1}));
    ASSERT_GE(s.bodies.size(), 2u) << "a Sun-like main-sequence star always has a planet";
    const double star_mass = s.bodies[0].mass;
    // Inside the frost line only a hot giant is a giant: 12 % of first planets within 0.1 AU.
    if (s.bodies[1].orbit->semi_major_axis < 0.1 * ASTRONOMICAL_UNIT_M) {
      // Only systems whose first planet is this close count towards the share taken at the end.
      ++samples;
      hot_first_giants += s.bodies[1].kind == BodyKind::GasGiant;
    } else {
      EXPECT_NE(s.bodies[1].kind, BodyKind::GasGiant);
    }
    for (size_t i = 1; i < s.bodies.size(); ++i) {
      const SystemBody& b = s.bodies[i];
      ASSERT_TRUE(b.parent && b.orbit);
      // A parent comes before its children, so one forward pass over the bodies can place each of
      // them. It also keeps the lookup of the planet below in range.
      ASSERT_LT(*b.parent, i);
      if (*b.parent == 0) {
        ++planets;
        EXPECT_LE(b.orbit->eccentricity, 0.35);
        continue;
      }
      ++moons;
      const SystemBody& planet = s.bodies[*b.parent];
      // 0.45 of the Hill radius at the planet's closest approach to its star. For Earth and the
      // Sun: 0.9833 * 1.496e11 m * 0.01 is 1.47e9 m, and 0.45 of that about 662000 km.
      double hill = 0.45 * (1 - planet.orbit->eccentricity) * planet.orbit->semi_major_axis *
                    std::cbrt(planet.mass / (3 * star_mass));
      EXPECT_LE(b.orbit->semi_major_axis, hill);
      EXPECT_GE(b.orbit->semi_major_axis, 3 * planet.radius);
      EXPECT_EQ(b.name.substr(0, planet.name.size() + 1), planet.name + " ");
      EXPECT_TRUE(b.kind == BodyKind::Ice || b.kind == BodyKind::Barren || b.kind == BodyKind::Desert);
    }
  }
  EXPECT_GT(samples, 300u);
  EXPECT_GT(planets, 400u * 3);
  EXPECT_GT(moons, 0u);
  double share = static_cast<double>(hot_first_giants) / static_cast<double>(samples);
  // With 300 to 400 samples the standard error is nearly 0.02, hence the wide margin. Ids and seed
  // are fixed, so the share changes only when the generator does.
  EXPECT_NEAR(share, 0.12, 0.045);
}

TEST_F(ProceduralSystem, GiantsMayHaveNoPlanets) {
  size_t empty = 0;
  for (uint16_t n = 0; n < 100; ++n) {
    StarSystem s = build_star_system(procedural_star(n, {0, 1, 0}, StarClass::Giant, 1.5, 100, 12));
    // One star, six planets and eight moons for each planet make 55 bodies.
    EXPECT_LE(s.bodies.size(), 7u + 6 * 8);
    empty += s.bodies.size() == 1;
  }
  EXPECT_GT(empty, 0u);
}

TEST(ProceduralAppearance, ReliefIsCapped) {
  SplitMix64 rng{5};
  for (uint8_t k = 1; k <= 7; ++k) {
    for (int i = 0; i < 50; ++i) {
      BodyAppearance a = procedural_body_appearance(rng, static_cast<BodyKind>(k), 5e7, 3.0);
      // The fifth kind has half the height limit of the others.
      EXPECT_LE(a.relief, k == 5 ? 12500 : 25000);
      EXPECT_GE(a.seed, 0.0f);
      EXPECT_LT(a.seed, 100.0f);
    }
  }
  BodyAppearance small = procedural_body_appearance(rng, BodyKind::Barren, 1e6, 0.01);
  // Here the relief stays far below the cap: 1e6 * 0.0014 is 1400 m, scaled by a factor from 0.6
  // to 1.6, so 840 to 2240 m.
  EXPECT_LT(small.relief, 1.6 * 1e6 * 0.0014 + 1e-9);
  EXPECT_GE(small.relief, 0.6 * 1e6 * 0.0014);
}

TEST(ProceduralAppearance, AtmospheresByKind) {
  SplitMix64 rng{11};
  EXPECT_FALSE(procedural_body_appearance(rng, BodyKind::Desert, 3e6, 0.1).atmosphere);
  EXPECT_TRUE(procedural_body_appearance(rng, BodyKind::Desert, 5e6, 0.5).atmosphere);
  // The same size and mass arguments gave the desert world air, so the kind decides here.
  EXPECT_FALSE(procedural_body_appearance(rng, BodyKind::Ice, 5e6, 0.5).atmosphere);
  BodyAppearance ocean = procedural_body_appearance(rng, BodyKind::Ocean, 6e6, 1);
  EXPECT_GE(ocean.sea_level, 0.85f);
  EXPECT_EQ(ocean.city_lights, 0.0f);
  BodyAppearance giant = giant_planet_appearance(rng, BodyKind::GasGiant, 1500);
  ASSERT_TRUE(giant.atmosphere);
  // At eight scale heights an exponential atmosphere has thinned to e^-8, about 0.03 % of its
  // density at the bottom.
  EXPECT_DOUBLE_EQ(giant.atmosphere->top_height, 8 * giant.atmosphere->rayleigh_scale_height);
  EXPECT_EQ(giant.relief, 0);
}

TEST(Hsv, Sectors) {
  EXPECT_EQ(hsv(0, 1, 1), (Rgb{1, 0, 0}));
  EXPECT_EQ(hsv(1.0 / 3, 1, 1), (Rgb{0, 1, 0}));
  // Hue is counted in turns and wraps, so -1/3 is the same as 2/3, blue.
  EXPECT_EQ(hsv(-1.0 / 3, 1, 1), (Rgb{0, 0, 1}));
  EXPECT_EQ(hsv(0.25, 0, 0.5), (Rgb{0.5f, 0.5f, 0.5f}));
  Rgb c = hsv(0.5, 0.5, 0.8);
  // The weakest channel is value * (1 - saturation): 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(c[0], 0.4f);
  EXPECT_FLOAT_EQ(c[1], 0.8f);
  EXPECT_FLOAT_EQ(c[2], 0.8f);
}

TEST(RandomOrbitPlane, StaysWithinTiltMostly) {
  SplitMix64 rng{17};
  Vec3 pole = normalize_or_zero(Vec3{0.2, 0.9, -0.3});
  int far = 0;
  for (int i = 0; i < 2000; ++i) {
    Vec3 v = random_orbit_plane(rng, pole, 10);
    ASSERT_NEAR(length(v), 1, 1e-12);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN. A
    // NaN would fail the comparison below and pass unnoticed as a small tilt.
    double tilt = std::acos(std::clamp(dot(v, pole), -1.0, 1.0)) / DEG_TO_RAD;
    if (tilt > 10 + 1e-9) {
      ++far;
      // Nothing may fall between 10 and 60 degrees: a plane is either near the pole's or strongly
      // tilted.
      EXPECT_GE(tilt, 60 - 1e-9);
      EXPECT_LE(tilt, 110 + 1e-9);
    }
  }
  EXPECT_NEAR(far / 2000.0, 0.06, 0.02);
}

}  // namespace
}  // namespace kc
