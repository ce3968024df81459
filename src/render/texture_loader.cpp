/*
 * Loads the map files of one planet-map slot on a detached thread and sends the finished set
 * through the job's channel.
 */
#include "render/texture_loader.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/thread.h"

namespace kc {

uint32_t planet_map_size_limit(uint32_t quality, uint32_t max_texture_size) {
  const uint32_t limit = quality == 0 ? 2048 : quality == 1 ? 4096 : 8192;
  return std::min(limit, max_texture_size);
}

void texture_loader_main(PlanetMapJob job) {
  PlanetMapSet set;
  // Slot and generation are copied first, so the receiver can place the set even when all four
  // maps are absent.
  set.slot = job.slot;
  set.generation = job.generation;
  set.color = load_texture_file(job.color, job.bc_supported, job.size_limit);
  set.aux = load_texture_file(job.aux, job.bc_supported, job.size_limit);
  set.clouds = load_texture_file(job.clouds, job.bc_supported, job.size_limit);
  set.ring = load_texture_file(job.ring, job.bc_supported, RING_SIZE_LIMIT);
  (void)job.sender.send(std::move(set));
}

bool start_texture_loader(PlanetMapJob job) {
  // Not spawn_thread: a loader that cannot start leaves its slot pending, the
  // program goes on.
  try {
    // The lambda is mutable so that the job it owns can be moved on. std::thread reports a failed
    // start by throwing std::system_error.
    std::thread([job = std::move(job)]() mutable {
      detail::run_thread_body("texture-loader", std::source_location::current(),
                              [&job] { texture_loader_main(std::move(job)); });
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace kc
