/*
 * Checks how a star's identity turns into a seed, a display name and a full record. Seeds and
 * procedural names are recomputed by hand from mix64, which pins the order in which the parts of
 * an identity are hashed. The universe seed and the star catalogue are global state: the fixture
 * sets the seed back to 0 after each test, while the test that loads a catalogue clears it itself.
 * The last test covers picking a range out of a list of names and needs no global state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <regex>

#include <fmt/format.h>

#include "data/star_catalogue.h"
#include "sim/names.h"
#include "sim/named_stars.h"
#include "sim/splitmix.h"
#include "sim/star_identity.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

StarRecord with_id(ObjectId id, StarClass cls = StarClass::MainSequence) {
  StarRecord r;
  r.id = id;
  r.star_class = cls;
  return r;
}

class Names : public ::testing::Test {
 protected:
  void TearDown() override { set_universe_seed(0); }
};

TEST_F(Names, SeedsOfNamedAndCatalogueStarsIgnoreTheUniverse) {
  for (uint64_t seed : {0ull, 99ull, ~0ull}) {
    set_universe_seed(seed);
    EXPECT_EQ(object_seed(ObjectId::named(0)), mix64(0xCA7A1060));
    // The index is shifted left by 8 bits before the constant is mixed in, so star 3 enters as
    // 0x300. The universe seed takes no part, which keeps real stars the same in every universe.
    EXPECT_EQ(object_seed(ObjectId::catalogue(3)), mix64((3ull << 8) ^ 0x4EA157A2));
  }
}

TEST_F(Names, ProceduralSeedsDependOnUniverseAndIdentity) {
  ObjectId a = ObjectId::procedural(1, {4, -5, 6});
  uint64_t in_zero = object_seed(a);
  EXPECT_NE(object_seed(ObjectId::bright(1, {4, -5, 6})), in_zero);
  EXPECT_NE(object_seed(ObjectId::procedural(1, {4, -5, 7})), in_zero);
  EXPECT_NE(object_seed(ObjectId::procedural(0xFFFF, {4, -5, 6})), in_zero);
  set_universe_seed(1);
  EXPECT_NE(object_seed(a), in_zero);
  set_universe_seed(0);
  // Going back to seed 0 must give the first value again, so the seed may depend on nothing but
  // the universe and the identity.
  EXPECT_EQ(object_seed(a), in_zero);

  // Negative cells enter sign-extended; a star number fills bits 20 and up.
  uint64_t h = mix64(mix64(0) ^ ((uint64_t{0xFFFF} << 20) | 0xD1A0));
  // The cell coordinates are mixed in one after the other. An x of -1 widened to 64 bits is all
  // ones, hence ~0.
  h = mix64(h ^ ~0ull);
  h = mix64(h ^ 0);
  h = mix64(h ^ (uint64_t{2} << 42));
  EXPECT_EQ(object_seed(ObjectId::procedural(0xFFFF, {-1, 0, 2})), h);
}

TEST_F(Names, NamedAndCatalogueStars) {
  EXPECT_EQ(star_display_name(named_star_record(0)), "Sun");
  EXPECT_EQ(star_display_name(named_star_record(37)), "Sagittarius A*");
  EXPECT_EQ(star_display_name(with_id(ObjectId::catalogue(42))), "Star 42");  // no catalogue loaded
}

TEST_F(Names, CatalogueStarsWithALoadedCatalogue) {
  auto catalogue = std::make_shared<StarCatalogue>();
  catalogue->star_position = {{0, 0, 1}, {3, 4, 0}};
  catalogue->star_luminosity = {1, 2};
  catalogue->star_temperature = {5800, 4000};
  catalogue->star_abs_magnitude = {4830, 2000};
  catalogue->star_class = {0, 1};
  catalogue->star_flags = {0, 0};
  catalogue->star_tycho = {{{0, 0, 0}}, {{12, 34, 1}}};
  catalogue->name_entry_star = {0};
  // These are range bounds with one more value than there are entries: entry 0 owns names 0 to 1
  // (end excluded), and name 0 is characters 0 to 5 of the text, "Sadal".
  catalogue->name_entry_first = {0, 1};
  catalogue->name_offset = {0, 5};
  catalogue->name_star = {0};
  catalogue->name_text = "Sadal";
  catalogue->name_text_lower = "sadal";
  star_catalogue_slot().set(catalogue);
  // The results are collected first and compared only after the slot is cleared. A failing ASSERT
  // leaves the function at once and would otherwise leave this catalogue loaded for later tests.
  std::string named = star_display_name(with_id(ObjectId::catalogue(0)));
  std::string tycho = star_display_name(with_id(ObjectId::catalogue(1)));
  std::string beyond = star_display_name(with_id(ObjectId::catalogue(2)));
  std::optional<StarRecord> resolved = resolve_object({}, {}, ObjectId::catalogue(1));
  bool past_end = resolve_object({}, {}, ObjectId::catalogue(2)).has_value();
  star_catalogue_slot().set(nullptr);
  EXPECT_EQ(named, "Sadal");
  // Star 1 has no entry in the name table, so its Tycho numbers are used; star 2 lies past the end
  // of the catalogue and gets only its index.
  EXPECT_EQ(tycho, "TYC 12-34-1");
  EXPECT_EQ(beyond, "Star 2");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->id, ObjectId::catalogue(1));
  EXPECT_FALSE(past_end);
}

TEST_F(Names, OrdinaryStarsShareTheirCellsNumber) {
  std::array<int32_t, 3> cell{12, -3, 400};
  std::string first = star_display_name(with_id(ObjectId::procedural(0, cell)));
  std::string second = star_display_name(with_id(ObjectId::procedural(1, cell)));
  std::string hole = star_display_name(with_id(ObjectId::procedural(2, cell), StarClass::BlackHole));
  ASSERT_TRUE(std::regex_match(first, std::regex(R"(KCC \d{5}-000)"))) << first;
  // The first 10 characters are "KCC ", five digits and the dash. The digits belong to the cell,
  // and only the part after the dash tells its stars apart.
  EXPECT_EQ(second, first.substr(0, 10) + "001");
  EXPECT_EQ(hole, "KCX" + first.substr(3, 7) + "002");
  // Three digits are a minimum width, not a limit: numbers from 1000 up are written in full.
  EXPECT_EQ(star_display_name(with_id(ObjectId::procedural(1000, cell))), first.substr(0, 10) + "1000");
  EXPECT_EQ(star_display_name(with_id(ObjectId::procedural(65535, cell))), first.substr(0, 10) + "65535");
  // Five digits cannot be unique over all cells, so this shows only that these two neighbours
  // differ.
  EXPECT_NE(star_display_name(with_id(ObjectId::procedural(0, {12, -3, 401}))), first);
  set_universe_seed(5);
  EXPECT_NE(star_display_name(with_id(ObjectId::procedural(0, cell))), first);
}

TEST_F(Names, BrightStarsGetSyllableNames) {
  std::array<int32_t, 3> cell{-7, 0, 260};
  std::string zero = star_display_name(with_id(ObjectId::bright(0, cell)));
  std::string five = star_display_name(with_id(ObjectId::bright(5, cell)));
  ASSERT_TRUE(std::regex_match(zero, std::regex(R"([A-Z][a-z]+ \d{3})"))) << zero;
  // Number 0 carries no suffix; the other stars of the cell repeat its name with their number
  // added.
  EXPECT_EQ(five, zero + "-5");

  // The parts come from the cell hash as the tables order them.
  uint64_t h = mix64(0 ^ 0x5B);
  h = mix64(h ^ static_cast<uint64_t>(int64_t{-7}));
  h = mix64(h ^ 0);
  // A rotation keeps the high bits of negative coordinates, which a shift would drop. 260 fits in
  // the 22 bits left above bit 42, so here both give the same value.
  h = mix64(h ^ std::rotl(uint64_t{260}, 42));
  std::string expected = std::string(SYLLABLE_PREFIXES[h % 24]) + std::string(SYLLABLE_MIDDLES[(h >> 8) & 15]) +
                         std::string(SYLLABLE_SUFFIXES[(h >> 16) % 12]);
  // Separate slices of one hash choose the parts, so the table sizes (24, 16, 12) and the shifts
  // are part of every name: changing one renames stars.
  EXPECT_EQ(zero, fmt::format("{} {:03}", expected, (h >> 20) % 1000));
}

TEST_F(Names, ResolvingStars) {
  StarIndex index;
  StarList stars;
  ObjectId streamed = ObjectId::procedural(4, {1, 1, 1});
  EXPECT_FALSE(resolve_object(stars, index, streamed));
  std::optional<StarRecord> sun = resolve_object(stars, index, ObjectId::named(0));
  ASSERT_TRUE(sun);
  EXPECT_EQ(sun->id, ObjectId::named(0));
  EXPECT_FALSE(resolve_object(stars, index, ObjectId::named(41)));
  EXPECT_FALSE(resolve_object(stars, index, ObjectId::catalogue(0)));  // no catalogue loaded

  StarRecord r = with_id(streamed);
  r.mass = 0.42;
  stars.append(with_id(ObjectId::procedural(3, {1, 1, 1})));
  // The wanted star goes in second place, so the lookup has to use the position stored in the
  // index and not just the first entry.
  stars.append(r);
  index = build_star_index(stars);
  std::optional<StarRecord> found = resolve_object(stars, index, streamed);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->mass, 0.42);
  // An index entry past the end of the list does not resolve.
  const StarList shorter(std::vector<StarRecord>(stars.listed().begin(), stars.listed().begin() + 1));
  // The index still says position 1, but this list holds one star, so the position must be checked
  // against the list before it is read.
  EXPECT_FALSE(resolve_object(shorter, index, streamed));
}

TEST(NameRefs, SkipAndTake) {
  std::vector<std::string> one{"Vega"};
  EXPECT_TRUE(collect_name_refs(one, 1, 4).empty());
  std::vector<std::string> names{"Vega", "Alpha Lyrae", "3 Lyr", "HIP 91262"};
  // One name is skipped and up to four are taken, so the three that remain come back. They are
  // views into names, which must outlive them.
  std::vector<std::string_view> also = collect_name_refs(names, 1, 4);
  ASSERT_EQ(also.size(), 3u);
  EXPECT_EQ(also[0], "Alpha Lyrae");
  EXPECT_EQ(also[2], "HIP 91262");
  EXPECT_EQ(collect_name_refs(names, 0, 2).size(), 2u);
  EXPECT_TRUE(collect_name_refs(names, 9, 2).empty());
}

}  // namespace
}  // namespace kc
