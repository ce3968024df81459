#include "app/streamed_stars.h"

#include <gtest/gtest.h>

#include <numeric>

#include "base/worker_pool.h"
#include "sim/galaxy.h"
#include "sim/named_stars.h"
#include "sim/star_streamer.h"

namespace kc {
namespace {

TEST(StreamedStars, TheIndexComesReadyWithTheBatchAndTheSpritesAreMadeFromIt) {
  StarBatch batch;
  batch.centre = {10, 65, 26000};
  batch.radius = 100;
  for (uint16_t row : {0, 10, 3}) batch.stars.append(named_star_record(row));
  const StarList stars = batch.stars;

  const StreamedStars s = prepare_streamed_stars(std::move(batch));
  ASSERT_TRUE(s.stars);
  ASSERT_EQ(s.stars->size(), 3u);
  EXPECT_EQ(s.centre, (Vec3{10, 65, 26000}));
  EXPECT_EQ(s.radius, 100);
  ASSERT_EQ(s.index.size(), 3u);
  // Sprites of the list from its second star on, past its end: the room beyond it is left alone.
  std::array<StarInstance, 3> sprites{};
  sprites[2].pos_lum.x = 42;
  write_star_instances(*s.stars, 1, s.centre, sprites);
  EXPECT_EQ(sprites[2].pos_lum.x, 42);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(s.index.find(*s.stars, stars[i].id), i);
  for (uint32_t i = 1; i < 3; ++i) {
    const StarInstance& sprite = sprites[i - 1];
    const Vec3 rel = stars[i].position - Vec3{10, 65, 26000};
    EXPECT_FLOAT_EQ(sprite.pos_lum.x, static_cast<float>(rel.x));
    EXPECT_FLOAT_EQ(sprite.pos_lum.y, static_cast<float>(rel.y));
    EXPECT_FLOAT_EQ(sprite.pos_lum.z, static_cast<float>(rel.z));
    EXPECT_FLOAT_EQ(sprite.pos_lum.w, static_cast<float>(stars[i].brightness_luminosity));
    EXPECT_EQ(sprite.color.x, stars[i].colour[0]);
    EXPECT_EQ(sprite.color.w, float(i));  // its list position, for the star pass
  }
}

// A batch of every kind of star, and a catalogue flagging some of its stars.
struct LabelBatch {
  StarBatch batch;
  std::shared_ptr<StarCatalogue> catalogue = std::make_shared<StarCatalogue>();

