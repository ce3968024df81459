#include "sim/star_identity.h"

#include <bit>
#include <stdexcept>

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

StarIndex::StarIndex(std::span<const StarRecord> stars) {
  if (stars.empty()) return;
  if (stars.size() >= EMPTY) throw std::length_error("a star list too long to index");
  size_t slots = 16;
  while (slots < 2 * stars.size()) slots *= 2;
  const size_t mask = slots - 1;
  // While building, each slot holds its star's position in the low half and
  // the high half of its hash in the high half, so that a probe passes other
  // stars without reading their ids from the list.
  constexpr uint64_t FREE = EMPTY;
  std::vector<uint64_t> building(slots, FREE);
  const ObjectIdHash hash;
  for (size_t i = 0; i < stars.size(); ++i) {
    const uint64_t h = hash(stars[i].id);
    const uint64_t entry = (h & ~uint64_t{EMPTY}) | i;
    for (size_t s = h & mask;; s = (s + 1) & mask) {
      if (building[s] == FREE) {
        building[s] = entry;
        ++count_;
        break;
      }
      if ((building[s] ^ entry) >> 32 == 0 && stars[building[s] & EMPTY].id == stars[i].id) {
        building[s] = entry;  // the later of two equal ids
        break;
      }
    }
  }
  slots_.resize(slots);
  for (size_t s = 0; s < slots; ++s) slots_[s] = static_cast<uint32_t>(building[s]);
}

std::optional<uint32_t> StarIndex::find(std::span<const StarRecord> stars, const ObjectId& id) const {
  if (slots_.empty()) return std::nullopt;
  const size_t mask = slots_.size() - 1;
  // At most half the slots are taken, so every probe ends at a free one.
  for (size_t s = ObjectIdHash{}(id) & mask;; s = (s + 1) & mask) {
    const uint32_t at = slots_[s];
    if (at == EMPTY) return std::nullopt;
    if (at < stars.size() && stars[at].id == id) return at;
  }
}

StarIndex build_star_index(std::span<const StarRecord> stars) { return StarIndex(stars); }

std::optional<StarRecord> resolve_object(std::span<const StarRecord> local_stars, const StarIndex& star_index,
                                         const ObjectId& id) {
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
