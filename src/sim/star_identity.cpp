#include "sim/star_identity.h"

#include <bit>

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

StarIndex build_star_index(std::span<const StarRecord> stars) {
  StarIndex index;
  index.reserve(stars.size());
  for (size_t i = 0; i < stars.size(); ++i) index[stars[i].id] = static_cast<uint32_t>(i);
  return index;
}

std::optional<StarRecord> resolve_object(std::span<const StarRecord> local_stars, const StarIndex& star_index,
                                         const ObjectId& id) {
  if (auto it = star_index.find(id); it != star_index.end() && it->second < local_stars.size()) {
    return local_stars[it->second];
  }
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
