// Star-streaming cost: three batches of the reference galaxy without a
// catalogue on one core, the unit costs of the two inner-loop functions, how
// close the Sun batch comes to the sum of its unit costs (overhead ratio 1 =
// no overhead beyond density evaluations and star draws), and the Sun and
// centre batches on all cores as the streamer builds them: generated, then
// prepared for the main thread (index, grid, label candidates). The user
// waits for both, so ms= counts both.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "sim/galaxy.h"
#include "sim/splitmix.h"
#include "sim/star_colour.h"
#include "sim/star_physics.h"
#include "sim/star_streamer.h"
#include "sim/units.h"
#include "app/streamed_stars.h"
#include "base/heap.h"
#include "base/worker_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timed {
  double ms;
  kc::StarBatchStats stats;
  size_t stars;
};

// Best of several runs: the figure least disturbed by the rest of the machine.
Timed time_batch(const kc::StarRequest& request, const kc::BrightStarMix& mix, int runs) {
  Timed best{1e300, {}, 0};
  for (int n = 0; n < runs; ++n) {
    kc::StarBatchStats stats;
    auto start = Clock::now();
    kc::StarBatch batch = kc::generate_star_batch(request, mix, nullptr, &stats);
    double ms = ms_since(start);
    if (ms < best.ms) best = {ms, stats, batch.stars.size()};
  }
  return best;
}

// Best of several runs of a batch built and prepared on the pool's threads.
struct Prepared {
  double generate_ms = 1e300, prepare_ms = 1e300, ms = 1e300;
};
Prepared time_prepared(const kc::StarRequest& request, const kc::BrightStarMix& mix, kc::WorkerPool& pool,
                       int runs) {
  Prepared best;
  for (int n = 0; n < runs; ++n) {
    auto start = Clock::now();
    kc::StarBatch batch = kc::generate_star_batch(request, mix, nullptr, nullptr, &pool);
    const double generate = ms_since(start);
    auto prepare_start = Clock::now();
    kc::StreamedStars streamed = kc::prepare_streamed_stars(std::move(batch), nullptr, &pool);
    const double prepare = ms_since(prepare_start), total = ms_since(start);
    best.generate_ms = std::min(best.generate_ms, generate);
    best.prepare_ms = std::min(best.prepare_ms, prepare);
    best.ms = std::min(best.ms, total);
    // Freed outside the timed part, as the program frees it on another thread.
    kc::StreamedStars gone = std::move(streamed);
  }
  return best;
}

// ns per galaxy_sample call at the cell centres of the Sun's neighbourhood,
// the points the Sun batch evaluates.
double galaxy_sample_cost() {
  std::vector<kc::Vec3> points;
  const kc::Vec3 sun = kc::SUN_POSITION_LY;
  for (int i = -44; i < 44; ++i)
    for (int j = -44; j < 44; ++j)
      for (int k = -44; k < 44; k += 4) points.push_back(sun + kc::Vec3{i + 0.5, j + 0.5, k + 0.5} * 5.0);
  double best = 1e300, sink = 0;
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    for (const kc::Vec3& p : points) sink += kc::galaxy_sample(p.x, p.y, p.z);
    best = std::min(best, ms_since(start) * 1e6 / points.size());
  }
  if (sink == 42) fmt::print("");  // keeps the calls alive
  return best;
}

// ns per draw_star_parameters call, with types in the proportions of ordinary stars.
double draw_cost() {
  std::vector<kc::PopulationType> kinds;
  kc::SplitMix64 pick{12345};
  double total = 0;
  for (double s : kc::POPULATION_SHARES) total += s;
  for (int n = 0; n < 400000; ++n) {
    double t = pick.next_f64() * total;
    size_t type = 0;
    while (type + 1 < kc::POPULATION_SHARES.size() && t >= kc::POPULATION_SHARES[type]) t -= kc::POPULATION_SHARES[type++];
    kinds.push_back(static_cast<kc::PopulationType>(type));
  }
  double best = 1e300, sink = 0;
  kc::SplitMix64 rng{7};
  for (int run = 0; run < 3; ++run) {
    auto start = Clock::now();
    for (kc::PopulationType kind : kinds) sink += kc::draw_star_parameters(rng, kind).luminosity;
    best = std::min(best, ms_since(start) * 1e6 / kinds.size());
  }
  if (sink == 42) fmt::print("");
  return best;
}

}  // namespace

int main() {
  kc::configure_heap();  // as the program runs
  const kc::BrightStarMix mix = kc::build_bright_star_mix();
  kc::star_colour_table();  // built once per process; not part of any batch

  const kc::StarRequest sun_request{kc::SUN_POSITION_LY, 90000, 0};
  const kc::StarRequest centre_request{{0, 0, 0}, 400000, 0};
  const kc::StarRequest outside_request{{0, 20000, 120000}, 90000, 0};  // density at its floor

  // The Sun batch and the unit costs are timed in alternation, each keeping
  // its best, so that a busy moment of the machine does not skew the ratio.
  Timed sun{1e300, {}, 0};
  double sample_ns = 1e300, draw_ns = 1e300;
  for (int round = 0; round < 5; ++round) {
    Timed t = time_batch(sun_request, mix, 1);
    if (t.ms < sun.ms) sun = t;
    sample_ns = std::min(sample_ns, galaxy_sample_cost());
    draw_ns = std::min(draw_ns, draw_cost());
  }
  const Timed centre = time_batch(centre_request, mix, 3);
  const Timed outside = time_batch(outside_request, mix, 3);

  auto print_batch = [](const char* name, const Timed& t) {
    fmt::print("batch {} ms={:.2f} cells={} stars={} drawn={}\n", name, t.ms, t.stats.cells, t.stars,
               t.stats.stars_drawn);
  };
  print_batch("sun", sun);
  print_batch("centre", centre);
  print_batch("outside", outside);
  fmt::print("cost galaxy_sample_ns={:.2f} draw_star_parameters_ns={:.2f}\n", sample_ns, draw_ns);
  double floor_ms = (sun.stats.cells * sample_ns + sun.stats.stars_drawn * draw_ns) / 1e6;
  fmt::print("overhead ratio={:.3f}\n", sun.ms / floor_ms);

  kc::WorkerPool pool(kc::machine_cores(), "bench-helper");
  auto print_prepared = [&](const char* name, const Prepared& p) {
    fmt::print("batch {}_all_cores ms={:.2f} generate_ms={:.2f} prepare_ms={:.2f} threads={}\n", name, p.ms,
               p.generate_ms, p.prepare_ms, pool.threads());
  };
  print_prepared("sun", time_prepared(sun_request, mix, pool, 9));
  print_prepared("centre", time_prepared(centre_request, mix, pool, 5));
}
