#include "sim/star_streamer.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>

#include "base/thread.h"
#include "base/worker_pool.h"
#include "sim/named_stars.h"
#include "sim/splitmix.h"
#include "sim/star_colour.h"
#include "sim/units.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

const BrightStarMix& mix() {
  static const BrightStarMix m = build_bright_star_mix();
  return m;
}

// A budget of 20000 keeps batches small: about 22000 stars within 132 ly of the Sun.
const StarRequest SUN_REQUEST{SUN_POSITION_LY, 20000, 0};

bool same_star(const StarRecord& a, const StarRecord& b) {
  return a.id == b.id && a.mass == b.mass && a.radius == b.radius && a.luminosity == b.luminosity &&
         a.temperature == b.temperature && a.star_class == b.star_class && a.position == b.position &&
         a.brightness_luminosity == b.brightness_luminosity && a.colour == b.colour;
}

bool same_batch(const StarBatch& a, const StarBatch& b) {
  if (a.centre != b.centre || a.radius != b.radius || a.stars.size() != b.stars.size()) return false;
  for (size_t i = 0; i < a.stars.size(); ++i) {
    if (!same_star(a.stars[i], b.stars[i])) return false;
  }
  return true;
}

TEST(StarBatch, NamedStarsFirstThenOrdinaryThenBright) {
  for (uint64_t seed : {0ull, 7ull}) {
    StarRequest request = SUN_REQUEST;
    request.seed = seed;
    StarBatch batch = generate_star_batch(request, mix(), nullptr);
    EXPECT_EQ(batch.centre, SUN_POSITION_LY);
    EXPECT_EQ(batch.radius, sampling_radius(SUN_POSITION_LY, 20000));
    ASSERT_GT(batch.stars.size(), NAMED_STARS.size());
    for (uint16_t row = 0; row < NAMED_STARS.size(); ++row) {
      EXPECT_TRUE(same_star(batch.stars[row], named_star_record(row))) << row;
    }
    size_t ordinary = 0, bright = 0;
    for (size_t i = NAMED_STARS.size(); i < batch.stars.size(); ++i) {
      const StarRecord& s = batch.stars[i];
      if (s.id.tag == ObjectId::Procedural) {
        ASSERT_EQ(bright, 0u) << "ordinary stars come before bright ones";
        ++ordinary;
      } else {
        ASSERT_EQ(s.id.tag, ObjectId::BrightProcedural);
        ++bright;
      }
    }
    // The radius is chosen to hold the budget; the density falls off away
    // from the plane, so somewhat fewer stars arrive.
    EXPECT_GT(ordinary, 17000u);
    EXPECT_LT(ordinary, 22000u);
    EXPECT_GT(bright, 1000u);
  }
}

TEST(StarBatch, LayersKeepTheirStarsApart) {
  StarBatch batch = generate_star_batch(SUN_REQUEST, mix(), nullptr);
  for (const StarRecord& s : batch.stars) {
    if (!s.id.is_procedural()) continue;
    bool bright = s.id.tag == ObjectId::BrightProcedural;
    double edge = bright ? 100 : 5;
    double radius = bright ? 1500 : batch.radius;
    EXPECT_LE(length(s.position - SUN_POSITION_LY), radius);
    if (bright) {
      EXPECT_GE(s.luminosity, 300);
    } else {
      EXPECT_LT(s.luminosity, 300);
    }
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(std::floor(s.position[axis] / edge), s.id.cell[axis]);  // inside its own cell
    }
    EXPECT_EQ(s.brightness_luminosity, s.luminosity);
    EXPECT_EQ(s.colour, star_colour(s.temperature));
  }
}

TEST(StarBatch, IdenticalRequestsGiveIdenticalBatches) {
  StarBatch a = generate_star_batch(SUN_REQUEST, mix(), nullptr);
  StarBatch b = generate_star_batch(SUN_REQUEST, mix(), nullptr);
  EXPECT_TRUE(same_batch(a, b));
  StarRequest other_seed = SUN_REQUEST;
  other_seed.seed = 1;
  EXPECT_FALSE(same_batch(a, generate_star_batch(other_seed, mix(), nullptr)));
}

