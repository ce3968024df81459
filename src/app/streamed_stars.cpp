#include "app/streamed_stars.h"

#include <algorithm>

#include "base/crash.h"
#include "base/thread.h"

namespace kc {

std::vector<StarInstance> star_instances(std::span<const StarRecord> stars, const Vec3& origin) {
  std::vector<StarInstance> out;
  out.reserve(stars.size());
  for (const StarRecord& star : stars) {
    const Vec3 p = star.position - origin;
    out.push_back({Float4{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                          static_cast<float>(star.brightness_luminosity)},
                   Float4{star.colour[0], star.colour[1], star.colour[2], 0}});
  }
  return out;
}

StreamedStars prepare_streamed_stars(StarBatch batch) {
  StreamedStars s;
  s.index = build_star_index(batch.stars);
  s.instances = star_instances(batch.stars, batch.centre);
  s.grid = StarGrid(batch.stars, batch.centre, batch.radius, std::max(batch.radius, BRIGHT_LAYER.radius));
  s.batch = std::move(batch);
  return s;
}

void release_in_background(StarIndex index, std::shared_ptr<const std::vector<StarRecord>> stars,
                           std::vector<StarInstance> instances) {
  if (index.empty() && !stars && instances.empty()) return;
  try {
    spawn_thread("star-release", [index = std::move(index), stars = std::move(stars),
                                  instances = std::move(instances)]() mutable {
      StarIndex gone_index = std::move(index);
      std::shared_ptr<const std::vector<StarRecord>> gone_stars = std::move(stars);
      std::vector<StarInstance> gone_instances = std::move(instances);
    }).detach();
  } catch (const Failure&) {
    // No thread to spare: the containers are freed here instead.
  }
}

}  // namespace kc
