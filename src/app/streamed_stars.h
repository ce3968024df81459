#pragma once
// A star batch as the main thread takes it over. Everything derived from the
// stars (their index and their sprite records) is built on the streaming
// worker: a batch near the galactic centre holds about a million stars, and
// building either on the main thread would stall the window for a frame.

#include <span>
#include <vector>

#include "render/records.h"
#include "sim/star_grid.h"
#include "sim/star_identity.h"
#include "sim/star_streamer.h"

namespace kc {

struct StreamedStars {
  StarBatch batch;
  StarIndex index;
  StarGrid grid;
  std::vector<StarInstance> instances;  // relative to batch.centre
};

// The sprite record of each star, positions relative to origin (light-years).
std::vector<StarInstance> star_instances(std::span<const StarRecord> stars, const Vec3& origin);

// Runs on the worker: the index and sprite records of a batch.
StreamedStars prepare_streamed_stars(StarBatch batch);

// Hands the containers a swap replaced to a short-lived thread to free: the
// index alone is a million small allocations.
void release_in_background(StarIndex index, std::shared_ptr<const std::vector<StarRecord>> stars,
                           std::vector<StarInstance> instances);

}  // namespace kc