TEST(StarBatch, StarsKeepTheirIdentityWhenTheCameraMoves) {
  StarBatch here = generate_star_batch(SUN_REQUEST, mix(), nullptr);
  StarRequest moved = SUN_REQUEST;
  moved.camera = SUN_POSITION_LY + Vec3{60, -20, 35};
  StarBatch there = generate_star_batch(moved, mix(), nullptr);
  std::unordered_map<ObjectId, StarRecord> by_id;
  for (const StarRecord& s : here.stars) by_id.emplace(s.id, s);
  size_t shared = 0;
  for (const StarRecord& s : there.stars) {
    auto it = by_id.find(s.id);
    if (it == by_id.end()) continue;
    ++shared;
    EXPECT_TRUE(same_star(it->second, s));
  }
  EXPECT_GT(shared, 5000u);
}

TEST(StarBatch, DrawOrderIsPinned) {
  // Seed 0 around the Sun: the first procedural star, three stars of one cell
  // and the first bright star. Any change in the seeds, the draw order or the
  // star physics moves these.
  struct Pinned {
    size_t index;
    ObjectId id;
    Vec3 position;
    double mass, radius, luminosity, temperature;
    int star_class;
  };
  const Pinned pinned[] = {
      {41, ObjectId::procedural(0, {-27, 11, 5201}), {-0x1.06ac138daa65ep+7, 0x1.c7831eccf9bd4p+5, 0x1.9660dfa9b6da5p+14},
       0.15460821400874625, 0.22458774298232628, 0.0031402392077112535, 2883.1947600722715, 0},
      {79, ObjectId::procedural(0, {-26, 16, 5192}), {-0x1.f5b9ea7409e1fp+6, 0x1.444e98489706cp+6, 0x1.95b138c44aad2p+14},
       0.12206647800515075, 0.18589903322526485, 0.001823474054369391, 2766.3852088728981, 0},
      {80, ObjectId::procedural(1, {-26, 16, 5192}), {-0x1.f5099e73f5655p+6, 0x1.45fca406996fdp+6, 0x1.95a2822457cbbp+14},
       0.3190063664103388, 0.40090316076253008, 0.016613699153298831, 3272.8278923582529, 0},
      {81, ObjectId::procedural(2, {-26, 16, 5192}), {-0x1.f630bf3ff903ep+6, 0x1.4fe41925516b4p+6, 0x1.95b04da14af1cp+14},
       0.72243942460326593, 0.77097651747616369, 0.2723991526049036, 4749.0548465682459, 0},
      {19910, ObjectId::bright(0, {-15, -4, 261}), {-0x1.60db5c6a47ea6p+10, -0x1.4352e3d45a022p+8, 0x1.9920cea6dca74p+14},
       12.563612011736272, 4.2315090512468867, 9840.7645725730217, 27947.045103682856, 0},
  };
  StarBatch batch = generate_star_batch(SUN_REQUEST, mix(), nullptr);
  ASSERT_EQ(batch.stars.size(), 21982u);
  for (const Pinned& p : pinned) {
    const StarRecord& s = batch.stars[p.index];
    EXPECT_EQ(s.id, p.id) << p.index;
    EXPECT_EQ(s.position, p.position) << p.index;  // SplitMix64 draws only: exact
    EXPECT_DOUBLE_EQ(s.mass, p.mass) << p.index;
    EXPECT_DOUBLE_EQ(s.radius, p.radius) << p.index;
    EXPECT_DOUBLE_EQ(s.luminosity, p.luminosity) << p.index;
    EXPECT_DOUBLE_EQ(s.temperature, p.temperature) << p.index;
    EXPECT_EQ(static_cast<int>(s.star_class), p.star_class) << p.index;
  }
}

// What decides the draw order of a batch: every star's identity and its
// position, which comes from SplitMix64 draws alone and is exact.
uint64_t batch_digest(const StarBatch& b) {
  uint64_t h = b.stars.size();
  auto add = [&](uint64_t v) { h = mix64(h ^ v); };
  for (const StarRecord& s : b.stars) {
    add(s.id.tag);
    add(s.id.row);
    add(s.id.index);
    add(s.id.number);
    for (int32_t c : s.id.cell) add(static_cast<uint32_t>(c));
    add(std::bit_cast<uint64_t>(s.position.x));
    add(std::bit_cast<uint64_t>(s.position.y));
    add(std::bit_cast<uint64_t>(s.position.z));
  }
  return h;
}

