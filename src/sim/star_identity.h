#pragma once
// From a star's identity back to the star: its record and the stable seed of
// its planetary system.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/uninitialized_vector.h"
#include "sim/star.h"
#include "sim/star_list.h"

namespace kc {

class WorkerPool;

// Position of every star of the streamed star list in that list, by identity.
// The listed stars (records) are found through a flat open-addressing table
// of list positions, at most half full: 4 bytes a slot, and no ids kept, since
// a look-up compares those of the list. The procedural stars through a table
// of the list's runs by cell, each run's stars in the order of their numbers:
// a few bytes a cell, for the million stars of a batch near the galactic
// centre.
class StarIndex {
 public:
  StarIndex() = default;
  // Of `stars`; where two stars share an id, the later one is found. The
  // listed stars are indexed on the workers' threads too when they are given
  // and the list is long.
  explicit StarIndex(const StarList& stars, WorkerPool* workers = nullptr);

  // The position in `stars` (the list the index was built from) of the star
  // with this id; none when the list holds no such star.
  std::optional<uint32_t> find(const StarList& stars, const ObjectId& id) const;

  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

 private:
  static constexpr uint32_t EMPTY = 0xFFFFFFFFu;
  void index_listed(std::span<const StarRecord> stars, WorkerPool& pool);
  void index_runs(const StarList& stars);
  // Fills `building` (each taken slot a list position under the high half of
  // its star's hash) region by region on the pool's threads.
  void fill_in_regions(std::span<uint64_t> building, std::span<const StarRecord> stars, WorkerPool& pool);
  std::optional<uint32_t> find_drawn(const StarList& stars, const ObjectId& id) const;
  UninitializedVector<uint32_t> slots_;      // a listed star's position or EMPTY; the size is a power of two
  UninitializedVector<uint32_t> run_slots_;  // a run or EMPTY; the size is a power of two
  size_t count_ = 0;
};

// Whether the listed stars of an index are indexed on the pool's threads, not
// on the calling thread alone: below 32768 stars a thread, sharing it out
// costs more than it saves.
bool index_shared_out(size_t stars, const WorkerPool& pool);

// Each star's position in the list, by identity.
StarIndex build_star_index(const StarList& stars, WorkerPool* workers = nullptr);

// The root seed of a star's planetary system. Named and catalogue stars keep
// theirs in every universe; procedural stars change with the universe seed.
uint64_t object_seed(const ObjectId& id);

// The star's record: from the streamed list when it holds the star, else from
// the named-star table or the loaded star catalogue; none for a procedural star
// that is not streamed.
std::optional<StarRecord> resolve_object(const StarList& local_stars, const StarIndex& star_index, const ObjectId& id);

}  // namespace kc
