#pragma once
// Finding objects by name for the search box: bodies of the current system,
// the built-in named stars, deep-sky objects, catalogue stars by name or
// Tycho-2 designation, exoplanets (by their host) and the streamed procedural
// stars, ranked, de-duplicated by target and cut to 14 lines.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/deep_sky_catalogue.h"
#include "data/exoplanet_catalogue.h"
#include "data/star_catalogue.h"
#include "sim/selection.h"
#include "sim/star.h"
#include "sim/star_list.h"
#include "sim/system.h"

namespace kc {

struct SearchResult {
  std::string label;
  SelectionTarget target;
};

inline constexpr size_t SEARCH_RESULT_LIMIT = 14;
// The catalogue text search and the Tycho look-up stop after this many candidates.
inline constexpr size_t SEARCH_CANDIDATE_LIMIT = 5001;

// What one search looks through; a null catalogue skips its section.
struct SearchScope {
  const StarSystem* system = nullptr;
  const StarList* local_stars = nullptr;
  const StarCatalogue* stars = nullptr;
  const ExoplanetCatalogue* exoplanets = nullptr;
  const DeepSkyCatalogue* deep_sky = nullptr;
  uint64_t seed = 0;  // the universe seed in force
};

std::vector<SearchResult> search_objects(std::string_view query, const SearchScope& scope);

// Splits a text at '-' piece by piece.
struct DashSplitter {
  std::string_view rest;
  bool done = false;
};

// The next piece, white space trimmed, read as a decimal u16 (an optional
// leading '+'); empty, a lone sign, a non-digit or a value above 65535 give
// none, and so does running out of pieces.
std::optional<uint16_t> split_trim_next(DashSplitter& splitter);

// Lower-cases UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals (the scripts star and body names are written in). Bytes
// that are not valid UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text);

}  // namespace kc
