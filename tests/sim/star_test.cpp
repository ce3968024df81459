/*
 * Checks the star data and formulas beneath the lists and batches: the named-star table,
 * black-body and tabulated colours, spectral class text, the random draw of star parameters and
 * point brightness. Where a second route to a value exists the tests take it, placing Sirius from
 * two coordinate systems and comparing tabulated colours with directly computed ones. The draw
 * tests use fixed seeds and also follow the generator's state, because the number of draws a star
 * takes decides what the next star from that generator gets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/named_stars.h"
#include "sim/splitmix.h"
#include "sim/star_colour.h"
#include "sim/star_physics.h"
#include "sim/units.h"

namespace kc {
namespace {

// The tolerance holds for each axis, so the points may lie up to the square root of 3 times as far
// apart.
void expect_near(const Vec3& a, const Vec3& b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

uint16_t row_of(std::string_view name) {
  for (uint16_t row = 0; row < NAMED_STARS.size(); ++row) {
    if (NAMED_STARS[row].name == name) return row;
  }
  // ADD_FAILURE is used because FAIL returns without a value and cannot stand in a function that
  // returns one. The test goes on with row 0, the Sun, so further checks may fail after this one.
  ADD_FAILURE() << name << " is not a named star";
  return 0;
}

TEST(NamedStars, TheSun) {
  StarRecord sun = named_star_record(0);
  EXPECT_EQ(NAMED_STARS[0].name, "Sun");
  EXPECT_EQ(sun.id, ObjectId::named(0));
  EXPECT_EQ(sun.position, SUN_POSITION_LY);
  EXPECT_EQ(sun.star_class, StarClass::MainSequence);
  EXPECT_EQ(sun.brightness_luminosity, 1.0);
  EXPECT_EQ(sun.temperature, 5772.0);
  // The expected colour is the directly computed one, not the table look-up of star_colour, which
  // may differ slightly.
  EXPECT_EQ(sun.colour, blackbody_colour(5772));
}

TEST(NamedStars, SagittariusAStarIsTheGalacticCentre) {
  uint16_t row = row_of("Sagittarius A*");
  EXPECT_EQ(row, 37);
  EXPECT_EQ(NAMED_STARS[row].distance_ly, 26000.0);
  StarRecord r = named_star_record(row);
  EXPECT_EQ(r.position, (Vec3{0, 0, 0}));
  EXPECT_EQ(r.star_class, StarClass::BlackHole);
  EXPECT_EQ(r.mass, 4300000.0);
}

TEST(NamedStars, PositionsFollowTheSky) {
  // Sirius at 8.6 ly: the same direction through the equatorial-to-galactic
  // matrix, and the published galactic coordinates l = 227.23, b = -8.89.
  StarRecord sirius = named_star_record(row_of("Sirius A"));
  // Right ascension is in hours, 15 degrees each: 6.7525 h is 101.2875 degrees.
  double ra = 6.7525 * 15 * DEG_TO_RAD, dec = -16.7161 * DEG_TO_RAD;
  Vec3 e{std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)};
  expect_near(sirius.position, equatorial_to_galactic(e) * 8.6 + SUN_POSITION_LY, 1e-9);

  double l = 227.23 * DEG_TO_RAD, b = -8.89 * DEG_TO_RAD;
  Vec3 conventional{8.6 * std::cos(b) * std::cos(l), 8.6 * std::cos(b) * std::sin(l), 8.6 * std::sin(b)};
  // The usual galactic axes have x towards the centre and z to the north. Here the centre is the
  // origin, y points north and the Sun stands at (0, 65, 26000), so x becomes a decrease in z.
  // Sirius comes to about (6.24, 63.67, 26005.77). The tolerance is wider than above because the
  // angles are rounded to 0.01 degree, about 0.0015 ly at this distance.
  expect_near(sirius.position, {-conventional.y, conventional.z + 65, 26000 - conventional.x}, 0.01);

  for (uint16_t row = 1; row < NAMED_STARS.size(); ++row) {
    // Sagittarius A* is set exactly at the origin, which is about 26000.08 ly from the Sun because
    // of the 65 ly offset. The 0.08 ly excess over the table's 26000 is more than the 0.026 ly
    // allowed here.
    if (row == 37) continue;
    EXPECT_NEAR(length(named_star_record(row).position - SUN_POSITION_LY), NAMED_STARS[row].distance_ly,
                1e-6 * NAMED_STARS[row].distance_ly)
        << NAMED_STARS[row].name;
  }
}

TEST(NamedStars, RecordsCarryTheTable) {
  // The row is also the star's identity through ObjectId::named, so a row inserted ahead of others
  // changes their identities as well as this count.
  EXPECT_EQ(NAMED_STARS.size(), 41u);
  StarRecord sirius_b = named_star_record(8);
  EXPECT_EQ(sirius_b.star_class, StarClass::WhiteDwarf);
  EXPECT_EQ(sirius_b.luminosity, 0.056);
  EXPECT_EQ(sirius_b.brightness_luminosity, 0.056);
  EXPECT_EQ(named_star_record(row_of("Betelgeuse")).star_class, StarClass::Supergiant);
  StarRecord gaia_bh1 = named_star_record(row_of("Gaia BH1"));
  // Zero luminosity is valid for a named star, while drawn stars are held above zero further down.
  EXPECT_EQ(gaia_bh1.luminosity, 0.0);
  EXPECT_EQ(gaia_bh1.radius, 0.0000407);
}

// Black-body colours are scaled so that their largest channel is 1, and which channel that is
// depends on the temperature: red for cool stars, blue for hot ones.
float brightest(const Colour3& c) { return std::max({c[0], c[1], c[2]}); }

TEST(StarColour, BlackBodyRunsFromRedToBlue) {
  Colour3 cool = blackbody_colour(3000), sun = blackbody_colour(5772), hot = blackbody_colour(20000);
  EXPECT_EQ(cool[0], 1.0f);
  EXPECT_LT(cool[2], 0.1f);
  EXPECT_EQ(sun[0], 1.0f);
  EXPECT_GT(sun[2], 0.7f);  // nearly white
  EXPECT_EQ(hot[2], 1.0f);
  EXPECT_LT(hot[0], hot[1]);
  for (double t : {1000.0, 2500.0, 6500.0, 60000.0}) EXPECT_FLOAT_EQ(brightest(blackbody_colour(t)), 1.0f) << t;
}

TEST(StarColour, TableSpansOneThousandToSixtyThousandKelvin) {
  const StarColourTable& table = star_colour_table();
  EXPECT_EQ(&table, &star_colour_table());  // built once
  EXPECT_EQ(table[0], blackbody_colour(1000));
  // LN_1000 + LN_60 is the logarithm of 60000. The temperature goes through std::exp because the
  // comparison is exact and the rounded result may not be 60000 itself.
  EXPECT_EQ(table[511], blackbody_colour(std::exp(LN_1000 + LN_60)));
  EXPECT_EQ(star_colour(500), table[0]);
  EXPECT_EQ(star_colour(1000), table[0]);
  // Ordered comparisons with NaN are false, so an ordinary range check can let it through; it has
  // to end at the first entry rather than at an arbitrary index.
  EXPECT_EQ(star_colour(std::nan("")), table[0]);
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(star_colour(60000)[c], table[511][c]);
    EXPECT_FLOAT_EQ(star_colour(1e9)[c], table[511][c]);
  }
}

TEST(StarColour, LookUpFollowsTheSpectrum) {
  for (double t : {1800.0, 3042.0, 5772.0, 9940.0, 25000.0, 45000.0}) {
    Colour3 looked_up = star_colour(t), exact = blackbody_colour(t);
    // The tolerance is about half a step of an 8-bit colour channel, 1/255 or 0.0039.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(looked_up[c], exact[c], 2e-3) << t;
  }
}

TEST(StarColour, StarlightOnPlanetsIsWhiteUnderTheSun) {
  // The Sun's colour measured against itself is 1 in each channel, so sunlight does not tint a
  // planet.
  for (float c : starlight_colour(blackbody_colour(5772))) EXPECT_FLOAT_EQ(c, 1.0f);
  // Other stars keep their tint, relative to the Sun's, with the brightest channel 1.
  const Colour3 red_dwarf = starlight_colour(star_colour(3042)), blue = starlight_colour(star_colour(25000));
  EXPECT_EQ(red_dwarf[0], 1.0f);
  EXPECT_LT(red_dwarf[2], red_dwarf[1]);
  EXPECT_LT(red_dwarf[1], 0.7f);
  EXPECT_EQ(blue[2], 1.0f);
  EXPECT_LT(blue[0], blue[1]);
  // Less red than the star's own colour: the Sun's light is itself warm.
  EXPECT_LT(blue[0], star_colour(25000)[0]);
}

TEST(SpectralClass, LetterDigitAndLuminosityClass) {
  struct Case {
    StarClass star_class;
    double temperature;
    const char* text;
  };
  // The digit runs from 0 at the hot end of a letter to 9 at the cool end, so 30000 K is O9 and
  // 50000 K is O0. Temperatures beyond the scale stay at its ends, as 90000 K and 1500 K show.
  // White dwarfs take D and a letter without a digit, black holes ignore the temperature, and NaN
  // gives M0.
  const Case cases[] = {
      {StarClass::MainSequence, 5772, "G2V"},   {StarClass::WhiteDwarf, 25000, "DB"},
      {StarClass::Supergiant, 3600, "M0I"},     {StarClass::Giant, 4286, "K6III"},
      {StarClass::MainSequence, 50000, "O0V"},  {StarClass::MainSequence, 90000, "O0V"},
      {StarClass::MainSequence, 1500, "M9V"},   {StarClass::MainSequence, 30000, "O9V"},
      {StarClass::MainSequence, 9940, "A0V"},   {StarClass::BlackHole, 9000, "Black hole"},
      {StarClass::BlackHole, 3000, "Black hole"}, {StarClass::MainSequence, std::nan(""), "M0V"},
  };
  for (const Case& c : cases) EXPECT_EQ(spectral_class(c.star_class, c.temperature), c.text) << c.temperature;
}

TEST(DrawStarParameters, DrawCountsAndRanges) {
  struct Case {
    PopulationType kind;
    int draws;
    StarClass star_class;
    double mass_lo, mass_hi;
  };
  // The main-sequence mass ranges meet without gaps, from 0.08 for M up to 60 for O: the lower
  // limit of one type is the upper limit of the next cooler one.
  const Case cases[] = {
      {PopulationType::O, 1, StarClass::MainSequence, 16, 60},
      {PopulationType::B, 1, StarClass::MainSequence, 2.1, 16},
      {PopulationType::A, 1, StarClass::MainSequence, 1.4, 2.1},
      {PopulationType::F, 1, StarClass::MainSequence, 1.04, 1.4},
      {PopulationType::G, 1, StarClass::MainSequence, 0.8, 1.04},
      {PopulationType::K, 1, StarClass::MainSequence, 0.45, 0.8},
      {PopulationType::M, 1, StarClass::MainSequence, 0.08, 0.45},
      {PopulationType::WhiteDwarf, 3, StarClass::WhiteDwarf, 0.5, 1.1},
      {PopulationType::Giant, 4, StarClass::Giant, 0.9, 4.0},
      {PopulationType::Supergiant, 3, StarClass::Supergiant, 9, 40},
      {PopulationType::BlackHole, 2, StarClass::BlackHole, 5, 30},
  };
  for (const Case& c : cases) {
    SplitMix64 rng{0x1234};
    for (int n = 0; n < 200; ++n) {
      uint64_t before = rng.state;
      StarParameters p = draw_star_parameters(rng, c.kind);
      // Each draw moves the state by SPLITMIX_GAMMA, so the difference counts the draws; both
      // sides wrap modulo 2^64. A kind that took one draw more would shift the stars drawn after
      // it from the same generator.
      ASSERT_EQ(rng.state - before, c.draws * SPLITMIX_GAMMA) << int(c.kind);
      EXPECT_EQ(p.star_class, c.star_class);
      // The relative margin of 1e-12 lets a mass at the edge of its range round slightly past it.
      EXPECT_GE(p.mass, c.mass_lo * (1 - 1e-12)) << int(c.kind);
      EXPECT_LE(p.mass, c.mass_hi * (1 + 1e-12)) << int(c.kind);
      EXPECT_GT(p.luminosity, 0);
      EXPECT_GT(p.radius, 0);
    }
  }
}

TEST(DrawStarParameters, PhysicsOfEachFamily) {
  // The four kinds share one generator and take 1, 1, 3 and 2 draws, 7 in each round, so the
  // ranges are tried on different values each time.
  SplitMix64 rng{99};
  for (int n = 0; n < 100; ++n) {
    StarParameters g = draw_star_parameters(rng, PopulationType::G);
    EXPECT_GT(g.temperature, 5000);
    EXPECT_LT(g.temperature, 6200);
    EXPECT_GT(g.luminosity, 0.4);
    EXPECT_LT(g.luminosity, 1.2);
    StarParameters m = draw_star_parameters(rng, PopulationType::M);
    EXPECT_GT(m.temperature, 2000);
    EXPECT_LT(m.temperature, 3900);
    StarParameters wd = draw_star_parameters(rng, PopulationType::WhiteDwarf);
    EXPECT_GE(wd.temperature, 4500);
    EXPECT_LE(wd.temperature, 40000);
    StarParameters bh = draw_star_parameters(rng, PopulationType::BlackHole);
    EXPECT_EQ(bh.temperature, 9000);
    // Radii are in solar radii: 2.95 km over about 695700 km is 4.24e-6, so 10 solar masses give
    // 4.24e-5.
    EXPECT_NEAR(bh.radius / bh.mass, 4.24e-6, 1e-8);  // 2GM/c^2 is 2.95 km per solar mass
    EXPECT_GE(bh.luminosity, 0.02);
    EXPECT_LE(bh.luminosity, 250);
  }
}

TEST(DrawStarParameters, KindsAboveTenDrawAsSupergiants) {
  SplitMix64 a{42}, b{42};
  for (int n = 0; n < 20; ++n) {
    StarParameters x = draw_star_parameters(a, static_cast<PopulationType>(11));
    StarParameters y = draw_star_parameters(b, PopulationType::Supergiant);
    EXPECT_EQ(x.mass, y.mass);
    EXPECT_EQ(x.luminosity, y.luminosity);
    EXPECT_EQ(x.temperature, y.temperature);
    EXPECT_EQ(x.star_class, StarClass::Supergiant);
  }
  // Equal values are not enough: the unknown kind must also take as many draws, or later stars
  // would differ.
  EXPECT_EQ(a.state, b.state);
}

// In the first check 10^1.92 is about 83.18, so the brightness is about 4.93. Taking away 1 brings
// it to 0 at the limit instead of a jump. The limit for 40 Lsun lies near 995 ly, and the factor
// 1.0001 steps just past it so that rounding cannot leave a trace of light.
TEST(PointBrightness, MagnitudeLimitAndGrowth) {
  // 40 Lsun at 25 ly is 8 magnitudes above the limit.
  EXPECT_NEAR(point_brightness(40, 25), 0.06 * (std::pow(10.0, 1.92) - 1), 1e-12);
  EXPECT_GT(point_brightness(40, 10), point_brightness(40, 25));
  // Magnitude 8 exactly at the limit: 40 Lsun seen from 25 x 10^(8/5) ly.
  EXPECT_EQ(point_brightness(40, 25 * std::pow(10.0, 1.6) * 1.0001), 0.0);
  EXPECT_EQ(point_brightness(0, 10), 0.0);
  // Zero luminosity has to win over zero distance, since 0/0 would give NaN. A shining star at
  // distance 0 is infinitely bright and is not capped, so a caller has to expect infinity.
  EXPECT_EQ(point_brightness(0, 0), 0.0);  // a dark star at the camera
  EXPECT_EQ(point_brightness(1, 0), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace kc
