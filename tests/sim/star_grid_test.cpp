#include "sim/star_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/worker_pool.h"
#include "sim/splitmix.h"
#include "sim/star_streamer.h"
#include "sim/units.h"

namespace kc {
namespace {

NearestStar scan(const StarList& stars, const Vec3& p) {
  NearestStar best{0, INFINITY};
  for (size_t i = 0; i < stars.size(); ++i) {
    const double d = length(stars.position(i) - p);
    if (d < best.distance_ly) best = {i, d};
  }
  return best;
}

TEST(StarGrid, FindsWhatAScanOfTheWholeListFinds) {
  // A dense ordinary layer, a sparse bright layer around it, far stars
  // outside both, and two stars at the same place.
  SplitMix64 rng{5};
  const Vec3 centre{100, 65, 26000};
  std::vector<StarRecord> records;
  auto add = [&](const Vec3& p) {
    StarRecord s;
    s.position = p;
    records.push_back(s);
  };
  auto around = [&](double r) {
    return centre + Vec3{(rng.next_f64() * 2 - 1) * r, (rng.next_f64() * 2 - 1) * r, (rng.next_f64() * 2 - 1) * r};
  };
  add({0, 0, 0});
  add({0, 65, 26000});
  for (int i = 0; i < 20000; ++i) add(around(30));
  for (int i = 0; i < 2000; ++i) add(around(1500));
  add(records[7].position);
  const StarList stars(records);

  const StarGrid grid(stars, centre, 30, 1500);
  std::vector<Vec3> points = {centre, stars[7].position, {0, 0, 1}, centre + Vec3{29.99, -29.99, 0},
                              centre + Vec3{31, 0, 0}, centre + Vec3{5000, 0, 0}};
  for (int i = 0; i < 300; ++i) points.push_back(around(i % 2 ? 35 : 1600));
  for (const Vec3& p : points) {
    const NearestStar want = scan(stars, p);
    const std::optional<NearestStar> got = grid.nearest(stars, p);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->index, want.index) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(got->distance_ly, want.distance_ly);
  }
  EXPECT_EQ(grid.nearest(stars, stars[7].position)->index, 7u) << "the lower index of two equals";
  EXPECT_FALSE(grid.nearest(StarList{}, centre));
  // A grid of no radius, or built for another list, falls back to the scan.
  EXPECT_EQ(StarGrid(stars, centre, 0, 0).nearest(stars, centre)->index, scan(stars, centre).index);
  const StarList fewer(std::vector<StarRecord>(records.begin(), records.begin() + 100));
  EXPECT_EQ(grid.nearest(fewer, centre)->index, scan(fewer, centre).index);
}

TEST(StarGrid, SortedOnSeveralThreadsIsTheGridOfOne) {
  // Long enough lists in both levels that each is shared out, with far stars
  // and stars at the same place among them.
  SplitMix64 rng{11};
  const Vec3 centre{-400, 0, 100};
  std::vector<StarRecord> records;
  auto add = [&](double r) {
    StarRecord s;
    s.position = centre + Vec3{(rng.next_f64() * 2 - 1) * r, (rng.next_f64() * 2 - 1) * r, (rng.next_f64() * 2 - 1) * r};
    records.push_back(s);
    if (records.size() % 1000 == 0) records.push_back(s);
  };
  for (int i = 0; i < 150000; ++i) add(i % 3 ? 25 : 1500);
  for (int i = 0; i < 50; ++i) add(4000);
  const StarList stars(records);

  const StarGrid alone(stars, centre, 25, 1500);
  for (size_t threads : {2, 3, 8}) {
    WorkerPool pool(threads);
    EXPECT_TRUE(StarGrid(stars, centre, 25, 1500, &pool) == alone) << threads << " threads";
  }
  const std::optional<NearestStar> got = alone.nearest(stars, centre);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->index, scan(stars, centre).index);
}

TEST(StarGrid, OfAStreamedBatchFindsWhatAScanFinds) {
  // Drawn stars, whose positions the list draws again: around the Sun, where
  // both layers and the far named stars are held.
  const StarBatch batch = generate_star_batch({SUN_POSITION_LY, 20000, 0}, build_bright_star_mix(), nullptr);
  WorkerPool pool(4);
  const StarGrid grid(batch.stars, batch.centre, batch.radius, 1500, &pool);
  EXPECT_TRUE(grid == StarGrid(batch.stars, batch.centre, batch.radius, 1500));
  SplitMix64 rng{3};
  for (int i = 0; i < 200; ++i) {
    const double r = i % 2 ? 0.5 * batch.radius : 1800;
    const Vec3 p =
        batch.centre + Vec3{(rng.next_f64() * 2 - 1) * r, (rng.next_f64() * 2 - 1) * r, (rng.next_f64() * 2 - 1) * r};
    const NearestStar want = scan(batch.stars, p);
    const std::optional<NearestStar> got = grid.nearest(batch.stars, p);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->index, want.index) << i;
    EXPECT_EQ(got->distance_ly, want.distance_ly) << i;
  }
}

// Every star within the angle of a ray is among the stars the grid finds
// near it, and those are few: a small share of the list.
TEST(StarGrid, StarsNearARayHoldEveryStarWithinItsAngle) {
  const StarBatch batch = generate_star_batch({SUN_POSITION_LY, 20000, 0}, build_bright_star_mix(), nullptr);
  const StarList& stars = batch.stars;
  const StarGrid grid(stars, batch.centre, batch.radius, 1500);
  SplitMix64 rng{9};
  for (int k = 0; k < 100; ++k) {
    const Vec3 apex = batch.centre + Vec3{rng.next_f64() - 0.5, rng.next_f64() - 0.5, rng.next_f64() - 0.5} * 40;
    const Vec3 ray = normalize_or_zero(Vec3{rng.next_f64() - 0.5, rng.next_f64() - 0.5, rng.next_f64() - 0.5});
    const double angle = k % 3 == 0 ? 0.002 : k % 3 == 1 ? 0.02 : 0.3;
    const std::optional<std::vector<uint32_t>> near = grid.stars_near_ray(stars, apex, ray, angle);
    ASSERT_TRUE(near);
    std::vector<bool> found(stars.size(), false);
    for (uint32_t i : *near) {
      ASSERT_LT(i, stars.size());
      EXPECT_FALSE(found[i]) << "star " << i << " twice";
      found[i] = true;
    }
    for (size_t i = 0; i < stars.size(); ++i) {
      const Vec3 v = stars.position(i) - apex;
      const double off = std::acos(std::clamp(dot(ray, v / length(v)), -1.0, 1.0));
      if (off <= angle) {
        EXPECT_TRUE(found[i]) << "star " << i << " of ray " << k;
      }
    }
    if (angle < 0.1) EXPECT_LT(near->size(), stars.size() / 20) << k;
  }
  // A list the grid was not built from, or a ray that goes nowhere, needs a
  // look at every star.
  const StarList other;
  EXPECT_FALSE(grid.stars_near_ray(other, batch.centre, {0, 0, 1}, 0.01));
  EXPECT_FALSE(grid.stars_near_ray(stars, batch.centre, {NAN, 0, 1}, 0.01));
}

}  // namespace
}  // namespace kc
