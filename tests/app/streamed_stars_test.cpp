#include "app/streamed_stars.h"

#include <gtest/gtest.h>

#include <numeric>

#include "sim/galaxy.h"
#include "sim/named_stars.h"
#include "sim/star_streamer.h"

namespace kc {
namespace {

TEST(StreamedStars, IndexAndSpritesComeReadyWithTheBatch) {
  StarBatch batch;
  batch.centre = {10, 65, 26000};
  batch.radius = 100;
  for (uint16_t row : {0, 10, 3}) batch.stars.push_back(named_star_record(row));
  const std::vector<StarRecord> stars = batch.stars;

  const StreamedStars s = prepare_streamed_stars(std::move(batch));
  ASSERT_TRUE(s.stars);
  ASSERT_EQ(s.stars->size(), 3u);
  EXPECT_EQ(s.centre, (Vec3{10, 65, 26000}));
  EXPECT_EQ(s.radius, 100);
  ASSERT_EQ(s.index.size(), 3u);
  ASSERT_EQ(s.instances.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.index.at(stars[i].id), i);
    const Vec3 rel = stars[i].position - Vec3{10, 65, 26000};
    EXPECT_FLOAT_EQ(s.instances[i].pos_lum.x, static_cast<float>(rel.x));
    EXPECT_FLOAT_EQ(s.instances[i].pos_lum.y, static_cast<float>(rel.y));
    EXPECT_FLOAT_EQ(s.instances[i].pos_lum.z, static_cast<float>(rel.z));
    EXPECT_FLOAT_EQ(s.instances[i].pos_lum.w, static_cast<float>(stars[i].brightness_luminosity));
    EXPECT_EQ(s.instances[i].color.x, stars[i].colour[0]);
    EXPECT_EQ(s.instances[i].color.w, 0.0f);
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
      batch.stars.push_back(s);
    };
    batch.stars.push_back(named_star_record(0));      // 0: named
    add(ObjectId::procedural(3, {1, 2, 3}));          // 1: procedural, never labelled
    add(ObjectId::catalogue(0));                      // 2: flag bit 1
    add(ObjectId::catalogue(1));                      // 3: flag bit 2
    add(ObjectId::catalogue(2));                      // 4: flag bit 0 only
    add(ObjectId::catalogue(3));                      // 5: flag bit 3 only
    add(ObjectId::catalogue(9));                      // 6: past the flag column
    add(ObjectId{ObjectId::BrightProcedural, 0, 0, 1, {4, 5, 6}});  // 7
    batch.stars.push_back(named_star_record(10));     // 8: named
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
    refresh_label_stars(scanned, std::make_shared<const std::vector<StarRecord>>(*s.stars), catalogue);
    EXPECT_EQ(scanned.indices, s.labels.indices);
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

}  // namespace
}  // namespace kc
