#include "app/streamed_stars.h"

#include <algorithm>

#include "base/crash.h"
#include "base/heap.h"
#include "base/thread.h"

namespace kc {

namespace {

// The sprite of the star at list position `at`: the position tells the shader
// which star to leave to the body pass, since the list is drawn a chunk a draw.
StarInstance star_instance(const StarRecord& star, size_t at, const Vec3& origin) {
  const Vec3 p = star.position - origin;
  return {Float4{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                 static_cast<float>(star.brightness_luminosity)},
          Float4{star.colour[0], star.colour[1], star.colour[2], static_cast<float>(at)}};
}

}  // namespace

void write_star_instances(std::span<const StarRecord> stars, size_t first, const Vec3& origin,
                          std::span<StarInstance> out) {
  for (size_t k = 0; k < out.size() && first + k < stars.size(); ++k) {
    out[k] = star_instance(stars[first + k], first + k, origin);
  }
}

StreamedStars prepare_streamed_stars(StarBatch batch, std::shared_ptr<const StarCatalogue> catalogue,
                                     WorkerPool* workers) {
  WorkerPool alone;
  WorkerPool& pool = workers ? *workers : alone;
  StreamedStars s;
  s.centre = batch.centre;
  s.radius = batch.radius;
  s.stars = std::make_shared<const std::vector<StarRecord>>(std::move(batch.stars));
  const std::span<const StarRecord> stars = *s.stars;

  // A long list's index, grid and label candidates one after the other, each
  // on every thread; a short list's three side by side.
  const double coarse_radius = std::max(s.radius, BRIGHT_LAYER.radius);
  if (index_shared_out(stars.size(), pool)) {
    s.index = build_star_index(stars, &pool);
    s.grid = StarGrid(stars, s.centre, s.radius, coarse_radius, &pool);
    s.labels = find_label_stars(s.stars, catalogue, &pool);
    return s;
  }
  pool.run(3, [&](size_t piece) {
    switch (piece) {
      case 0: s.grid = StarGrid(stars, s.centre, s.radius, coarse_radius); return;
      case 1: s.labels = find_label_stars(s.stars, catalogue); return;
      default: s.index = build_star_index(stars);
    }
  });
  return s;
}

StreamedStars prepare_streamed_stars(StarBatch batch, WorkerPool* workers) {
  return prepare_streamed_stars(std::move(batch), star_catalogue(), workers);
}

void release_in_background(ReplacedStars replaced) {
  // The label candidates hold the old list too; freed with it.
  if (replaced.index.empty() && !replaced.stars && !replaced.labels.stars) return;
  try {
    spawn_thread("star-release",
                 [gone = std::move(replaced)]() mutable {
                   lower_thread_priority();
                   { ReplacedStars freed = std::move(gone); }
                   // The pages the replaced batch leaves free in the heap.
                   release_free_heap_memory();
                 })
        .detach();
  } catch (const Failure&) {
    // No thread to spare: the containers are freed here instead.
  }
}

void release_in_background(StreamedStars batch) {
  release_in_background({std::move(batch.index), std::move(batch.stars),
                         std::move(batch.grid), std::move(batch.labels)});
}

}  // namespace kc
