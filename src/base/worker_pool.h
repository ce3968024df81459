#pragma once
// A fixed set of named threads that work through the pieces of one job
// together with the thread that hands the job over. The threads are started
// once and wait between jobs, so a job costs a wake-up, not a thread start.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kc {

// The processor cores this process may run on, at least 1.
size_t machine_cores();

namespace detail {
// Starts one helper of a pool through spawn_thread (in thread.cpp), so that it
// is named and a fault in it is reported; throws when the system refuses.
std::thread start_pool_helper(const std::string& name, std::function<void()> body);
}  // namespace detail

class WorkerPool {
 public:
  // threads in all, the caller's included: threads - 1 helpers named name are
  // started now (through spawn_thread) and live as long as the pool. When the
  // system refuses a thread the pool works with the helpers it has.
  explicit WorkerPool(size_t threads = 1, std::string name = "worker");
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads that take part in a job, the caller's included.
  size_t threads() const { return helpers_.size() + 1; }

  // Calls piece(k) once for every k in [0, pieces) and returns when all are
  // done. Pieces are taken in ascending order by whichever thread is free,
  // the caller's included, so a piece must not depend on another running
  // before it. Every piece runs; the first fault a piece throws is thrown
  // again here once all are done. Not to be called from inside a piece.
  void run(size_t pieces, const std::function<void(size_t)>& piece);

  // run over [0, count) cut into about pieces_per_thread ranges per thread:
  // range(begin, end) for each.
  void run_ranges(size_t count, size_t pieces_per_thread,
                  const std::function<void(size_t begin, size_t end)>& range);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> helpers_;
};

// Asks the system for the pages of [data, data + bytes) now, ready to be
// written, spread over the pool's threads. Touching fresh memory page by page
// from one thread costs more than filling it: the kernel's page faults then
// come one after another. Without the system's support it does nothing, and
// the pages come as they are first written.
void prefault_for_writing(WorkerPool& pool, void* data, size_t bytes);

}  // namespace kc
