#include "base/worker_pool.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/heap.h"

namespace kc {

size_t machine_cores() {
  // The cores this process may run on (taskset, a container's CPU set), not
  // all the machine has: threads beyond them only take turns.
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return static_cast<size_t>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

struct WorkerPool::Shared {
  std::mutex lock;
  std::condition_variable wake;      // helpers: a new job, or the end
  std::condition_variable finished;  // the caller: the last piece is done
  bool stopping = false;

  // The current job, written under the lock before helpers are woken.
  uint32_t job = 0;
  const std::function<void(size_t)>* piece = nullptr;
  size_t pieces = 0;
  std::exception_ptr fault;

  // The job's number in the high half, the next piece in the low half: a
  // helper that wakes late for a job already done cannot take a piece of the
  // next one with the old job's function.
  std::atomic<uint64_t> ticket{0};
  std::atomic<size_t> done{0};

  // Takes and runs pieces of job until none is left.
  void work(uint32_t job_number, const std::function<void(size_t)>& body, size_t count) {
    uint64_t t = ticket.load(std::memory_order_relaxed);
    for (;;) {
      if (uint32_t(t >> 32) != job_number || (t & 0xFFFFFFFFu) >= count) return;
      if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_relaxed)) continue;
      try {
        body(size_t(t & 0xFFFFFFFFu));
      } catch (...) {
        std::lock_guard guard(lock);
        if (!fault) fault = std::current_exception();
      }
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        // Under the lock, so the caller cannot miss it between its test and its wait.
        { std::lock_guard guard(lock); }
        finished.notify_one();
      }
      t = ticket.load(std::memory_order_relaxed);
    }
  }

  void helper() {
    uint32_t seen = 0;
    for (;;) {
      std::unique_lock guard(lock);
      wake.wait(guard, [&] { return stopping || job != seen; });
      if (stopping) return;
      seen = job;
      const std::function<void(size_t)>* body = piece;
      const size_t count = pieces;
      guard.unlock();
      work(seen, *body, count);
    }
  }
};

WorkerPool::WorkerPool(size_t threads, std::string name) : shared_(std::make_shared<Shared>()) {
  for (size_t k = 1; k < threads; ++k) {
    try {
      helpers_.push_back(detail::start_pool_helper(name, [shared = shared_] { shared->helper(); }));
    } catch (const std::exception&) {
      break;  // fewer threads do the same work
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard guard(shared_->lock);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WorkerPool::run(size_t pieces, const std::function<void(size_t)>& piece) {
  if (pieces == 0) return;
  if (helpers_.empty() || pieces == 1) {
    std::exception_ptr fault;
    for (size_t k = 0; k < pieces; ++k) {
      try {
        piece(k);
      } catch (...) {
        if (!fault) fault = std::current_exception();
      }
    }
    if (fault) std::rethrow_exception(fault);
    return;
  }
  if (pieces > 0xFFFFFFFFu) throw std::length_error("a job of more than 2^32 pieces");
  Shared& s = *shared_;
  uint32_t job;
  {
    std::lock_guard guard(s.lock);
    job = ++s.job;
    s.piece = &piece;
    s.pieces = pieces;
    s.fault = nullptr;
    s.done.store(0, std::memory_order_relaxed);
    s.ticket.store(uint64_t(job) << 32, std::memory_order_relaxed);
  }
  s.wake.notify_all();
  s.work(job, piece, pieces);
  std::exception_ptr fault;
  {
    std::unique_lock guard(s.lock);
    s.finished.wait(guard, [&] { return s.done.load(std::memory_order_acquire) == pieces; });
    fault = std::exchange(s.fault, nullptr);
  }
  if (fault) std::rethrow_exception(fault);
}

void WorkerPool::run_ranges(size_t count, size_t pieces_per_thread,
                            const std::function<void(size_t begin, size_t end)>& range) {
  if (count == 0) return;
  const size_t pieces = std::min(count, std::max<size_t>(1, threads() * pieces_per_thread));
  run(pieces, [&](size_t k) { range(count * k / pieces, count * (k + 1) / pieces); });
}

void prefault_for_writing(WorkerPool& pool, void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t PAGE = 4096;
  // Whole pages inside the block only: its first and last pages may hold
  // other data, and they are faulted in as written anyway.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + PAGE - 1) & ~(PAGE - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(PAGE - 1);
  if (end <= begin) return;
  const size_t pages = (end - begin) / PAGE;
  // Small blocks are not worth waking the helpers for.
  if (pages < 256) return;
  advise_huge_pages(data, bytes);
  pool.run_ranges(pages, 1, [&](size_t first, size_t last) {
    // The answer is not needed: where the system says no, the pages come when written.
    (void)::madvise(reinterpret_cast<void*>(begin + first * PAGE), (last - first) * PAGE, MADV_POPULATE_WRITE);
  });
#else
  (void)pool;
  (void)data;
  (void)bytes;
#endif
}

}  // namespace kc
