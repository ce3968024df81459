#include "base/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <latch>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"

namespace kc {
namespace {

TEST(WorkerPool, MachineCoresAreTheCoresAThreadMayRunOn) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(machine_cores(), size_t(CPU_COUNT(&allowed)));
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  // A thread held to one core, as under taskset -c.
  size_t seen = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) seen = machine_cores();
  }).join();
  EXPECT_EQ(seen, 1u);
}

TEST(WorkerPool, EveryPieceRunsExactlyOnce) {
  for (size_t threads : {1, 2, 8}) {
    WorkerPool pool(threads, "pool-test");
    EXPECT_EQ(pool.threads(), threads);
    for (size_t pieces : {0, 1, 3, 1000}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << pieces << " pieces");
      std::vector<std::atomic<int>> runs(pieces);
      pool.run(pieces, [&](size_t k) { runs[k].fetch_add(1, std::memory_order_relaxed); });
      // Every piece is done, and seen done, when run returns.
      for (size_t k = 0; k < pieces; ++k) ASSERT_EQ(runs[k].load(std::memory_order_relaxed), 1) << k;
    }
  }
}

TEST(WorkerPool, AllThreadsWorkAtOnceTheHelpersNamed) {
  constexpr size_t THREADS = 4;
  WorkerPool pool(THREADS, "pool-test");
  const std::string caller = current_thread_name();
  // Each piece waits for all the others: run returns only if every thread of
  // the pool, the caller's included, holds one piece at the same time.
  std::latch together(THREADS);
  std::mutex lock;
  std::map<std::string, int> names;
  pool.run(THREADS, [&](size_t) {
    together.arrive_and_wait();
    std::lock_guard guard(lock);
    ++names[current_thread_name()];
  });
  EXPECT_EQ(names, (std::map<std::string, int>{{caller, 1}, {"pool-test", int(THREADS) - 1}}));
}

TEST(WorkerPool, HelpersStartedFromALoweredThreadShareItsPriority) {
  // As the star streamer runs: its thread lowers itself, then starts its pool.
  std::vector<int> nice;
  std::mutex lock;
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  spawn_thread("lowered", [&] {
    lower_thread_priority();
    WorkerPool pool(3, "lowered-helper");
    std::latch together(3);
    pool.run(3, [&](size_t) {
      together.arrive_and_wait();
      std::lock_guard guard(lock);
      nice.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
    });
  }).join();
  // Lower than the caller's and the same for every helper; the caller keeps its own.
  ASSERT_EQ(nice.size(), 3u);
  for (int n : nice) {
    EXPECT_GT(n, own);
    EXPECT_EQ(n, nice[0]);
  }
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), own);
}

TEST(WorkerPool, AFaultIsThrownToTheCallerOnceEveryPieceHasRun) {
  for (size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads, "pool-test");
    std::atomic<int> ran{0};
    try {
      pool.run(100, [&](size_t k) {
        ran.fetch_add(1);
        if (k == 37 || k == 90) throw std::runtime_error("piece " + std::to_string(k));
      });
      ADD_FAILURE() << "no fault came back";
    } catch (const std::runtime_error& e) {
      // On several threads either fault may come first.
      const std::string what = e.what();
      EXPECT_TRUE(what == "piece 37" || what == "piece 90") << what;
    }
    EXPECT_EQ(ran.load(), 100);
    // The pool goes on working.
    std::atomic<int> after{0};
    pool.run(10, [&](size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 10);
  }
}

TEST(WorkerPool, ManyShortJobsInARowEachSeeOnlyTheirOwnPieces) {
  // A helper that wakes late for a job already finished must not take a
  // piece of the next: each job's pieces write into that job's own vector,
  // gone when the job returns.
  WorkerPool pool(8, "pool-test");
  for (int job = 0; job < 3000; ++job) {
    const size_t pieces = size_t(job % 7);
    std::vector<int> runs(pieces, 0);
    pool.run(pieces, [&runs](size_t k) { ++runs[k]; });
    ASSERT_EQ(std::accumulate(runs.begin(), runs.end(), 0), int(pieces)) << job;
    for (int r : runs) ASSERT_EQ(r, 1) << job;
  }
}

TEST(WorkerPool, RangesCoverEveryIndexOnceInOrder) {
  struct Case {
    size_t threads, count, per_thread;
  } cases[] = {{1, 0, 4}, {1, 10, 4}, {3, 10, 4}, {8, 5, 4}, {8, 100003, 2}, {2, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " items");
    WorkerPool pool(c.threads, "pool-test");
    std::mutex lock;
    std::vector<std::pair<size_t, size_t>> ranges;
    pool.run_ranges(c.count, c.per_thread, [&](size_t begin, size_t end) {
      std::lock_guard guard(lock);
      ranges.emplace_back(begin, end);
    });
    std::sort(ranges.begin(), ranges.end());
    size_t next = 0;
    for (const auto& [begin, end] : ranges) {
      EXPECT_EQ(begin, next);
      EXPECT_LT(begin, end) << "no empty range";
      next = end;
    }
    EXPECT_EQ(next, c.count);
    EXPECT_LE(ranges.size(), std::max<size_t>(1, c.threads * c.per_thread));
  }
}

TEST(WorkerPool, PrefaultingKeepsWhatTheMemoryHolds) {
  WorkerPool pool(4, "pool-test");
  // Some pages already written, the rest never touched.
  const size_t n = (8 << 20) / sizeof(uint64_t);
  std::unique_ptr<uint64_t[]> block(new uint64_t[n]);
  for (size_t i = 0; i < n / 2; ++i) block[i] = i * 0x9E3779B97F4A7C15ull;
  prefault_for_writing(pool, block.get() + 3, (n - 3) * sizeof(uint64_t));  // not page-aligned
  for (size_t i = 0; i < n / 2; ++i) ASSERT_EQ(block[i], i * 0x9E3779B97F4A7C15ull) << i;
  for (size_t i = n / 2; i < n; ++i) block[i] = i;
  for (size_t i = n / 2; i < n; ++i) ASSERT_EQ(block[i], i) << i;
  prefault_for_writing(pool, nullptr, 0);
  prefault_for_writing(pool, block.get(), 1);
}

}  // namespace
}  // namespace kc
