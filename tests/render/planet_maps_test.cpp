/*
 * Checks the bookkeeping of planet-map slots without creating a renderer. A body's kind and
 * extra.w name a slot, the slot's state gives the body a draw key and may start a loader job, and
 * neighbouring bodies with equal keys form one run. The key then picks which of two body records
 * is drawn, while a decoded map is cut to the device's texture limit. Tests share no state: each
 * builds its own slots, tables and maps.
 */
#include "render/planet_maps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kc {
namespace {

// map_w holds the slot plus one, so 0 names no slot and 3 names slot 2. Every other field starts
// at zero.
BodyInstance body(float kind, float map_w) {
  BodyInstance b{};
  b.info.y = kind;
  b.extra.w = map_w;
  return b;
}

TEST(PlanetMapSlots, SlotOfABody) {
  struct Case {
    float kind, w;
    std::optional<uint32_t> slot;
  };
  // The value in w is rounded before one is taken off: 0.4 becomes 0 and names nothing, while 2.5
  // becomes 3 and names slot 2. The kind is compared unrounded, with 0.5 and 9.5 both still inside
  // the range. NaN and infinity give no slot.
  const Case cases[] = {
      {3, 0, std::nullopt},    {3, 0.4f, std::nullopt}, {3, 0.5f, 0u},          {3, 1.6f, 1u},
      {3, 2.5f, 2u},           {3, -0.6f, std::nullopt}, {3, NAN, std::nullopt}, {3, INFINITY, std::nullopt},
      {0, 3, std::nullopt},    {10, 3, std::nullopt},   {0.49f, 3, std::nullopt}, {0.5f, 3, 2u},
      {9.5f, 3, 2u},           {9.6f, 3, std::nullopt}, {NAN, 3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(body_map_slot(body(c.kind, c.w)), c.slot) << c.kind << " " << c.w;
}

TEST(PlanetMapSlots, KeysAndJobs) {
  std::vector<PlanetMapFiles> table(3);
  table[1].color = "mars.ktx";
  table[2].color = "earth.ktx";
  table[2].clouds = "c.ktx";
  std::vector<std::pair<uint32_t, std::string>> jobs;
  // Stands in for the loader: it notes the job but never reports back, so a slot stays pending
  // until the test changes its state.
  auto start = [&](uint32_t slot, const PlanetMapFiles& files) { jobs.emplace_back(slot, files.color->string()); };
  MapSlots slots;

  // Three bodies of slot 2 and a star that names slot 1: one job, all procedural.
  const std::vector<BodyInstance> bodies = {body(3, 3), body(0, 2), body(1, 3), body(1, 3), body(3, 0)};
  // A key is the slot plus one once its maps are loaded, and 0 until then. The body of kind 0
  // names no slot, so slot 1 gets no entry.
  EXPECT_EQ(map_draw_keys(slots, bodies, &table, start), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(jobs, (std::vector<std::pair<uint32_t, std::string>>{{2, "earth.ktx"}}));
  EXPECT_EQ(slots.at(2).state, PlanetMapEntry::State::Pending);
  EXPECT_EQ(slots.count(1), 0u);
  EXPECT_EQ(map_draw_keys(slots, bodies, &table, start), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(jobs.size(), 1u);  // pending: no second job

  // Setting the state by hand plays the arrival of the maps. The three bodies of slot 2 now get
  // key 3, and the keys 3, 0, 3, 3, 0 split into four runs.
  slots.at(2).state = PlanetMapEntry::State::Loaded;
  const std::vector<uint32_t> keys = map_draw_keys(slots, bodies, &table, start);
  EXPECT_EQ(keys, (std::vector<uint32_t>{3, 0, 3, 3, 0}));
  EXPECT_EQ(body_runs(keys).size(), 4u);

  // Past the table's end, or no data pack at all: unavailable, never retried.
  const std::vector<BodyInstance> others = {body(5, 4), body(5, 2)};
  // The first body names slot 3, beyond the three table entries. The second names slot 1, which
  // has a file, so it starts the second and last job counted below.
  EXPECT_EQ(map_draw_keys(slots, others, &table, start), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(slots.at(3).state, PlanetMapEntry::State::Unavailable);
  EXPECT_EQ(slots.at(1).state, PlanetMapEntry::State::Pending);
  MapSlots no_pack;
  EXPECT_EQ(map_draw_keys(no_pack, others, nullptr, start), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(no_pack.at(1).state, PlanetMapEntry::State::Unavailable);
  EXPECT_EQ(no_pack.at(3).state, PlanetMapEntry::State::Unavailable);
  EXPECT_EQ(jobs.size(), 2u);
}

// Only neighbours are joined: key 0 appears in two separate runs because drawing order must be
// kept.
TEST(PlanetMapSlots, RunsOfEqualKeys) {
  const std::vector<uint32_t> keys = {0, 0, 3, 3, 3, 0, 2};
  const std::vector<BodyRun> runs = body_runs(keys);
  ASSERT_EQ(runs.size(), 4u);
  const BodyRun expected[] = {{0, 2, 0}, {2, 3, 3}, {5, 1, 0}, {6, 1, 2}};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].first, expected[i].first) << i;
    EXPECT_EQ(runs[i].count, expected[i].count) << i;
    EXPECT_EQ(runs[i].key, expected[i].key) << i;
  }
  EXPECT_TRUE(body_runs({}).empty());
}

// Partial blocks count as whole ones: with blocks of 4 texels and 8 bytes, a 2 x 1 level still
// takes 8 bytes.
DecodedTexture map_of(uint32_t width, uint32_t height, uint32_t block_size, uint32_t block_bytes, uint32_t levels) {
  DecodedTexture map{.levels = {}, .block_size = block_size, .block_bytes = block_bytes,
                     .format = MapFormat::Rgba8UnormSrgb, .width = width, .height = height};
  for (uint32_t i = 0; i < levels; ++i) {
    const LevelExtent e = texture_level_extent(width, height, i);
    map.levels.emplace_back(size_t{(e.width + block_size - 1) / block_size} * ((e.height + block_size - 1) / block_size) *
                            block_bytes);
  }
  return map;
}

TEST(PlanetMapSlots, MapsAreFittedToTheDevice) {
  // A ring wider than the device loses its leading levels.
  DecodedTexture ring = map_of(16384, 64, 1, 4, 15);
  // Two halvings bring 16384 down to 4096, so two of the 15 levels go and the height falls from 64
  // to 16.
  ASSERT_TRUE(fit_map_to_device(ring, 4096));
  EXPECT_EQ(ring.width, 4096u);
  EXPECT_EQ(ring.height, 16u);
  EXPECT_EQ(ring.levels.size(), 13u);
  EXPECT_EQ(ring.levels[0].size(), 4096u * 16 * 4);

  DecodedTexture fits = map_of(64, 32, 4, 8, 7);
  ASSERT_TRUE(fit_map_to_device(fits, 8192));
  EXPECT_EQ(fits.levels.size(), 7u);

  struct Case {
    const char* what;
    DecodedTexture map;
    uint32_t max_extent;
    std::string error;
  };
  // Level 2 of an 8 x 8 map is 2 x 2 texels of 4 bytes, 16 in all, and loses one here.
  DecodedTexture short_level = map_of(8, 8, 1, 4, 4);
  short_level.levels[2].pop_back();
  const Case cases[] = {
      {"BC cut below a multiple of 4", map_of(8, 8, 4, 16, 4), 2, "block-compressed map 2 x 2 is not a multiple of 4"},
      {"a short level", short_level, 8, "level 2 holds 15 bytes, not 16"},
      {"nothing fits", map_of(8, 8, 1, 4, 4), 0, "no level fits the device's 0 texels"},
  };
  // Each case is copied because fitting changes the map it is given.
  for (Case c : cases) {
    Result<void> r = fit_map_to_device(c.map, c.max_extent);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.message(), c.error) << c.what;
  }
}

TEST(PlanetMapSlots, TheDrawKeyAloneChoosesTheRecordAndItsSwitches) {
  // The record without maps and the one with them, told apart by col0.x.
  BodyInstance procedural = body(3, 2);
  procedural.col0 = {0.1f, 0.2f, 0.07f, 0.56f};
  procedural.col1.w = 0.55f;
  procedural.ring.w = 1;
  BodyInstance mapped = body(3, 2);
  mapped.col0 = {1.2f, 1, 1, 0};
  mapped.col1.w = 0.6f;
  mapped.ring.w = 2;
  struct Case {
    const char* name;
    uint32_t key;
    LoadedMaps loaded;  // colour, auxiliary, clouds, ring
    Float4 col0;
    float coverage, ring_mode, slot;
  };
  const Case cases[] = {
      {"not loaded", 0, {}, {0.1f, 0.2f, 0.07f, 0.56f}, 0.55f, 1, 0},
      {"every map", 2, {true, true, true, true}, {1.2f, 1, 1, 0}, 0.6f, 2, 2},
      {"the clouds failed", 2, {true, true, false, true}, {1.2f, 0, 1, 0}, 0, 2, 2},
      {"the auxiliary map failed", 2, {true, false, true, true}, {1.2f, 1, 0, 0}, 0.6f, 2, 2},
      {"the ring map failed", 2, {true, true, true, false}, {1.2f, 1, 1, 0}, 0.6f, 1, 2},
  };
  // A failed map turns off just its own switch: clouds clear col0.y and the coverage in col1.w,
  // the auxiliary map clears col0.z, and the ring falls back to the procedural mode 1. Key 0 also
  // clears extra.w, although both records carry 2 there.
  for (const Case& c : cases) {
    const BodyInstance out = drawn_body_record(procedural, mapped, c.key, c.loaded);
    EXPECT_EQ(out.col0, c.col0) << c.name;
    EXPECT_EQ(out.col1.w, c.coverage) << c.name;
    EXPECT_EQ(out.ring.w, c.ring_mode) << c.name;
    EXPECT_EQ(out.extra.w, c.slot) << c.name;
  }

  // Drawn clouds stay when the slot never had a cloud map (or they are off).
  mapped.col0.y = 0;
  // With col0.y at 0 a missing cloud map is no failure, so the coverage of 0.6 survives.
  const BodyInstance without = drawn_body_record(procedural, mapped, 2, {true, true, false, true});
  EXPECT_EQ(without.col1.w, 0.6f);
}

}  // namespace
}  // namespace kc