TEST(StarBatch, WholeBatchesArePinned) {
  // Every star of these batches, in order: a density a bit off, a star count
  // or a cell drawn in another order changes the digest.
  struct Pinned {
    StarRequest request;
    size_t stars;
    uint64_t digest;
  } pinned[] = {
      {SUN_REQUEST, 21982, 0xb6db723d36465ed8},
      {{SUN_POSITION_LY, 20000, 7}, 21728, 0x7504e4755272a6aa},
      {{{0, 0, 0}, 20000, 0}, 902469, 0x43bab2f8260a9b81},  // the bright layer fills the bulge
      {{{0, 20000, 120000}, 20000, 0}, 51, 0xde47d144dad7f726},
      {{{-8000, 400, -2000}, 60000, 0}, 174347, 0x113a0f603a8c2f02},  // in the bar
  };
  for (const Pinned& p : pinned) {
    const StarBatch batch = generate_star_batch(p.request, mix(), nullptr);
    EXPECT_EQ(batch.stars.size(), p.stars) << p.request.camera.x << " " << p.request.camera.z;
    EXPECT_EQ(batch_digest(batch), p.digest) << p.request.camera.x << " " << p.request.camera.z;
  }
}

TEST(StarBatch, CellRangesSaturateWithoutOverflow) {
  // The sphere reaches past the last i32 cell index; the cell loop must stop there.
  StarRequest edge{{2147483647.0 * 5 + 300, 0, 0}, 20000, 3};
  StarBatch batch = generate_star_batch(edge, mix(), nullptr);
  EXPECT_EQ(batch.radius, 320);
  ASSERT_GE(batch.stars.size(), NAMED_STARS.size());
  // A wrapped index would sample cells on the far side of the grid: every
  // procedural star must lie around the camera, on the near side of the edge.
  for (size_t i = NAMED_STARS.size(); i < batch.stars.size(); ++i) {
    const StarRecord& s = batch.stars[i];
    ASSERT_TRUE(s.id.is_procedural());
    EXPECT_LE(length(s.position - edge.camera), batch.radius + 10) << i;
    EXPECT_GT(s.position.x, 0) << i;
  }
  for (double far : {1e300, -1e300, std::numeric_limits<double>::infinity()}) {
    StarBatch b = generate_star_batch({{far, far, far}, 20000, 3}, mix(), nullptr);
    EXPECT_EQ(b.stars.size(), NAMED_STARS.size());
  }
}

// A catalogue of five stars around the Sun.
StarCatalogue small_catalogue() {
  StarCatalogue c;
  auto add = [&](std::array<float, 3> p, float luminosity) {
    c.star_position.push_back(p);
    c.star_luminosity.push_back(luminosity);
    c.star_temperature.push_back(5000);
    c.star_abs_magnitude.push_back(5000);
    c.star_class.push_back(0);
    c.star_flags.push_back(0);
    c.star_tycho.push_back({0, 0, 0});
  };
  add({0, 0, 0}, 1);          // at the Sun: d^2 is raised to 1e-12
  add({4, 0, 0}, 0.5);        // inside the sampling radius
  add({0, 0, 1000}, 0.5);     // too far and too faint
  add({0, 0, -1000}, 100);    // far, but brighter than magnitude 8.5
  add({50, 50, 50}, 0.0001);  // inside
  return c;
}

