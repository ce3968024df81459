#pragma once
// Display names of stars: the built-in name, the catalogue name, or a name
// generated from the star's cell and the universe seed, so that a star keeps
// its name for as long as the seed stays.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/star.h"

namespace kc {

inline constexpr std::array<std::string_view, 24> SYLLABLE_PREFIXES = {
    "Vel", "Aur", "Zan", "Ker", "Tal", "Ori", "Sef", "Mar", "Lun", "Dra", "Cer", "Ith",
    "Nor", "Pax", "Ryn", "Sol", "Tyr", "Umb", "Vor", "Xen", "Yal", "Ael", "Bry", "Cyr",
};
inline constexpr std::array<std::string_view, 16> SYLLABLE_MIDDLES = {
    "a", "e", "i", "o", "u", "ae", "ia", "eo", "ar", "is", "on", "en", "ax", "or", "yx", "um",
};
inline constexpr std::array<std::string_view, 12> SYLLABLE_SUFFIXES = {
    "", "n", "s", "th", "r", "x", "l", "ris", "nis", "tar", "dor", "via",
};

// The name under the universe seed in force, or under `seed`.
std::string star_display_name(const StarRecord& star);
std::string star_display_name(const StarRecord& star, uint64_t seed);

// What the names of a procedural cell's stars share under a seed: for an
// ordinary cell the five-digit group of "KCC 01234-005", for a bright cell
// the name and number of "Sefeol 922" in "Sefeol 922-14". Each star's name is
// this and its number in the cell (star_display_name puts them together).
uint32_t ordinary_cell_group(uint64_t seed, const std::array<int32_t, 3>& cell);
std::string bright_cell_name(uint64_t seed, const std::array<int32_t, 3>& cell);

// The pieces of a bright cell's name: "Sef" "eo" "l" and 922.
struct BrightCellName {
  std::string_view prefix, middle, suffix;
  uint32_t number = 0;  // three digits
};
BrightCellName bright_cell_name_parts(uint64_t seed, const std::array<int32_t, 3>& cell);

// Names skip .. skip + take of the list, cut at its end; borrowed from names.
std::vector<std::string_view> collect_name_refs(std::span<const std::string> names, size_t skip, size_t take);

}  // namespace kc
