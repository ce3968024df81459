/*
 * Checks how a star of the catalogue's parallel arrays is turned into a StarRecord and how its
 * names are looked up. make_catalogue builds five stars with a small name index, and each test
 * changes its own copy where it needs another temperature, class code or a catalogue without
 * names. The record tests cover limits and fallbacks for odd input, the name tests the order in
 * which names, Tycho numbers and the plain index are used.
 */
#include "sim/catalogue_stars.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc {
namespace {

// One star as the test writes it down. abs_magnitude is in thousandths, so 4830 means 4.83, and a
// tycho of three zeros means that the star has no such number.
struct FixtureStar {
  std::array<float, 3> position;
  uint16_t temperature;
  int16_t abs_magnitude;
  uint8_t star_class;
  std::array<uint16_t, 3> tycho;
};

// Stars 0..4; names for stars 1 (two names), 3 (an entry without names) and 4.
StarCatalogue make_catalogue() {
  const FixtureStar stars[] = {
      {{1, 2, 3}, 5772, 4830, 0, {0, 0, 0}},
      {{-10, 0, 5}, 9940, 3000, 0, {5949, 2777, 1}},
      {{0, 0, 0}, 0, 12000, 3, {0, 0, 0}},
      {{100, 0, 0}, 4000, -1000, 1, {1234, 56, 2}},
      {{0, 50, 0}, 3500, -6000, 2, {0, 0, 0}},
  };
  StarCatalogue c;
  for (const FixtureStar& s : stars) {
    c.star_position.push_back(s.position);
    // Magnitude 4.83 makes the power 1, so star 0 gets exactly the factor 0.796.
    c.star_luminosity.push_back(static_cast<float>(0.796 * std::pow(10.0, -0.4 * (s.abs_magnitude / 1000.0 - 4.83))));
    c.star_temperature.push_back(s.temperature);
    c.star_abs_magnitude.push_back(s.abs_magnitude);
    c.star_class.push_back(s.star_class);
    c.star_flags.push_back(0);
    c.star_tycho.push_back(s.tycho);
  }
  c.name_entry_star = {1, 3, 4};
  // Names of entry e run from name_entry_first[e] up to name_entry_first[e + 1], hence one element
  // more than there are entries. Star 3 has 2 to 2, which is none; star 4 has 2 to 3.
  c.name_entry_first = {0, 2, 2, 3};
  c.name_text = "SiriusAlpha CMaBetelgeuse";
  // Name n is the text from name_offset[n] to name_offset[n + 1]: name 1 is characters 6 to 14,
  // "Alpha CMa". The lower-case text has the same length, so the offsets fit both.
  c.name_offset = {0, 6, 15, 25};
  c.name_star = {1, 1, 4};
  c.name_text_lower = "siriusalpha cmabetelgeuse";
  return c;
}

TEST(CatalogueStars, RecordOfASunLikeStar) {
  StarCatalogue c = make_catalogue();
  StarRecord r = catalogue_star_record(c, 0);
  EXPECT_EQ(r.id, ObjectId::catalogue(0));
  // The stored (1, 2, 3) comes out shifted by (0, 65, 26000).
  EXPECT_EQ(r.position, (Vec3{1, 67, 26003}));
  EXPECT_EQ(r.position, catalogue_star_position(c, 0));
  EXPECT_EQ(r.temperature, 5772);
  EXPECT_NEAR(r.luminosity, 1.0, 0.02);  // BC(5772 K) is about -0.07
  EXPECT_NEAR(r.mass, 1.0, 0.01);
  EXPECT_NEAR(r.radius, 1.0, 0.01);
  EXPECT_EQ(r.star_class, StarClass::MainSequence);
  // This field is the stored value unchanged, while luminosity also contains the correction that
  // depends on temperature.
  EXPECT_EQ(r.brightness_luminosity, c.star_luminosity[0]);
  EXPECT_EQ(r.colour, star_colour(5772));
}

TEST(CatalogueStars, ZeroTemperatureReadsAsFiveHundredKelvin) {
  StarCatalogue c = make_catalogue();
  StarRecord r = catalogue_star_record(c, 2);
  EXPECT_EQ(r.temperature, 500);
  EXPECT_EQ(r.colour, star_colour_table()[0]);
  EXPECT_EQ(r.star_class, StarClass::WhiteDwarf);
  EXPECT_EQ(r.mass, 0.6);
  EXPECT_TRUE(std::isfinite(r.luminosity));
  EXPECT_GE(r.radius, 0.005);
}

TEST(CatalogueStars, ClassCodesAndTheirMasses) {
  StarCatalogue c = make_catalogue();
  StarRecord giant = catalogue_star_record(c, 3);
  EXPECT_EQ(giant.star_class, StarClass::Giant);
  EXPECT_EQ(giant.mass, std::clamp(1 + 0.4 * std::log10(giant.luminosity), 0.8, 6.0));
  StarRecord supergiant = catalogue_star_record(c, 4);
  EXPECT_EQ(supergiant.star_class, StarClass::Supergiant);
  EXPECT_GE(supergiant.mass, 8);
  EXPECT_LE(supergiant.mass, 60);
  // Codes above 3 read as main sequence.
  for (uint8_t code : {4, 5, 200}) {
    c.star_class[1] = code;
    StarRecord r = catalogue_star_record(c, 1);
    EXPECT_EQ(r.star_class, StarClass::MainSequence) << int(code);
    EXPECT_NEAR(r.mass, std::pow(r.luminosity, 0.25), 1e-12);  // 0.033 <= L < 16
  }
}

TEST(CatalogueStars, BolometricCorrectionIsContinuousAcrossItsPieces) {
  // The three polynomials meet at log10 T = 3.7 (5011.9 K) and 3.9 (7943.3 K);
  // the published fits meet to within 0.03 mag, while a wrong coefficient
  // shows as a large jump.
  StarCatalogue c = make_catalogue();
  // Only the temperature of star 0 changes between calls, so a ratio of two results shows the
  // correction alone.
  auto luminosity_at = [&](uint16_t t) {
    c.star_temperature[0] = t;
    return catalogue_star_record(c, 0).luminosity;
  };
  // Whole kelvins on either side of the joint. A step of 0.03 mag is a factor of 10^(0.4 * 0.03) =
  // 1.028, just inside the tolerance.
  EXPECT_NEAR(luminosity_at(5011) / luminosity_at(5012), 1.0, 0.03);
  EXPECT_NEAR(luminosity_at(7943) / luminosity_at(7944), 1.0, 0.03);
  // Cooler and hotter stars need a larger correction than the Sun.
  EXPECT_GT(luminosity_at(3000), luminosity_at(5772));
  EXPECT_GT(luminosity_at(30000), luminosity_at(5772));
  EXPECT_EQ(luminosity_at(1000), luminosity_at(2000));  // clamped below 2000 K
}

TEST(CatalogueStars, NamesFallBackToTychoThenIndex) {
  StarCatalogue c = make_catalogue();
  EXPECT_EQ(catalogue_star_name(c, 1), "Sirius");
  EXPECT_EQ(catalogue_star_name(c, 4), "Betelgeuse");
  EXPECT_EQ(catalogue_star_name(c, 3), "TYC 1234-56-2");  // an entry with no names
  EXPECT_EQ(catalogue_star_name(c, 0), "Star 0");
  // The list holds the proper names in order and then the Tycho number. The "Star 0" form is made
  // for display only, so star 0 has an empty list.
  EXPECT_EQ(catalogue_star_names(c, 1), (std::vector<std::string>{"Sirius", "Alpha CMa", "TYC 5949-2777-1"}));
  EXPECT_EQ(catalogue_star_names(c, 3), (std::vector<std::string>{"TYC 1234-56-2"}));
  EXPECT_TRUE(catalogue_star_names(c, 0).empty());
  // The index counts names over the whole catalogue, not stars.
  EXPECT_EQ(catalogue_name_at(c, 1), "Alpha CMa");
  EXPECT_EQ(catalogue_name_at(c, 2), "Betelgeuse");
}

TEST(CatalogueStars, CatalogueWithoutNames) {
  StarCatalogue c = make_catalogue();
  c.name_entry_star.clear();
  // Even the closing element goes, so a lookup must cope with an empty array here.
  c.name_entry_first.clear();
  c.name_offset.clear();
  c.name_star.clear();
  c.name_text.clear();
  c.name_text_lower.clear();
  EXPECT_EQ(catalogue_star_name(c, 1), "TYC 5949-2777-1");
  EXPECT_EQ(catalogue_star_name(c, 4), "Star 4");
  EXPECT_EQ(catalogue_star_names(c, 4), std::vector<std::string>{});
}

}  // namespace
}  // namespace kc
