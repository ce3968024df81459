#pragma once
// Star streaming: the stars around the camera are not stored but generated on
// request, by the "star-streamer" worker, from the galaxy density model and the
// universe seed. Equal seeds and equal cells give equal stars, so a star keeps
// its identity and physics every time its neighbourhood is generated again.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/channel.h"
#include "base/crash.h"
#include "base/log.h"
#include "base/math/vec3.h"
#include "base/worker_pool.h"
#include "data/star_catalogue.h"
#include "sim/galaxy.h"
#include "sim/star.h"
#include "sim/star_list.h"

namespace kc {

struct StarRequest {
  Vec3 camera;             // light-years, galactic frame
  double star_budget = 0;  // ordinary stars wanted around the camera
  uint64_t seed = 0;       // universe seed
  // Of the star lists the asker wants: it changes with the seed, the star
  // budget and the star catalogue, so that an answer to an older request
  // can be told apart and dropped.
  uint64_t generation = 0;
};

struct StarBatch {
  Vec3 centre;      // the camera of the request answered
  double radius = 0;  // sampling radius of the ordinary-star layer, ly
  StarList stars;
  // Of the request answered: the seed the stars were drawn with, and the one
  // to name them with.
  uint64_t seed = 0;
  uint64_t generation = 0;
};

// One sampling pass over a grid of cubic cells inside a sphere around the camera.
struct GalaxyLayer {
  enum Kind : uint8_t { Ordinary = 0, Bright = 1 };
  double cell_edge;  // ly
  double radius;     // ly
  Kind kind;
};

// The two layers of a request, in order: ordinary stars in 5 ly cells out to
// the sampling radius, luminous stars in 100 ly cells out to 1500 ly.
inline constexpr GalaxyLayer ordinary_layer(double sampling_radius) {
  return {ORDINARY_CELL_EDGE, sampling_radius, GalaxyLayer::Ordinary};
}
inline constexpr GalaxyLayer BRIGHT_LAYER{BRIGHT_CELL_EDGE, 1500.0, GalaxyLayer::Bright};

// Work counters of one batch, for benchmarks.
struct StarBatchStats {
  uint64_t cells = 0;        // cells inside the sphere test, each costing one density evaluation
  uint64_t stars_drawn = 0;  // stars drawn, kept or not
};

// The batch answering request. catalogue is the loaded star catalogue or null;
// it is used only with seed 0. A pure function of its arguments: the batch is
// the same, star for star and bit for bit, on any number of threads. Without
// workers it is built on the calling thread alone.
StarBatch generate_star_batch(const StarRequest& request, const BrightStarMix& mix, const StarCatalogue* catalogue,
                              StarBatchStats* stats = nullptr, WorkerPool* workers = nullptr);

// The batch for one request as the worker answers it, with the star catalogue
// of its process-wide slot. The process-wide seed is left alone: the main
// thread reads it while the worker builds, maybe for another seed.
StarBatch answer_star_request(const StarRequest& request, const BrightStarMix& mix, WorkerPool* workers = nullptr);

// The name of the threads that help the "star-streamer" thread build a batch.
inline constexpr const char* STAR_HELPER_THREAD = "star-helper";

// The worker loop: answers the newest waiting request, until the request
// channel closes or the receiver is gone. Each batch is built on the workers
// with the calling thread; `finish(batch, workers)` turns it into what is
// sent, still on the worker, so that whatever is derived from a batch (an
// index, render records) costs the receiving thread nothing.
template <typename Out, typename Finish>
void run_star_streamer(Receiver<StarRequest>& requests, const Sender<Out>& out, const BrightStarMix& mix,
                       WorkerPool& workers, Finish&& finish) {
  for (;;) {
    std::optional<StarRequest> request = requests.recv();
    if (!request) return;
    // Requests that queued up while the last batch was built are stale.
    for (StarRequest& newer : requests.drain()) request = newer;
    const auto start = std::chrono::steady_clock::now();
    StarBatch batch = answer_star_request(*request, mix, &workers);
    const size_t stars = batch.stars.size();
    const auto generated = std::chrono::steady_clock::now();
    Out answer = finish(std::move(batch), workers);
    const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    KC_DEBUG(target::SIM,
             "star batch of {} stars around ({:.0f}, {:.0f}, {:.0f}) ly in {:.1f} ms ({:.1f} ms generating) on {} threads",
             stars, request->camera.x, request->camera.y, request->camera.z,
             ms(start, std::chrono::steady_clock::now()), ms(start, generated), workers.threads());
    if (!out.send(std::move(answer))) return;
  }
}

// The loop on the calling thread alone, sending the batches as they are.
inline void run_star_streamer(Receiver<StarRequest>& requests, const Sender<StarBatch>& batches,
                              const BrightStarMix& mix) {
  WorkerPool alone;
  run_star_streamer(requests, batches, mix, alone, [](StarBatch batch, WorkerPool&) { return batch; });
}

// The body of the "star-streamer" thread: the loop, with `threads` threads in
// all building each batch (the streamer's own and its helpers).
template <typename Out, typename Finish>
void star_streamer_entry(Receiver<StarRequest> requests, Sender<Out> out, std::shared_ptr<const BrightStarMix> mix,
                         Finish&& finish, size_t threads = machine_cores()) {
  if (!mix || mix->entries.empty()) fail("star streamer started without a bright-star mix");
  WorkerPool workers(threads, STAR_HELPER_THREAD);
  run_star_streamer(requests, out, *mix, workers, std::forward<Finish>(finish));
}

inline void star_streamer_entry(Receiver<StarRequest> requests, Sender<StarBatch> batches,
                                std::shared_ptr<const BrightStarMix> mix, size_t threads = machine_cores()) {
  star_streamer_entry(std::move(requests), std::move(batches), std::move(mix),
                      [](StarBatch batch, WorkerPool&) { return batch; }, threads);
}

}  // namespace kc
