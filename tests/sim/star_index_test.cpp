#include "sim/star_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <unordered_map>
#include <vector>

#include "base/worker_pool.h"
#include "sim/named_stars.h"
#include "sim/star_streamer.h"
#include "sim/units.h"

namespace kc {
namespace {

StarList with_ids(const std::vector<ObjectId>& ids) {
  std::vector<StarRecord> stars(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) stars[i].id = ids[i];
  return StarList(std::move(stars));
}

// Procedural ids of one cell whose hashes share their low four bits: in a
// table of 16 slots (eight stars or fewer) they all start at the same slot.
std::vector<ObjectId> sharing_first_slot(ObjectId::Tag tag, std::array<int32_t, 3> cell, size_t bits, size_t count) {
  std::vector<ObjectId> ids;
  for (uint16_t number = 0; ids.size() < count; ++number) {
    const ObjectId id{tag, 0, 0, number, cell};
    if ((ObjectIdHash{}(id) & 15) == bits) ids.push_back(id);
  }
  return ids;
}

TEST(StarIndex, FindsEveryKindOfStarAndNothingElse) {
  const std::array<int32_t, 3> cell{-3, 7, 5200};
  const StarList stars = with_ids({
      ObjectId::named(0),                             // 0
      ObjectId::named(40),                            // 1
      ObjectId::catalogue(0),                         // 2
      ObjectId::catalogue(118217),                    // 3
      ObjectId::procedural(0, cell),                  // 4
      ObjectId::procedural(1, cell),                  // 5
      ObjectId::procedural(0, {-3, 7, 5201}),         // 6
      ObjectId::bright(0, {-1, 0, 52}),               // 7
      ObjectId::bright(65535, {INT32_MIN, -1, INT32_MAX}),  // 8
      ObjectId::procedural(9, cell),                  // 9
      ObjectId::procedural(9, cell),                  // 10: the same id again
  });
  const StarIndex index = build_star_index(stars);
  EXPECT_EQ(index.size(), 10u);
  EXPECT_FALSE(index.empty());

  struct Case {
    ObjectId id;
    std::optional<uint32_t> at;
  } cases[] = {
      {ObjectId::named(0), 0},
      {ObjectId::named(40), 1},
      {ObjectId::catalogue(0), 2},
      {ObjectId::catalogue(118217), 3},
      {ObjectId::procedural(0, cell), 4},
      {ObjectId::procedural(1, cell), 5},
      {ObjectId::procedural(0, {-3, 7, 5201}), 6},
      {ObjectId::bright(0, {-1, 0, 52}), 7},
      {ObjectId::bright(65535, {INT32_MIN, -1, INT32_MAX}), 8},
      {ObjectId::procedural(9, cell), 10},  // the later of the two
      // Fields a tag does not use take no part.
      {ObjectId{ObjectId::Named, 40, 99, 3, {1, 2, 3}}, 1},
      {ObjectId{ObjectId::Catalogue, 7, 118217, 0, {}}, 3},
      {ObjectId{ObjectId::Procedural, 5, 6, 1, cell}, 5},
      // Absent: another row, index, number, cell or layer.
      {ObjectId::named(1), std::nullopt},
      {ObjectId::catalogue(1), std::nullopt},
      {ObjectId::catalogue(118218), std::nullopt},
      {ObjectId::procedural(2, cell), std::nullopt},
      {ObjectId::procedural(0, {-3, 7, 5199}), std::nullopt},
      {ObjectId::procedural(0, {7, -3, 5200}), std::nullopt},
      {ObjectId::bright(0, cell), std::nullopt},
      {ObjectId::procedural(0, {-1, 0, 52}), std::nullopt},
      {ObjectId::bright(65535, {INT32_MIN, -1, INT32_MIN}), std::nullopt},
      {ObjectId::none(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index.find(stars, c.id), c.at) << c.id.tag << " " << c.id.row << " " << c.id.index << " "
                                              << c.id.number << " " << c.id.cell[0] << " " << c.id.cell[2];
  }
}

TEST(StarIndex, StarsStartingAtOneSlotAreAllFound) {
  // Two runs of ids that start at the same slot, one at the last slot so
  // that its probes wrap around to the first: each star is found at its own
  // position, and ids of the same first slot that are not listed are not.
  for (size_t bits : {0u, 15u}) {
    const std::vector<ObjectId> ids = sharing_first_slot(ObjectId::Procedural, {2, -2, 9}, bits, 12);
    const std::vector<ObjectId> listed(ids.begin(), ids.begin() + 8);
    const StarList stars = with_ids(listed);
    const StarIndex index = build_star_index(stars);
    ASSERT_EQ(index.size(), 8u);
    for (uint32_t i = 0; i < listed.size(); ++i) EXPECT_EQ(index.find(stars, listed[i]), i) << bits << " " << i;
    for (size_t k = 8; k < ids.size(); ++k) EXPECT_EQ(index.find(stars, ids[k]), std::nullopt) << bits << " " << k;
  }
}

TEST(StarIndex, AgreesWithAMapOverAGeneratedBatch) {
  const BrightStarMix mix = build_bright_star_mix();
  const StarBatch batch = generate_star_batch({SUN_POSITION_LY, 20000, 0}, mix, nullptr);
  const StarIndex index = build_star_index(batch.stars);
  std::unordered_map<ObjectId, uint32_t> map;
  for (size_t i = 0; i < batch.stars.size(); ++i) map[batch.stars[i].id] = static_cast<uint32_t>(i);
  ASSERT_EQ(index.size(), map.size());
  size_t absent = 0;
  for (const StarRecord& star : batch.stars) {
    EXPECT_EQ(index.find(batch.stars, star.id), map.at(star.id));
    if (!star.id.is_procedural()) continue;
    // The star numbered next in its cell, listed or not, and the same number in the other layer.
    ObjectId next = star.id;
    ++next.number;
    ObjectId layer = star.id;
    layer.tag = star.id.tag == ObjectId::Procedural ? ObjectId::BrightProcedural : ObjectId::Procedural;
    for (const ObjectId& probe : {next, layer}) {
      auto it = map.find(probe);
      const std::optional<uint32_t> expected = it == map.end() ? std::nullopt : std::optional<uint32_t>(it->second);
      absent += !expected;
      EXPECT_EQ(index.find(batch.stars, probe), expected);
    }
  }
  EXPECT_GT(absent, batch.stars.size());
}

TEST(StarIndex, BuiltOnSeveralThreadsFindsWhatOneThreadFinds) {
  // Enough stars for the threads to share the table out, some of them
  // listed twice, and runs of ids that all start at the last slot of a
  // share or of the whole table, so that they spill over into the next.
  constexpr size_t STARS = 200000;
  constexpr size_t SLOTS = 524288;  // the first power of two at least twice STARS
  std::vector<ObjectId> ids;
  for (uint16_t number = 0; ids.size() < STARS - 40; ++number) {
    for (int32_t x = 0; x < 40 && ids.size() < STARS - 40; ++x) ids.push_back(ObjectId::procedural(number, {x, 1, 2}));
  }
  for (size_t last_slot : {SLOTS / 16 - 1, SLOTS / 2 - 1, SLOTS - 1}) {
    size_t found = 0;
    for (uint16_t number = 0; found < 10; ++number) {
      for (int32_t z = 0; z < 4096 && found < 10; ++z) {
        const ObjectId id = ObjectId::bright(number, {7, 7, z});
        if ((ObjectIdHash{}(id) & (SLOTS - 1)) == last_slot) {
          ids.push_back(id);
          ++found;
        }
      }
    }
  }
  for (size_t k = 0; k < 10; ++k) ids.push_back(ids[k * 9001]);  // the same ids again, later
  const StarList stars = with_ids(ids);

  WorkerPool pool(4);
  const StarIndex one = build_star_index(stars);
  const StarIndex several = build_star_index(stars, &pool);
  ASSERT_EQ(several.size(), one.size());
  EXPECT_EQ(one.size(), stars.size() - 10);
  for (uint32_t i = 0; i < stars.size(); ++i) {
    ASSERT_EQ(several.find(stars, stars[i].id), one.find(stars, stars[i].id)) << i;
  }
  EXPECT_EQ(several.find(stars, ids[9001]), stars.size() - 9);  // the later of two
  EXPECT_EQ(several.find(stars, ObjectId::procedural(0, {40, 1, 2})), std::nullopt);
  EXPECT_EQ(several.find(stars, ObjectId::bright(65535, {7, 7, 4095})), std::nullopt);
}

TEST(StarIndex, EmptyFindsNothing) {
  const StarList none;
  const StarList one = with_ids({ObjectId::named(0)});
  for (const StarIndex& index : {StarIndex{}, build_star_index(none)}) {
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.find(one, ObjectId::named(0)), std::nullopt);
  }
}

TEST(StarIndex, PositionsBeyondTheListGivenAreNotFound) {
  // Built from a longer list than it is asked with: no position past the end.
  const StarList stars = with_ids({ObjectId::named(1), ObjectId::named(2), ObjectId::named(3)});
  const StarIndex index = build_star_index(stars);
  const StarList shorter = with_ids({ObjectId::named(1), ObjectId::named(2)});
  EXPECT_EQ(index.find(shorter, ObjectId::named(2)), 1u);
  EXPECT_EQ(index.find(shorter, ObjectId::named(3)), std::nullopt);
}

}  // namespace
}  // namespace kc