TEST(StarBatch, ReferenceGalaxyWithCatalogue) {
  StarCatalogue catalogue = small_catalogue();
  StarBatch batch = generate_star_batch(SUN_REQUEST, mix(), &catalogue);
  const uint16_t expected_named[] = {0, 37, 38, 39, 40};  // the Sun and the black holes
  size_t at = 0;
  for (uint16_t row : expected_named) EXPECT_EQ(batch.stars[at++].id, ObjectId::named(row));
  for (uint32_t index : {0u, 1u, 3u, 4u}) EXPECT_EQ(batch.stars[at++].id, ObjectId::catalogue(index));
  EXPECT_TRUE(batch.stars[at].id.is_procedural());
  EXPECT_EQ(batch.stars[6].position, (Vec3{4, 65, 26000}));

  size_t procedural = 0;
  for (const StarRecord& s : batch.stars) {
    if (!s.id.is_procedural()) continue;
    ++procedural;
    double d = length(s.position - SUN_POSITION_LY);
    EXPECT_GE(d, 15);
    EXPECT_GE(4.83 - 2.5 * std::log10(s.luminosity / 0.796) + 5 * std::log10(d / 32.615638), 10.5);
  }
  EXPECT_GT(procedural, 1000u);

  // Other universes have no real catalogue.
  StarRequest other = SUN_REQUEST;
  other.seed = 9;
  StarBatch without = generate_star_batch(other, mix(), &catalogue);
  for (uint16_t row = 0; row < NAMED_STARS.size(); ++row) EXPECT_EQ(without.stars[row].id, ObjectId::named(row));
  for (const StarRecord& s : without.stars) EXPECT_NE(s.id.tag, ObjectId::Catalogue);
  EXPECT_TRUE(same_batch(without, generate_star_batch(other, mix(), nullptr)));
}

// A catalogue of n stars scattered within 90 light-years of the Sun, all
// streamed around it: enough for the catalogue to be shared out in pieces.
StarCatalogue scattered_catalogue(size_t n) {
  StarCatalogue c;
  SplitMix64 rng{2024};
  for (size_t i = 0; i < n; ++i) {
    c.star_position.push_back({float(rng.next_f64() * 120 - 60), float(rng.next_f64() * 60 - 30),
                               float(rng.next_f64() * 120 - 60)});
    c.star_luminosity.push_back(float(std::exp(rng.next_f64() * 12 - 6)));
    c.star_temperature.push_back(uint16_t(2500 + rng.next_f64() * 30000));
    c.star_abs_magnitude.push_back(int16_t(rng.next_f64() * 20000 - 5000));
    c.star_class.push_back(uint8_t(rng.next_f64() * 6));
    c.star_flags.push_back(0);
    c.star_tycho.push_back({0, 0, 0});
  }
  return c;
}

TEST(StarStreamer, BatchesAreTheSameOnOneTwoAndEightThreads) {
  const StarCatalogue catalogue = scattered_catalogue(60000);
  struct Case {
    const char* where;
    StarRequest request;
    const StarCatalogue* catalogue;
  } cases[] = {
      {"the Sun", SUN_REQUEST, nullptr},
      {"the Sun with a catalogue", SUN_REQUEST, &catalogue},
      {"the centre", {{0, 0, 0}, 20000, 0}, nullptr},
      {"outside the galaxy", {{0, 20000, 120000}, 20000, 0}, nullptr},
      {"another universe", {SUN_POSITION_LY + Vec3{30, -10, 5}, 20000, 99}, &catalogue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    StarBatchStats alone_stats;
    const StarBatch alone = generate_star_batch(c.request, mix(), c.catalogue, &alone_stats);
    for (size_t threads : {2, 8}) {
      SCOPED_TRACE(threads);
      WorkerPool workers(threads, "test-helper");
      StarBatchStats stats;
      const StarBatch shared = generate_star_batch(c.request, mix(), c.catalogue, &stats, &workers);
      ASSERT_EQ(shared.stars.size(), alone.stars.size());
      for (size_t i = 0; i < alone.stars.size(); ++i) {
        ASSERT_TRUE(same_star(shared.stars[i], alone.stars[i])) << "star " << i;
      }
      EXPECT_TRUE(same_batch(shared, alone));
      EXPECT_EQ(stats.cells, alone_stats.cells);
      EXPECT_EQ(stats.stars_drawn, alone_stats.stars_drawn);
    }
  }
}

// The worker as the run function starts it. spawn_thread takes a copyable
// body, so the move-only receiver travels in a shared holder.
std::thread start_streamer(Receiver<StarRequest> requests, Sender<StarBatch> batches,
                           size_t threads = machine_cores()) {
  auto holder = std::make_shared<Receiver<StarRequest>>(std::move(requests));
  auto shared_mix = std::make_shared<const BrightStarMix>(mix());
  return spawn_thread("star-streamer", [holder, batches, shared_mix, threads] {
    star_streamer_entry(std::move(*holder), batches, shared_mix, threads);
  });
}

// A worker whose first batch, once built, waits until the test lets it go:
// meanwhile the test knows the worker is busy with its first request.
// A wait on a worker fails after this long instead of hanging the test; no
// working run comes near it.
constexpr auto HUNG_WORKER = std::chrono::minutes(1);

struct HeldFirstBatch {
  std::promise<void> built;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();

  // Waits until the worker holds its first batch.
  ::testing::AssertionResult wait_built() {
    if (built.get_future().wait_for(HUNG_WORKER) == std::future_status::ready)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the streamer never built its first batch";
  }
};

std::thread start_held_streamer(Receiver<StarRequest> requests, Sender<StarBatch> batches,
                                std::shared_ptr<HeldFirstBatch> held) {
  auto holder = std::make_shared<Receiver<StarRequest>>(std::move(requests));
  auto shared_mix = std::make_shared<const BrightStarMix>(mix());
  return spawn_thread("star-streamer", [holder, batches, shared_mix, held] {
    bool first = true;
    star_streamer_entry(std::move(*holder), batches, shared_mix, [held, first](StarBatch batch, WorkerPool&) mutable {
      if (std::exchange(first, false)) {
        held->built.set_value();
        held->released.wait();
      }
      return batch;
    });
  });
}

// The names the kernel holds for this process's threads, with their counts.
std::map<std::string, int> thread_names() {
  std::map<std::string, int> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) ++names[name];
  }
  return names;
}

