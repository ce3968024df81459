#include "sim/star_identity.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

#include "base/uninitialized_vector.h"
#include "base/worker_pool.h"
#include "data/star_catalogue.h"
#include "sim/catalogue_stars.h"
#include "sim/named_stars.h"
#include "sim/splitmix.h"
#include "sim/universe_seed.h"

namespace kc {

namespace {

// Cell coordinates enter sign-extended to 64 bits.
uint64_t wide(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

}  // namespace

uint64_t object_seed(const ObjectId& id) {
  switch (id.tag) {
    case ObjectId::Named: return mix64(uint64_t{id.row} ^ 0xCA7A1060ull);
    case ObjectId::Catalogue: return mix64((uint64_t{id.index} << 8) ^ 0x4EA157A2ull);
    case ObjectId::Procedural:
    case ObjectId::BrightProcedural: {
      uint64_t layer = id.tag == ObjectId::Procedural ? 0xD1A0 : 0xB416;
      uint64_t h = mix64(universe_seed());
      h = mix64(h ^ ((uint64_t{id.number} << 20) | layer));
      h = mix64(h ^ wide(id.cell[0]));
      h = mix64(h ^ std::rotl(wide(id.cell[1]), 21));
      return mix64(h ^ std::rotl(wide(id.cell[2]), 42));
    }
    default: return 0;
  }
}

namespace {

// While building, each slot holds its star's position in the low half and
// the high half of its hash in the high half, so that a probe passes other
// stars without reading their ids from the list.
constexpr uint64_t FREE_SLOT = 0xFFFFFFFFu;

// Puts star i into the slots from s up to (not including) stop, probing
// linearly: true once it is in, or has replaced the earlier star of its id;
// false when every slot it passed is taken by another star. `added` counts
// the stars that took a free slot.
bool probe_in(std::span<uint64_t> building, std::span<const StarRecord> stars, size_t i, uint64_t h, size_t s,
              size_t stop, size_t& added) {
  const size_t mask = building.size() - 1;
  const uint64_t entry = (h & ~FREE_SLOT) | i;
  for (; s != stop; s = (s + 1) & mask) {
    if (building[s] == FREE_SLOT) {
      building[s] = entry;
      ++added;
      return true;
    }
    if ((building[s] ^ entry) >> 32 == 0 && stars[building[s] & FREE_SLOT].id == stars[i].id) {
      building[s] = entry;  // the later of two equal ids
      return true;
    }
  }
  return false;
}

// Puts star i in from its first slot, probing round the whole table if need
// be: at most half the slots are taken, so it finds a free one before it
// comes round.
void probe_all_round(std::span<uint64_t> building, std::span<const StarRecord> stars, size_t i, uint64_t h,
                     size_t& added) {
  const size_t mask = building.size() - 1;
  probe_in(building, stars, i, h, h & mask, ((h & mask) + mask) & mask, added);
}

}  // namespace

bool index_shared_out(size_t stars, const WorkerPool& pool) { return stars >= (size_t{1} << 15) * pool.threads(); }

StarIndex::StarIndex(const StarList& stars, WorkerPool* workers) {
  if (stars.size() >= EMPTY) throw std::length_error("a star list too long to index");
  WorkerPool alone;
  index_listed(stars.listed(), workers && index_shared_out(stars.listed().size(), *workers) ? *workers : alone);
  index_runs(stars);
}

void StarIndex::index_listed(std::span<const StarRecord> stars, WorkerPool& pool) {
  if (stars.empty()) return;
  size_t slots = 16;
  while (slots < 2 * stars.size()) slots *= 2;
  const ObjectIdHash hash;
  UninitializedVector<uint64_t> building(slots);
  if (pool.threads() == 1) {
    std::fill(building.begin(), building.end(), FREE_SLOT);
    for (size_t i = 0; i < stars.size(); ++i) {
      const uint64_t h = hash(stars[i].id);
      probe_all_round(building, stars, i, h, count_);
    }
  } else {
    fill_in_regions(building, stars, pool);
  }
  slots_.resize(slots);
  prefault_for_writing(pool, slots_.data(), slots * sizeof(uint32_t));
  pool.run_ranges(slots, 1, [&](size_t begin, size_t end) {
    for (size_t s = begin; s < end; ++s) slots_[s] = static_cast<uint32_t>(building[s]);
  });
}

namespace {

// A run's cell and layer, hashed.
uint64_t run_hash(bool bright, const std::array<int32_t, 3>& cell) {
  uint64_t h = mix64(bright ? 0xB416 : 0xD1A0);
  for (int32_t c : cell) h = mix64(h ^ static_cast<uint32_t>(c));
  return h;
}

}  // namespace

void StarIndex::index_runs(const StarList& stars) {
  const std::span<const DrawnRun> runs = stars.runs();
  count_ += stars.drawn().size();
  if (runs.empty()) return;
  size_t slots = 16;
  while (slots < 2 * runs.size()) slots *= 2;
  run_slots_.resize(slots);
  std::fill(run_slots_.begin(), run_slots_.end(), EMPTY);
  const size_t mask = slots - 1;
  for (size_t r = 0; r < runs.size(); ++r) {
    const bool bright = r >= stars.first_bright_run();
    // A cell is drawn once a layer; should it come again, the later run is found.
    for (size_t s = run_hash(bright, runs[r].cell) & mask;; s = (s + 1) & mask) {
      const uint32_t at = run_slots_[s];
      if (at == EMPTY || ((at >= stars.first_bright_run()) == bright && runs[at].cell == runs[r].cell)) {
        run_slots_[s] = static_cast<uint32_t>(r);
        break;
      }
    }
  }
}

void StarIndex::fill_in_regions(std::span<uint64_t> building, std::span<const StarRecord> stars, WorkerPool& pool) {
  const size_t slots = building.size(), mask = slots - 1;
  const ObjectIdHash hash;
  // The table is cut into regions of consecutive slots, each filled by one
  // thread with the stars whose first slot lies in it, in list order. A star
  // that finds its region full to the end is put in afterwards, probing on
  // into the next: every slot it passed stays taken, so a lookup still finds
  // it, and two stars of one id share their first slot and so their region,
  // which keeps the later of them the one found.
  size_t regions = 1;
  while (regions < 4 * pool.threads() && slots / regions > 1024) regions *= 2;
  const size_t region_shift = static_cast<size_t>(std::countr_zero(slots / regions));

  // The stars of each region in list order: counted per range of the list,
  // then scattered.
  const size_t ranges = std::min(stars.size(), 2 * pool.threads());
  std::vector<size_t> counts(ranges * regions, 0);  // [range][region]
  const auto range_of = [&](size_t r) {
    return std::array<size_t, 2>{stars.size() * r / ranges, stars.size() * (r + 1) / ranges};
  };
  pool.run(ranges, [&](size_t r) {
    const auto [begin, end] = range_of(r);
    size_t* count = &counts[r * regions];
    for (size_t i = begin; i < end; ++i) ++count[(hash(stars[i].id) & mask) >> region_shift];
  });
  std::vector<size_t> region_begin(regions + 1, 0);
  size_t at = 0;
  for (size_t g = 0; g < regions; ++g) {
    region_begin[g] = at;
    for (size_t r = 0; r < ranges; ++r) {
      const size_t n = counts[r * regions + g];
      counts[r * regions + g] = at;  // where the range's stars of this region go
      at += n;
    }
  }
  region_begin[regions] = at;
  // With its hash, so that filling a region reads no record but where two hashes meet.
  struct Pending {
    uint64_t hash;
    uint32_t star;
  };
  UninitializedVector<Pending> order(stars.size());
  prefault_for_writing(pool, order.data(), order.size() * sizeof(Pending));
  pool.run(ranges, [&](size_t r) {
    const auto [begin, end] = range_of(r);
    size_t* next = &counts[r * regions];
    for (size_t i = begin; i < end; ++i) {
      const uint64_t h = hash(stars[i].id);
      order[next[(h & mask) >> region_shift]++] = {h, static_cast<uint32_t>(i)};
    }
  });

  prefault_for_writing(pool, building.data(), slots * sizeof(uint64_t));
  std::vector<std::vector<uint32_t>> left_over(regions);
  std::vector<size_t> added(regions, 0);
  pool.run(regions, [&](size_t g) {
    const size_t first_slot = g << region_shift, stop = (g + 1) << region_shift;
    std::fill(building.begin() + ptrdiff_t(first_slot), building.begin() + ptrdiff_t(stop), FREE_SLOT);
    for (size_t k = region_begin[g]; k < region_begin[g + 1]; ++k) {
      const auto [h, i] = order[k];
      if (!probe_in(building, stars, i, h, h & mask, stop & mask, added[g])) left_over[g].push_back(i);
    }
  });
  for (size_t g = 0; g < regions; ++g) {
    count_ += added[g];
    for (uint32_t i : left_over[g]) {
      const uint64_t h = hash(stars[i].id);
      probe_all_round(building, stars, i, h, count_);
    }
  }
}

std::optional<uint32_t> StarIndex::find_drawn(const StarList& stars, const ObjectId& id) const {
  if (run_slots_.empty() || !id.is_procedural()) return std::nullopt;
  const bool bright = id.tag == ObjectId::BrightProcedural;
  const std::span<const DrawnRun> runs = stars.runs();
  const size_t mask = run_slots_.size() - 1;
  for (size_t s = run_hash(bright, id.cell) & mask;; s = (s + 1) & mask) {
    const uint32_t r = run_slots_[s];
    if (r == EMPTY) return std::nullopt;
    if (r >= runs.size() || (r >= stars.first_bright_run()) != bright || runs[r].cell != id.cell) continue;
    // A run lists its stars by rising number.
    const std::span<const DrawnStar> drawn = stars.drawn();
    const size_t listed = stars.listed().size();
    const auto begin = drawn.begin() + (stars.run_begin(r) - listed);
    const auto end = drawn.begin() + (stars.run_end(r) - listed);
    const auto it = std::lower_bound(begin, end, id.number,
                                     [](const DrawnStar& star, uint16_t number) { return star.number() < number; });
    if (it == end || it->number() != id.number) return std::nullopt;
    return static_cast<uint32_t>(listed + size_t(it - drawn.begin()));
  }
}

std::optional<uint32_t> StarIndex::find(const StarList& stars, const ObjectId& id) const {
  // The procedural stars come after the listed ones: found there, a star is the later of two.
  if (std::optional<uint32_t> at = find_drawn(stars, id)) return at;
  if (slots_.empty()) return std::nullopt;
  const std::span<const StarRecord> listed = stars.listed();
  const size_t mask = slots_.size() - 1;
  // At most half the slots are taken, so every probe ends at a free one.
  for (size_t s = ObjectIdHash{}(id) & mask;; s = (s + 1) & mask) {
    const uint32_t at = slots_[s];
    if (at == EMPTY) return std::nullopt;
    if (at < listed.size() && listed[at].id == id) return at;
  }
}

StarIndex build_star_index(const StarList& stars, WorkerPool* workers) { return StarIndex(stars, workers); }

std::optional<StarRecord> resolve_object(const StarList& local_stars, const StarIndex& star_index, const ObjectId& id) {
  if (std::optional<uint32_t> at = star_index.find(local_stars, id)) return local_stars[*at];
  switch (id.tag) {
    case ObjectId::Named:
      if (id.row < NAMED_STARS.size()) return named_star_record(id.row);
      return std::nullopt;
    case ObjectId::Catalogue: {
      std::shared_ptr<const StarCatalogue> catalogue = star_catalogue();
      if (catalogue && id.index < catalogue->star_count()) return catalogue_star_record(*catalogue, id.index);
      return std::nullopt;
    }
    default: return std::nullopt;  // procedural stars exist only in the streamed list
  }
}

}  // namespace kc
