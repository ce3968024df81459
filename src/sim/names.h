#pragma once
// Display names of stars: the built-in name, the catalogue name, or a name
// generated from the star's cell and the universe seed, so that a star keeps
// its name for as long as the seed stays.

#include <array>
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

std::string star_display_name(const StarRecord& star);

// Names skip .. skip + take of the list, cut at its end; borrowed from names.
std::vector<std::string_view> collect_name_refs(std::span<const std::string> names, size_t skip, size_t take);

}  // namespace kc
