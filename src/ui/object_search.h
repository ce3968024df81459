#pragma once
// Finding objects by name for the search box: bodies of the current system,
// the built-in named stars, deep-sky objects, catalogue stars by name or
// Tycho-2 designation, exoplanets (by their host) and the streamed procedural
// stars, ranked, de-duplicated by target and cut to 14 lines.

#include <cstdint>
#include <functional>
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

// A search in two parts, so that the long one can run away from the window:
// the current system and the named stars first, a quick look whose list is
// always where the whole search's list begins; then, when the query asks for
// more, the rest appended to it.
std::vector<SearchResult> search_nearby(std::string_view query, const SearchScope& scope);
// Whether the rest can add anything to a first part of that many results.
bool search_looks_further(std::string_view query, size_t nearby_results);

// Asked now and then by a long search: true when its answer is no longer
// wanted (a newer query is waiting).
using SearchAbandoned = std::function<bool()>;

// The whole list, from the first part's list; none when abandoned.
std::optional<std::vector<SearchResult>> search_further(std::string_view query, const SearchScope& scope,
                                                        std::vector<SearchResult> nearby,
                                                        const SearchAbandoned& abandoned = {});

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
