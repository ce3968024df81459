/*
 * Checks that a StarList gives back the same stars whichever way it is read, whether it came from
 * a generated batch, from plain records or from runs appended by hand. expect_read_alike takes the
 * order of for_each as the reference and holds iteration, indexing and the readers of single
 * fields to it. Other tests cover the limits of a DrawnStar's fields, the mapping between star
 * indices and runs, and SplitMix64's count of draws since an earlier state.
 */
#include "sim/star_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/worker_pool.h"
#include "data/star_catalogue.h"
#include "sim/named_stars.h"
#include "sim/star_streamer.h"
#include "sim/units.h"

namespace kc {
namespace {

// The comparison is exact, floating-point fields included: two readings of a star must give equal
// values, not merely close ones.
bool same_star(const StarRecord& a, const StarRecord& b) {
  return a.id == b.id && a.mass == b.mass && a.radius == b.radius && a.luminosity == b.luminosity &&
         a.temperature == b.temperature && a.star_class == b.star_class && a.position == b.position &&
         a.brightness_luminosity == b.brightness_luminosity && a.colour == b.colour;
}

const BrightStarMix& mix() {
  static const BrightStarMix m = build_bright_star_mix();
  return m;
}

// Every way of reading a list gives the same stars: the records drawn one by
// one, in order, and the positions, identities and sprite values alone.
void expect_read_alike(const StarList& stars) {
  std::vector<StarRecord> in_order;
  stars.for_each([&](size_t i, const StarRecord& star) {
    // A failed ASSERT leaves only this lambda, not the walk. The star is then not pushed, so the
    // size check below guards the indexing of in_order further on.
    ASSERT_EQ(i, in_order.size());
    in_order.push_back(star);
  });
  ASSERT_EQ(in_order.size(), stars.size());
  size_t at = 0;
  for (const StarRecord& star : stars) ASSERT_TRUE(same_star(star, in_order[at++])) << at - 1;
  ASSERT_EQ(at, stars.size());
  for (size_t i = 0; i < stars.size(); ++i) {
    ASSERT_TRUE(same_star(stars[i], in_order[i])) << i;
    ASSERT_EQ(stars.id(i), in_order[i].id) << i;
    ASSERT_EQ(stars.position(i), in_order[i].position) << i;
  }
  // Ranges that start and end inside runs read as the whole list does.
  const size_t first = stars.size() / 3, last = 2 * stars.size() / 3 + 1;
  // With 3 stars, first is 1 and last is 3. The callback gets the index in the whole list, not the
  // offset from first, so it can look up in_order directly.
  stars.for_each_position(first, last, [&](size_t i, const Vec3& p) { ASSERT_EQ(p, in_order[i].position) << i; });
  stars.for_each_id(first, last, [&](size_t i, const ObjectId& id) { ASSERT_EQ(id, in_order[i].id) << i; });
  stars.for_each_sprite(first, last, [&](size_t i, const Vec3& p, float luminosity, const Colour3& colour) {
    ASSERT_EQ(p, in_order[i].position) << i;
    // The sprite reader hands out a float, so the record's value is narrowed the same way before
    // the exact comparison.
    ASSERT_EQ(luminosity, static_cast<float>(in_order[i].brightness_luminosity)) << i;
    ASSERT_EQ(colour, in_order[i].colour) << i;
  });
  size_t visited = 0;
  // An end past the list must be cut to its size. For an empty list last is 1, and std::min keeps
  // the unsigned subtraction from wrapping.
  stars.for_each(last, stars.size() + 5, [&](size_t, const StarRecord&) { ++visited; });
  EXPECT_EQ(visited, stars.size() - std::min(last, stars.size()));
}

TEST(StarList, DrawnStarsReadAlikeInEveryWay) {
  // A catalogue star beside the named ones, ordinary runs and bright runs.
  StarCatalogue catalogue;
  // The arrays run in parallel, one entry per star at the same index; positions are relative to
  // the Sun.
  catalogue.star_position = {{3, 0, 0}, {0, 4, 0}};
  catalogue.star_luminosity = {1, 0.2f};
  catalogue.star_temperature = {5800, 3500};
  catalogue.star_abs_magnitude = {4800, 9000};
  catalogue.star_class = {0, 0};
  catalogue.star_flags = {0, 0};
  catalogue.star_tycho = {{0, 0, 0}, {0, 0, 0}};
  struct Case {
    const char* where;
    StarRequest request;
    const StarCatalogue* catalogue;
  } cases[] = {
      {"the Sun with a catalogue", {SUN_POSITION_LY, 20000, 0}, &catalogue},
      {"another universe", {SUN_POSITION_LY + Vec3{300, 40, -90}, 20000, 5}, nullptr},
      {"the galactic centre", {{0, 0, 0}, 20000, 0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    WorkerPool pool(4);
    const StarBatch batch = generate_star_batch(c.request, mix(), c.catalogue, nullptr, &pool);
    // Without runs the reading check would pass on whole records alone. A first bright run above 0
    // means that an ordinary run comes before it.
    ASSERT_FALSE(batch.stars.runs().empty());
    EXPECT_GT(batch.stars.first_bright_run(), 0u);
    expect_read_alike(batch.stars);
  }
}

TEST(StarList, ARecordListIsTheRecordsAsGiven) {
  std::vector<StarRecord> records;
  // The rows are out of table order, so a list that sorted its records would fail.
  for (uint16_t row : {4, 0, 37}) records.push_back(named_star_record(row));
  records[1].id = ObjectId::procedural(9, {1, 2, 3});  // any record, whatever its tag
  const StarList stars(records);
  ASSERT_EQ(stars.size(), 3u);
  EXPECT_TRUE(stars.runs().empty());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_TRUE(same_star(stars[i], records[i])) << i;
  expect_read_alike(stars);
  EXPECT_TRUE(StarList().empty());
  EXPECT_EQ(StarList().begin(), StarList().end());
}

TEST(StarList, DrawnStarsKeepTheirFieldsAtTheirLimits) {
  struct Case {
    uint32_t draws;
    uint16_t number;
    PopulationType type;
    uint32_t skipped;
  } cases[] = {
      {0, 0, PopulationType::O, 0},
      {DrawnStar::MAX_DRAWS, 65535, PopulationType::BlackHole, DrawnStar::MAX_SKIPPED},
      {1, 59999, PopulationType::Supergiant, 255 * 4},
      {123456, 7, PopulationType::Giant, 1},
  };
  for (const Case& c : cases) {
    // The second case holds draws, number and skipped at their maximum together, so a field that
    // spilled into another would show.
    const DrawnStar star(c.draws, c.number, c.type, c.skipped);
    EXPECT_EQ(star.draws(), c.draws);
    EXPECT_EQ(star.number(), c.number);
    EXPECT_EQ(star.type(), c.type);
    EXPECT_EQ(star.skipped(), c.skipped);
  }
}

TEST(StarList, RunsFindTheirStarsAndKeepTheirLayersInOrder) {
  StarList stars;
  stars.append(named_star_record(0));
  // The numbers skip 2, which tells a star's number apart from its place in the run.
  const DrawnStar drawn[] = {{0, 0, PopulationType::M, 0}, {5, 1, PopulationType::K, 0}, {9, 3, PopulationType::G, 0}};
  const StarAppearance looks[3] = {};
  stars.append_run(ObjectId::Procedural, {11, {1, 2, 3}, 0}, std::span(drawn, 2), std::span(looks, 2));
  stars.append_run(ObjectId::Procedural, {12, {1, 2, 4}, 0}, {}, {});  // a run of no stars is left out
  stars.append_run(ObjectId::BrightProcedural, {13, {0, 0, 0}, 0}, std::span(drawn, 3), std::span(looks, 3));
  ASSERT_EQ(stars.size(), 6u);
  ASSERT_EQ(stars.runs().size(), 2u);
  EXPECT_EQ(stars.first_bright_run(), 1u);
  // Star 0 is the single record and belongs to no run, so this table starts at star 1. Run 0 holds
  // stars 1 and 2, run 1 holds stars 3 to 5.
  const size_t run_of[] = {0, 0, 1, 1, 1};
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(stars.run_of(i), run_of[i - 1]) << i;
  EXPECT_EQ(stars.id(2), ObjectId::procedural(1, {1, 2, 3}));
  // Star 5 is the third of its run, but its identity takes the drawn number 3, not the place 2.
  EXPECT_EQ(stars.id(5), ObjectId::bright(3, {0, 0, 0}));
  EXPECT_EQ(stars.run_begin(1), 3u);
  EXPECT_EQ(stars.run_end(1), 6u);
  // The ordinary layer's runs all come first.
  EXPECT_THROW(stars.append_run(ObjectId::Procedural, {14, {5, 5, 5}, 0}, std::span(drawn, 1), std::span(looks, 1)),
               std::logic_error);
  // Two stars with one appearance are refused. The bright layer is used here so that the order of
  // layers cannot be what throws.
  EXPECT_THROW(stars.append_run(ObjectId::BrightProcedural, {15, {5, 5, 5}, 0}, std::span(drawn, 2),
                                std::span(looks, 1)),
               std::logic_error);
}

TEST(SplitMix64, CountsTheDrawsSinceAnEarlierState) {
  // Each draw adds a fixed constant to the state modulo 2^64, so the count can be recovered from
  // the difference of two states. The second start is 16 below 2^64 and wraps on the first draw.
  for (uint64_t start : {uint64_t{0}, uint64_t{0xFFFFFFFFFFFFFFF0ull}, uint64_t{0x1234567890ABCDEFull}}) {
    SplitMix64 rng{start};
    for (uint64_t k = 0; k < 1000; ++k) {
      ASSERT_EQ(rng.draws_since(start), k) << start;
      rng.next_u64();
    }
  }
}

}  // namespace
}  // namespace kc
