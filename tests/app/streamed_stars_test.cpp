#include "app/streamed_stars.h"

#include <gtest/gtest.h>

#include "sim/named_stars.h"

namespace kc {
namespace {

TEST(StreamedStars, IndexAndSpritesComeReadyWithTheBatch) {
  StarBatch batch;
  batch.centre = {10, 65, 26000};
  batch.radius = 100;
  for (uint16_t row : {0, 10, 3}) batch.stars.push_back(named_star_record(row));
  const std::vector<StarRecord> stars = batch.stars;

  const StreamedStars s = prepare_streamed_stars(std::move(batch));
  ASSERT_EQ(s.batch.stars.size(), 3u);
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

}  // namespace
}  // namespace kc