TEST(StarStreamer, AnswersRequestsAndEndsWhenTheRequestsStop) {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  std::thread worker = start_streamer(std::move(request_rx), std::move(batch_tx));

  StarRequest request = SUN_REQUEST;
  request.seed = 42;
  request.generation = 3;
  // The main thread's seed is its own: the worker draws with the request's.
  set_universe_seed(7);
  ASSERT_TRUE(request_tx.send(request));
  std::optional<StarBatch> batch = batch_rx.recv();
  ASSERT_TRUE(batch.has_value());
  EXPECT_TRUE(same_batch(*batch, generate_star_batch(request, mix(), nullptr)));
  EXPECT_EQ(batch->seed, 42u);
  EXPECT_EQ(batch->generation, 3u);
  EXPECT_EQ(universe_seed(), 7u);

  { Sender<StarRequest> closing = std::move(request_tx); }
  worker.join();  // the worker ends by itself
  EXPECT_EQ(batch_rx.recv(), std::nullopt);
  set_universe_seed(0);
}

TEST(StarStreamer, OnlyTheNewestWaitingRequestIsAnswered) {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  StarRequest older = SUN_REQUEST, newer = SUN_REQUEST;
  older.camera.x += 1000;
  newer.camera.x -= 1000;
  // Both wait before the worker starts, as when it was busy.
  ASSERT_TRUE(request_tx.send(older));
  ASSERT_TRUE(request_tx.send(newer));
  { Sender<StarRequest> closing = std::move(request_tx); }
  std::thread worker = start_streamer(std::move(request_rx), std::move(batch_tx));
  worker.join();

  std::vector<StarBatch> batches = batch_rx.drain();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].centre, newer.camera);
}

TEST(StarStreamer, EndsWhenNobodyTakesItsBatches) {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  std::thread worker = start_streamer(std::move(request_rx), std::move(batch_tx));
  { Receiver<StarBatch> gone = std::move(batch_rx); }
  ASSERT_TRUE(request_tx.send(SUN_REQUEST));
  worker.join();  // the send failed and the worker ended although requests stay open
  EXPECT_FALSE(request_tx.send(SUN_REQUEST));  // and its request receiver is gone
}

TEST(StarStreamer, RequestsQueuedWhileBusyAreAnsweredByTheNewestOnly) {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  auto held = std::make_shared<HeldFirstBatch>();
  std::thread worker = start_held_streamer(std::move(request_rx), std::move(batch_tx), held);
  StarRequest busy{SUN_POSITION_LY, 20000, 7}, stale = SUN_REQUEST, newest = SUN_REQUEST;
  stale.camera.x += 500;
  newest.camera.x -= 500;
  ASSERT_TRUE(request_tx.send(busy));
  ASSERT_TRUE(held->wait_built());
  ASSERT_TRUE(request_tx.send(stale));
  ASSERT_TRUE(request_tx.send(newest));
  held->release.set_value();

  std::optional<StarBatch> first = batch_rx.recv(), second = batch_rx.recv();
  { Sender<StarRequest> closing = std::move(request_tx); }
  worker.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->centre, busy.camera);
  EXPECT_EQ(second->centre, newest.camera);
  EXPECT_TRUE(batch_rx.drain().empty());
}