  LabelBatch() {
    batch.centre = {0, 65, 26000};
    batch.radius = 50;
    catalogue->star_flags = {2, 4, 1, 8};
    auto add = [&](ObjectId id) {
      StarRecord s = named_star_record(7);
      s.id = id;
      batch.stars.append(s);
    };
    batch.stars.append(named_star_record(0));      // 0: named
    add(ObjectId::procedural(3, {1, 2, 3}));          // 1: procedural, never labelled
    add(ObjectId::catalogue(0));                      // 2: flag bit 1
    add(ObjectId::catalogue(1));                      // 3: flag bit 2
    add(ObjectId::catalogue(2));                      // 4: flag bit 0 only
    add(ObjectId::catalogue(3));                      // 5: flag bit 3 only
    add(ObjectId::catalogue(9));                      // 6: past the flag column
    add(ObjectId{ObjectId::BrightProcedural, 0, 0, 1, {4, 5, 6}});  // 7
    batch.stars.append(named_star_record(10));        // 8: named
  }
};

TEST(StreamedStars, LabelCandidatesComeReadyWithTheBatch) {
  struct Case {
    bool with_catalogue;
    std::vector<uint32_t> indices;
  } cases[] = {{true, {0, 2, 3, 8}}, {false, {0, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_catalogue ? "catalogue" : "no catalogue");
    LabelBatch b;
    const std::shared_ptr<const StarCatalogue> catalogue = c.with_catalogue ? b.catalogue : nullptr;
    const StreamedStars s = prepare_streamed_stars(std::move(b.batch), catalogue);
    // They belong to the list that is handed over, so the HUD takes them as they are.
    EXPECT_EQ(s.labels.stars, s.stars);
    EXPECT_EQ(s.labels.catalogue, catalogue);
    EXPECT_EQ(s.labels.indices, c.indices);
    // The same as a scan of the handed-over list finds.
    LabelStars scanned;
    refresh_label_stars(scanned, std::make_shared<const StarList>(*s.stars), catalogue);
    EXPECT_EQ(scanned.indices, s.labels.indices);
  }
}

TEST(StreamedStars, LabelCandidatesOfALongListAreFoundAlikeOnSeveralThreads) {
  // The batch of every kind of star over and over, so that candidates lie in
  // every thread's share of the list.
  LabelBatch b;
  std::vector<StarRecord> records;
  while (records.size() < 100000) records.insert(records.end(), b.batch.stars.begin(), b.batch.stars.end());
  const auto list = std::make_shared<const StarList>(std::move(records));
  const LabelStars alone = find_label_stars(list, b.catalogue);
  ASSERT_EQ(alone.indices.size(), 4 * list->size() / b.batch.stars.size());
  for (size_t threads : {2, 3, 8}) {
    WorkerPool workers(threads);
    EXPECT_EQ(find_label_stars(list, b.catalogue, &workers).indices, alone.indices) << threads << " threads";
  }
}

TEST(StreamedStars, SpritesOfDrawnStarsAreMadeFromTheirRecords) {
  // A range of sprites across the named stars into the procedural ones, and
  // one across runs of both layers deep in the list.
  const StarBatch batch = generate_star_batch({{0, 65, 26000}, 3000, 0}, build_bright_star_mix(), nullptr);
  const Vec3 origin{3, 60, 26010};
  for (size_t first : {size_t{30}, batch.stars.size() - 700}) {
    std::vector<StarInstance> sprites(600);
    write_star_instances(batch.stars, first, origin, sprites);
    for (size_t k = 0; k < sprites.size(); ++k) {
      const StarRecord star = batch.stars[first + k];
      const Vec3 rel = star.position - origin;
      ASSERT_EQ(sprites[k].pos_lum.x, static_cast<float>(rel.x)) << first + k;
      ASSERT_EQ(sprites[k].pos_lum.y, static_cast<float>(rel.y)) << first + k;
      ASSERT_EQ(sprites[k].pos_lum.z, static_cast<float>(rel.z)) << first + k;
      ASSERT_EQ(sprites[k].pos_lum.w, static_cast<float>(star.brightness_luminosity)) << first + k;
      ASSERT_EQ(sprites[k].color.x, star.colour[0]) << first + k;
      ASSERT_EQ(sprites[k].color.y, star.colour[1]) << first + k;
      ASSERT_EQ(sprites[k].color.z, star.colour[2]) << first + k;
      ASSERT_EQ(sprites[k].color.w, static_cast<float>(first + k));
    }
  }
}

TEST(StreamedStars, GeneratedBatchLabelsItsNamedStarsOnly) {
  // Without the catalogue every named star leads the list, then the procedural stars.
  const BrightStarMix mix = build_bright_star_mix();
  StarBatch batch = generate_star_batch({{0, 65, 26000}, 3000, 0}, mix, nullptr);
  const size_t n = batch.stars.size();
  ASSERT_GT(n, NAMED_STARS.size() + 100);
  const StreamedStars s = prepare_streamed_stars(std::move(batch), nullptr);
  std::vector<uint32_t> named(NAMED_STARS.size());
  std::iota(named.begin(), named.end(), 0u);
  EXPECT_EQ(s.labels.indices, named);
  EXPECT_EQ(s.stars->size(), n);
}

TEST(StreamedStars, PreparedAlikeOnOneTwoAndEightThreads) {
  // A batch of the reference galaxy with catalogue stars, some of them flagged
  // for labels.
  auto catalogue = std::make_shared<StarCatalogue>();
  for (int i = 0; i < 4000; ++i) {
    catalogue->star_position.push_back({float(i % 40) - 20, float(i % 7) - 3, float(i / 40) * 0.4f - 20});
    catalogue->star_luminosity.push_back(1);
    catalogue->star_temperature.push_back(5000);
    catalogue->star_abs_magnitude.push_back(4830);
    catalogue->star_class.push_back(0);
    catalogue->star_flags.push_back(i % 9 == 0 ? 2 : 0);
    catalogue->star_tycho.push_back({0, 0, 0});
  }
  const BrightStarMix mix = build_bright_star_mix();
  // Long enough that two threads share out the index, the grid and the label search.
  const StarBatch batch = generate_star_batch({{10, 70, 25990}, 90000, 0}, mix, catalogue.get());
  ASSERT_TRUE(index_shared_out(batch.stars.size(), WorkerPool(2)));
  const StreamedStars alone = prepare_streamed_stars(batch, catalogue);
  ASSERT_GT(alone.labels.indices.size(), 400u);
  const Vec3 probes[] = {{10, 70, 25990}, {0, 65, 26000}, {-90, 10, 26100}, {400, 65, 26000}, {5000, 0, 0}};
  for (size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    WorkerPool workers(threads, "test-helper");
    const StreamedStars s = prepare_streamed_stars(batch, catalogue, &workers);
    ASSERT_TRUE(s.stars);
    EXPECT_EQ(s.centre, alone.centre);
    EXPECT_EQ(s.radius, alone.radius);
    ASSERT_EQ(s.stars->size(), batch.stars.size());
    ASSERT_EQ(s.index.size(), alone.index.size());
    for (uint32_t i = 0; i < batch.stars.size(); ++i) ASSERT_EQ(s.index.find(*s.stars, batch.stars[i].id), i);
    EXPECT_EQ(s.labels.stars, s.stars);
    EXPECT_EQ(s.labels.catalogue, catalogue);
    EXPECT_EQ(s.labels.indices, alone.labels.indices);
    EXPECT_TRUE(s.grid == alone.grid);
    for (const Vec3& p : probes) {
      const std::optional<NearestStar> a = alone.grid.nearest(*alone.stars, p), b = s.grid.nearest(*s.stars, p);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(b->index, a->index);
      EXPECT_EQ(b->distance_ly, a->distance_ly);
    }
  }
}

}  // namespace
}  // namespace kc
