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

// The parts of a prepared batch, each made on whichever thread is free; the
// sprite records in ranges after the others.
enum PreparePiece : size_t { GRID, LABELS, FIRST_SPRITE_RANGE };
constexpr size_t SPRITE_RANGES_PER_THREAD = 2;

}  // namespace

std::vector<StarInstance> star_instances(std::span<const StarRecord> stars, const Vec3& origin) {
  std::vector<StarInstance> out;
  out.reserve(stars.size());
  for (size_t i = 0; i < stars.size(); ++i) out.push_back(star_instance(stars[i], i, origin));
  return out;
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

  // The index first, on every thread: it is the largest of the parts.
  s.index = build_star_index(stars, &pool);
  s.instances.reserve(stars.size());
  prefault_for_writing(pool, s.instances.data(), stars.size() * sizeof(StarInstance));
  s.instances.resize(stars.size());
  const size_t sprite_ranges = std::min(stars.size(), pool.threads() * SPRITE_RANGES_PER_THREAD);
  pool.run(FIRST_SPRITE_RANGE + sprite_ranges, [&](size_t piece) {
    switch (piece) {
      case GRID: s.grid = StarGrid(stars, s.centre, s.radius, std::max(s.radius, BRIGHT_LAYER.radius)); return;
      case LABELS: s.labels = find_label_stars(s.stars, catalogue); return;
      default: {
        const size_t k = piece - FIRST_SPRITE_RANGE;
        const size_t begin = stars.size() * k / sprite_ranges, end = stars.size() * (k + 1) / sprite_ranges;
        for (size_t i = begin; i < end; ++i) s.instances[i] = star_instance(stars[i], i, s.centre);
      }
    }
  });
  return s;
}

StreamedStars prepare_streamed_stars(StarBatch batch, WorkerPool* workers) {
  return prepare_streamed_stars(std::move(batch), star_catalogue(), workers);
}

void release_in_background(ReplacedStars replaced) {
  // The label candidates hold the old list too; freed with it.
  if (replaced.index.empty() && !replaced.stars && replaced.instances.empty() && !replaced.labels.stars) return;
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
  release_in_background({std::move(batch.index), std::move(batch.stars), std::move(batch.instances),
                         std::move(batch.grid), std::move(batch.labels)});
}

}  // namespace kc
