/*
 * Gives stars their display names. Named and catalogue stars take theirs from tables, while
 * procedural ones are named by hashing the universe seed with their cell, so nothing has to be
 * stored and the same seed and cell give the same name. Changing the hash, its slices or the
 * tables they index would rename stars.
 */
#include "sim/names.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "data/star_catalogue.h"
#include "sim/catalogue_stars.h"
#include "sim/named_stars.h"
#include "sim/splitmix.h"
#include "sim/universe_seed.h"

namespace kc {

namespace {

// Widening through int64_t extends the sign, so a coordinate of -1 sets all 64 bits.
uint64_t wide(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

// The hash of a cell for one naming scheme; every star of the cell shares it.
uint64_t cell_hash(uint64_t seed, uint64_t scheme, const std::array<int32_t, 3>& cell) {
  // The scheme separates the two name families, so a cell's ordinary group and bright name come
  // from different hashes.
  uint64_t h = mix64(seed ^ scheme);
  h = mix64(h ^ wide(cell[0]));
  h = mix64(h ^ std::rotl(wide(cell[1]), 21));
  return mix64(h ^ std::rotl(wide(cell[2]), 42));
}

}  // namespace

uint32_t ordinary_cell_group(uint64_t seed, const std::array<int32_t, 3>& cell) {
  // The remainder, 0 to 99999, fits the five digits it is printed with. Different cells can share
  // a group.
  return static_cast<uint32_t>(cell_hash(seed, 0x4D, cell) % 100000);
}

BrightCellName bright_cell_name_parts(uint64_t seed, const std::array<int32_t, 3>& cell) {
  const uint64_t h = cell_hash(seed, 0x5B, cell);
  // Each part reads the hash from a different bit upward. The tables must hold at least 24, 16 and
  // 12 entries for these indices.
  return {SYLLABLE_PREFIXES[h % 24], SYLLABLE_MIDDLES[(h >> 8) & 15], SYLLABLE_SUFFIXES[(h >> 16) % 12],
          static_cast<uint32_t>((h >> 20) % 1000)};
}

std::string bright_cell_name(uint64_t seed, const std::array<int32_t, 3>& cell) {
  const BrightCellName n = bright_cell_name_parts(seed, cell);
  // The number is padded to three digits, so 7 prints as 007.
  return fmt::format("{}{}{} {:03}", n.prefix, n.middle, n.suffix, n.number);
}

std::string star_display_name(const StarRecord& star) { return star_display_name(star, universe_seed()); }

std::string star_display_name(const StarRecord& star, uint64_t seed) {
  const ObjectId& id = star.id;
  switch (id.tag) {
    case ObjectId::Named:
      return id.row < NAMED_STARS.size() ? std::string(NAMED_STARS[id.row].name) : fmt::format("Star {}", id.row);
    case ObjectId::Catalogue: {
      std::shared_ptr<const StarCatalogue> catalogue = star_catalogue();
      // The bounds test meets the precondition of catalogue_star_name. The name is returned as its
      // own string, so it outlives the shared pointer.
      if (catalogue && id.index < catalogue->star_count()) return catalogue_star_name(*catalogue, id.index);
      return fmt::format("Star {}", id.index);
    }
    case ObjectId::Procedural: {
      std::string_view prefix = star.star_class == StarClass::BlackHole ? "KCX" : "KCC";
      return fmt::format("{} {:05}-{:03}", prefix, ordinary_cell_group(seed, id.cell), id.number);
    }
    case ObjectId::BrightProcedural: {
      std::string name = bright_cell_name(seed, id.cell);
      // Number 0 carries the bare cell name, and the others add their number as a suffix.
      return id.number != 0 ? fmt::format("{}-{}", name, id.number) : name;
    }
    default: return "?";
  }
}

// The views borrow from names, so its strings must outlive the result unchanged.
std::vector<std::string_view> collect_name_refs(std::span<const std::string> names, size_t skip, size_t take) {
  std::vector<std::string_view> out;
  if (skip >= names.size()) return out;
  // Subtracting from the size avoids the overflow of skip + take when take is huge. With 5 names,
  // skip 3 and take 10 give 2.
  size_t count = std::min(take, names.size() - skip);
  for (size_t i = skip; i < skip + count; ++i) out.emplace_back(names[i]);
  return out;
}

}  // namespace kc
