#include "app/streamed_stars.h"

#include <algorithm>

#include "base/crash.h"
#include "base/thread.h"

namespace kc {

void write_star_instances(const StarList& stars, size_t first, const Vec3& origin, std::span<StarInstance> out) {
  // Each sprite carries its list position: the shader leaves the star drawn as
  // a body to the body pass, and the list is drawn a chunk a draw.
  stars.for_each_sprite(first, first + out.size(),
                        [&](size_t i, const Vec3& position, float luminosity, const Colour3& colour) {
                          const Vec3 p = position - origin;
                          out[i - first] = {Float4{static_cast<float>(p.x), static_cast<float>(p.y),
                                                   static_cast<float>(p.z), luminosity},
                                            Float4{colour[0], colour[1], colour[2], static_cast<float>(i)}};
                        });
}

StreamedStars prepare_streamed_stars(StarBatch batch, std::shared_ptr<const StarCatalogue> catalogue,
                                     WorkerPool* workers) {
  WorkerPool alone;
  WorkerPool& pool = workers ? *workers : alone;
  StreamedStars s;
  s.centre = batch.centre;
  s.radius = batch.radius;
  s.generation = batch.generation;
  s.stars = std::make_shared<const StarList>(std::move(batch.stars));
  const StarList& stars = *s.stars;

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
                   // What the heap keeps of it is used again by the next
                   // batch: trimming the heap here held the allocator's lock
                   // for 6 to 11 ms, in which the window's frames waited.
                   ReplacedStars freed = std::move(gone);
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
