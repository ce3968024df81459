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

StreamedStars prepare_streamed_stars(StarBatch batch, std::shared_ptr<const StarCatalogue> catalogue) {
  StreamedStars s;
  s.centre = batch.centre;
  s.radius = batch.radius;
  s.index = build_star_index(batch.stars);
  s.instances = star_instances(batch.stars, batch.centre);
  s.grid = StarGrid(batch.stars, batch.centre, batch.radius, std::max(batch.radius, BRIGHT_LAYER.radius));
  s.stars = std::make_shared<const std::vector<StarRecord>>(std::move(batch.stars));
  s.labels = find_label_stars(s.stars, std::move(catalogue));
  return s;
}

StreamedStars prepare_streamed_stars(StarBatch batch) { return prepare_streamed_stars(std::move(batch), star_catalogue()); }

void release_in_background(ReplacedStars replaced) {
  // The label candidates hold the old list too; freed with it.
  if (replaced.index.empty() && !replaced.stars && replaced.instances.empty() && !replaced.labels.stars) return;
  try {
    spawn_thread("star-release", [gone = std::move(replaced)]() mutable { ReplacedStars freed = std::move(gone); })
        .detach();
  } catch (const Failure&) {
    // No thread to spare: the containers are freed here instead.
  }
}

}  // namespace kc