TEST(StarStreamer, ACatalogueSwappedDuringARequestServesTheNextOne) {
  star_catalogue_slot().set(std::make_shared<const StarCatalogue>(small_catalogue()));
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  auto held = std::make_shared<HeldFirstBatch>();
  std::thread worker = start_held_streamer(std::move(request_rx), std::move(batch_tx), held);
  ASSERT_TRUE(request_tx.send(SUN_REQUEST));
  ASSERT_TRUE(held->wait_built());
  StarCatalogue one = small_catalogue();
  one.star_luminosity.resize(1);
  one.star_temperature.resize(1);
  one.star_abs_magnitude.resize(1);
  one.star_position.resize(1);
  one.star_class.resize(1);
  one.star_flags.resize(1);
  one.star_tycho.resize(1);
  star_catalogue_slot().set(std::make_shared<const StarCatalogue>(one));
  held->release.set_value();
  std::optional<StarBatch> during = batch_rx.recv();
  ASSERT_TRUE(request_tx.send(SUN_REQUEST));
  std::optional<StarBatch> after = batch_rx.recv();
  { Sender<StarRequest> closing = std::move(request_tx); }
  worker.join();
  star_catalogue_slot().set(nullptr);

  auto catalogue_stars = [](const StarBatch& b) {
    size_t n = 0;
    for (const StarRecord& s : b.stars) n += s.id.tag == ObjectId::Catalogue;
    return n;
  };
  ASSERT_TRUE(during && after);
  EXPECT_EQ(catalogue_stars(*during), 4u) << "the batch in progress keeps the catalogue it started with";
  EXPECT_EQ(catalogue_stars(*after), 1u);
}

TEST(StarStreamer, ShutdownWhileBusyEndsTheWorker) {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  auto held = std::make_shared<HeldFirstBatch>();
  std::thread worker = start_held_streamer(std::move(request_rx), std::move(batch_tx), held);
  ASSERT_TRUE(request_tx.send(SUN_REQUEST));
  ASSERT_TRUE(held->wait_built());
  { Sender<StarRequest> closing = std::move(request_tx); }
  { Receiver<StarBatch> gone = std::move(batch_rx); }
  held->release.set_value();
  worker.join();  // it finishes the batch, fails to hand it over and ends
}

TEST(StarStreamer, HelpersAreNamedAndEndWithTheStreamer) {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  std::thread worker = start_streamer(std::move(request_rx), std::move(batch_tx), 3);
  ASSERT_TRUE(request_tx.send(SUN_REQUEST));
  std::optional<StarBatch> batch = batch_rx.recv();
  ASSERT_TRUE(batch.has_value());
  EXPECT_TRUE(same_batch(*batch, generate_star_batch(SUN_REQUEST, mix(), nullptr)));
  std::map<std::string, int> names = thread_names();
  EXPECT_EQ(names["star-streamer"], 1);
  EXPECT_EQ(names[STAR_HELPER_THREAD], 2);
  { Sender<StarRequest> closing = std::move(request_tx); }
  worker.join();
  // The helpers end before the streamer does; the kernel lets go of a thread
  // a moment after it has been joined.
  const auto deadline = std::chrono::steady_clock::now() + HUNG_WORKER;
  for (;;) {
    names = thread_names();
    if (names.count("star-streamer") + names.count(STAR_HELPER_THREAD) == 0) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a star helper thread is left running";
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

TEST(StarStreamer, ReadsTheLoadedCatalogueForSeedZero) {
  star_catalogue_slot().set(std::make_shared<const StarCatalogue>(small_catalogue()));
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StarBatch>();
  std::thread worker = start_streamer(std::move(request_rx), std::move(batch_tx));
  ASSERT_TRUE(request_tx.send(SUN_REQUEST));
  std::optional<StarBatch> batch = batch_rx.recv();
  { Sender<StarRequest> closing = std::move(request_tx); }
  worker.join();
  star_catalogue_slot().set(nullptr);
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(batch->stars[5].id, ObjectId::catalogue(0));
}

}  // namespace
}  // namespace kc
