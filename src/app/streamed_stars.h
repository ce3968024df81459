#pragma once
// A star batch as the main thread takes it over. Everything derived from the
// stars (their index, grid and label candidates) is built on the streaming
// worker: a batch near the galactic centre holds about a million stars, and a
// pass over them on the main thread would stall the window.

#include <memory>
#include <span>
#include <vector>

#include "app/world_labels.h"
#include "base/worker_pool.h"
#include "render/records.h"
#include "sim/star_grid.h"
#include "sim/star_identity.h"
#include "sim/star_streamer.h"

namespace kc {

struct StreamedStars {
  Vec3 centre;        // the camera of the request answered
  double radius = 0;  // sampling radius of the ordinary-star layer, ly
  uint64_t generation = 0;  // of the request answered
  std::shared_ptr<const StarList> stars;
  StarIndex index;
  StarGrid grid;
  LabelStars labels;  // of `stars`, with the catalogue of the worker's time
};

// The sprite records of stars [first, first + out.size()) of a list, positions
// relative to origin (light-years), each with its position in the list.
void write_star_instances(const StarList& stars, size_t first, const Vec3& origin, std::span<StarInstance> out);

// Runs on the worker: everything derived from a batch but its sprites (made as
// they are uploaded), with the given star catalogue (or none) for its label
// candidates. The pieces are built side by side on the workers, or on the
// calling thread alone without them.
StreamedStars prepare_streamed_stars(StarBatch batch, std::shared_ptr<const StarCatalogue> catalogue,
                                     WorkerPool* workers = nullptr);

// The same with the star catalogue loaded now.
StreamedStars prepare_streamed_stars(StarBatch batch, WorkerPool* workers = nullptr);

// What a swap replaced, handed to a short-lived thread to free: unmapping the
// large blocks of a batch near the galactic centre takes milliseconds.
struct ReplacedStars {
  StarIndex index;
  std::shared_ptr<const StarList> stars;
  StarGrid grid;
  LabelStars labels;
};
void release_in_background(ReplacedStars replaced);
// The same for a batch that is never shown.
void release_in_background(StreamedStars batch);

}  // namespace kc
