/*
 * Turns a typed query into a list of labelled selection targets. search_nearby matches the current
 * system's bodies and the named stars; search_further takes that list and appends deep-sky
 * objects, catalogue stars, exoplanet hosts and procedural stars, in that order. Both prepare the
 * query alike, and they share the rule that a target is listed once, so the order of the sources
 * decides which label it keeps. Further searching can be abandoned between sources and during the
 * procedural scan, where names are matched through the part that a cell's stars share.
 */
#include "ui/object_search.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.h"
#include "sim/body_kind.h"
#include "sim/catalogue_stars.h"
#include "sim/named_stars.h"
#include "sim/names.h"
#include "sim/star_physics.h"
#include "ui/format.h"

namespace kc {
namespace {

// --- Text helpers ---------------------------------------------------------------

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes outside A to Z pass unchanged, so the length stays the same and UTF-8 sequences stay
// intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string without_spaces(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

// Maps one code point to one: Latin, Greek and Cyrillic capitals in the ranges below, everything
// else unchanged. U+0130, whose lower case takes two code points, is dealt with in unicode_lower
// instead.
uint32_t lower_code_point(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  // U+00D7, the multiplication sign, sits among the capitals but has no case.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x178) return 0xFF;
    // Capitals and small letters alternate in this block. In these two stretches the capital is
    // the odd one (U+0139 to U+013A), elsewhere the even one (U+0100 to U+0101).
    bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper) return c % 2 == 1 ? c + 1 : c;
    // These do not follow the pairing: U+0138, for one, is a small letter at an even place, and
    // the rule below would turn it into the capital U+0139.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return c % 2 == 0 ? c + 1 : c;
  }
  if (c == 0x386) return 0x3AC;
  // The accented Greek capitals stand apart from the main run, so their distances to the small
  // letters differ: U+0388 + 37 is U+03AD.
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB) return c == 0x3A2 ? c : c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return c % 2 == 0 ? c + 1 : c;
  return c;
}

// --- Results --------------------------------------------------------------------

struct ResultList {
  std::vector<SearchResult> entries;

  // The first label for a target wins and later ones are dropped silently, so a call need not
  // lengthen the list.
  void add(std::string label, const SelectionTarget& target) {
    for (const SearchResult& e : entries) {
      if (e.target == target) return;
    }
    entries.push_back({std::move(label), target});
  }
};

void search_bodies(ResultList& out, const StarSystem& system, const std::string& qu) {
  for (size_t i = 0; i < system.bodies.size(); ++i) {
    const SystemBody& body = system.bodies[i];
    if (!contains(unicode_lower(body.name), qu)) continue;
    // Body 0 gets a star target, as the star searches make, so that a star they find under the
    // same id is not listed twice.
    SelectionTarget target =
        i == 0 ? SelectionTarget::star_target(system.star) : SelectionTarget::body_target(system.star, i);
    out.add(fmt::format("{}  ({})", body.name, body_kind_name(body.kind)), target);
  }
}

void search_named_stars(ResultList& out, const std::string& qu, bool catalogue_in_use) {
  for (uint16_t row = 0; row < NAMED_STARS.size(); ++row) {
    const NamedStar& star = NAMED_STARS[row];
    bool black_hole = star_class_from_code(star.star_class) == StarClass::BlackHole;
    // The catalogue holds the real counterparts of the other rows.
    if (catalogue_in_use && row != 0 && !black_hole) continue;
    if (!contains(unicode_lower(star.name), qu)) continue;
    out.add(fmt::format("{}  ({}, {:.0f} ly from Sun)", star.name, black_hole ? "black hole" : "star", star.distance_ly),
            SelectionTarget::star_target(ObjectId::named(row)));
  }
}

// Ranks every match before cutting the list, with 0 the best score: 0 for the whole name, 1 for
// its beginning, 2 for a place inside it.
void search_deep_sky(ResultList& out, const DeepSkyCatalogue& catalogue, const std::string& qa) {
  struct Candidate {
    double magnitude;
    int score;
    uint32_t index;
    // Points into the catalogue, which must stay unchanged until the labels are made.
    const std::string* name;
  };
  std::string qa_compact = without_spaces(qa);
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const DeepSkyObject& object = catalogue[i];
    for (const std::string& name : object.names) {
      std::string n = ascii_lower(name);
      int score = -1;
      // Spaces are ignored on both sides here, so "m31" finds "M 31" as a whole name. The two
      // tests below do compare spaces.
      if (n == qa || without_spaces(n) == qa_compact) {
        score = 0;
      } else if (n.starts_with(qa)) {
        // A query of one or two bytes has to start the name; only from three on does a match
        // inside it count.
        score = 1;
      } else if (qa.size() >= 3 && contains(n, qa)) {
        score = 2;
      }
      if (score < 0) continue;
      candidates.push_back({object.magnitude, score, static_cast<uint32_t>(i), &name});
      // One entry per object: the first name that matches gives both the score and the label.
      break;
    }
  }
  // Lower magnitudes are brighter and come first within a score; the stable sort leaves ties in
  // catalogue order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.score != b.score ? a.score < b.score : a.magnitude < b.magnitude;
  });
  if (candidates.size() > 6) candidates.resize(6);
  for (const Candidate& c : candidates) {
    const DeepSkyObject& object = catalogue[c.index];
    out.add(fmt::format("{}  ({}, {})", *c.name, dso_kind_name(object.shape), fmt_light_years(object.distance)),
            SelectionTarget::deep_sky_target(c.index));
  }
}

// --- Catalogue stars ------------------------------------------------------------

struct StarCandidate {
  // Apparent magnitude, which breaks ties within a score; lower is brighter.
  double magnitude;
  // 0 is a whole name or a Tycho match, 1 the start of a name, 2 a start that cuts a number short,
  // 3 a place inside.
  int score;
  uint32_t star;
  std::optional<uint32_t> name;  // none for a Tycho match
};

// The distance from the origin of the catalogue's positions, summed in double precision. Callers
// check star_located first.
double star_distance_ly(const StarCatalogue& c, uint32_t s) {
  const std::array<float, 3>& p = c.star_position[s];
  return std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
}

// Searches all names at once: they lie end to end in one string, and name k spans name_offset[k]
// to name_offset[k + 1]. Each hit is traced back to its name by its position. The scan stops at
// the candidate limit, so ranking is among the first hits in text order.
void find_catalogue_names(std::vector<StarCandidate>& out, const StarCatalogue& c, const std::string& qa) {
  // The offsets number one more than the names, so fewer than two means there is no name.
  if (c.name_offset.size() < 2) return;
  const std::string_view text = c.name_text_lower;
  const size_t names = c.name_offset.size() - 1;
  size_t from = 0;
  while (out.size() < SEARCH_CANDIDATE_LIMIT) {
    size_t at = text.find(qa, from);
    if (at == std::string_view::npos) return;
    // The name whose span holds the occurrence's start.
    auto after = std::upper_bound(c.name_offset.begin(), c.name_offset.end(), static_cast<uint32_t>(at));
    if (after == c.name_offset.begin() || after == c.name_offset.end()) return;
    // upper_bound gives the first offset past the hit, so the name is the one before: with offsets
    // 0, 4, 9 and a hit at 5 it gives index 2, and k is 1.
    size_t k = static_cast<size_t>(after - c.name_offset.begin()) - 1;
    if (k >= names) return;
    size_t begin = c.name_offset[k], end = c.name_offset[k + 1];
    // Neighbouring names have nothing between them: in "ab" and "cd", stored as "abcd", the query
    // "bc" starts at 1 and ends at 3, past the first name's end at 2, and is no match.
    if (at + qa.size() > end) {
      from = at + 1;  // runs into the next name
      continue;
    }
    int score = 3;
    if (at == begin) {
      if (end - begin == qa.size()) {
        score = 0;
      } else {
        char next = text[begin + qa.size()];
        // A digit after the match means the query stopped within a number, so "hip 1" scores 2
        // against "hip 12" while "sir" scores 1 against "sirius".
        score = next >= '0' && next <= '9' ? 2 : 1;
      }
    }
    // The hit just handled is the leftmost in its name, so a match at the name's start cannot be
    // lost by skipping the rest.
    from = end;  // each name counts once
    if (k >= c.name_star.size()) continue;
    uint32_t s = c.name_star[k];
    if (!c.star_located(s) || s >= c.star_abs_magnitude.size()) continue;
    // The floor keeps the logarithm finite for a star at the origin.
    double d = std::max(star_distance_ly(c, s), 0.001);
    // The stored absolute magnitude is in thousandths and holds for 10 parsecs, which are 32.6156
    // light years. A stored 4830 gives 4.83 at that distance and 9.83 at ten times it.
    double m = c.star_abs_magnitude[s] / 1000.0 + 5 * std::log10(d / 32.6156);
    out.push_back({m, score, s, static_cast<uint32_t>(k)});
  }
}

// Accepts "tyc" followed by two or three numbers joined by dashes. Two numbers match every located
// star that shares them; a third narrows the match to that component.
void find_tycho(std::vector<StarCandidate>& out, const StarCatalogue& c, const std::string& qa) {
  if (qa.size() < 3 || !qa.starts_with("tyc")) return;
  // The substring is taken from a view, not from the string itself, whose substr would return a
  // temporary and leave the splitter pointing at freed text.
  DashSplitter splitter{trim(std::string_view(qa).substr(3))};
  std::vector<uint16_t> parts;
  while (parts.size() < 3) {
    std::optional<uint16_t> n = split_trim_next(splitter);
    // A piece that is no number ends the reading but keeps what came before, so "tyc 12-34-x"
    // searches as "tyc 12-34".
    if (!n) break;
    parts.push_back(*n);
  }
  // A first part of 0 is how the catalogue marks a star without a Tycho-2
  // identifier; such a query would match all of them.
  if (parts.size() < 2 || parts[0] == 0) return;
  // Counted apart from out, which may already hold the matches by name.
  size_t found = 0;
  for (size_t s = 0; s < c.star_tycho.size() && found < SEARCH_CANDIDATE_LIMIT; ++s) {
    const std::array<uint16_t, 3>& t = c.star_tycho[s];
    if (t[0] != parts[0] || t[1] != parts[1]) continue;
    if (parts.size() >= 3 && t[2] != parts[2]) continue;
    if (!c.star_located(s)) continue;
    out.push_back({0, 0, static_cast<uint32_t>(s), std::nullopt});
    ++found;
  }
}

void search_catalogue_stars(ResultList& out, const StarCatalogue& c, const std::string& qa) {
  std::vector<StarCandidate> candidates;
  if (qa.size() != 1) find_catalogue_names(candidates, c, qa);
  find_tycho(candidates, c, qa);
  std::stable_sort(candidates.begin(), candidates.end(), [](const StarCandidate& a, const StarCandidate& b) {
    return a.score != b.score ? a.score < b.score : a.magnitude < b.magnitude;
  });
  // These point into candidates, which must not grow or be reordered from here on.
  std::vector<const StarCandidate*> taken;
  for (const StarCandidate& cand : candidates) {
    if (taken.size() >= 8) break;
    // A star may have matched under several names; the best ranked one comes first and is the one
    // shown.
    bool seen = std::any_of(taken.begin(), taken.end(), [&](const StarCandidate* t) { return t->star == cand.star; });
    if (!seen) taken.push_back(&cand);
  }
  for (const StarCandidate* t : taken) {
    std::string display = catalogue_star_name(c, t->star);
    std::string name = t->name ? std::string(catalogue_name_at(c, *t->name)) : display;
    // Shows the name that matched ahead of the usual one, so the user can see why the star was
    // found.
    std::string first = name == display ? name : fmt::format("{} = {}", name, display);
    bool has_planets = t->star < c.star_flags.size() && (c.star_flags[t->star] & 2) != 0;
    out.add(fmt::format("{}  (star, {:.1f} ly{})", first, star_distance_ly(c, t->star), has_planets ? ", has planets" : ""),
            SelectionTarget::star_target(ObjectId::catalogue(t->star)));
  }
}

void search_exoplanets(ResultList& out, const ExoplanetCatalogue& catalogue, const StarCatalogue& stars,
                       const std::string& qa) {
  std::vector<uint32_t> hosts;
  hosts.reserve(catalogue.size());
  for (const auto& [host, system] : catalogue) {
    // A planet of a star the catalogue lacks, or cannot place, cannot be flown to.
    if (stars.star_located(host)) hosts.push_back(host);
  }
  // Fixes the order by star index, so that which four planets are taken does not hang on the
  // container's order of iteration.
  std::sort(hosts.begin(), hosts.end());
  struct Record {
    uint32_t host;
    const std::string* name;
  };
  std::vector<Record> records;
  for (uint32_t host : hosts) {
    for (const ExoPlanet& planet : catalogue.at(host).planets) {
      if (records.size() >= 4) break;
      if (contains(ascii_lower(planet.name), qa)) records.push_back({host, &planet.name});
    }
    if (records.size() >= 4) break;
  }
  for (const Record& r : records) {
    // The target is the host star, so several planets of one star, or a host already listed,
    // collapse into a single entry: four records may add fewer than four results.
    out.add(fmt::format("{}  (exoplanet - flies to its star)", *r.name),
            SelectionTarget::star_target(ObjectId::catalogue(r.host)));
  }
}

// --- Procedural stars --------------------------------------------------------------

// A procedural star's name, lower-cased, is what its cell's stars share (the
// stem) followed by its own number: "kcc 01234-" and "005", or "sefeol 922"
// and "-14" (nothing for star 0). So a cell's stars are matched against the
// query through its stem, without drawing a star; only a cell whose stem
// leaves a match possible has its stars' names put together one by one.
class StemMatch {
 public:
  // Finds where the query's trailing run of digits and dashes begins: "sefeol 922-14" gives 7,
  // just after the space, and a query ending in a letter gives its full length.
  explicit StemMatch(std::string_view q) : q_(q), tail_(q.size()) {
    // The number part holds only digits and '-'.
    while (tail_ > 0 && ((q[tail_ - 1] >= '0' && q[tail_ - 1] <= '9') || q[tail_ - 1] == '-')) --tail_;
  }

  // Whether every name stem + number holds the query.
  bool always(std::string_view stem) const { return contains(stem, q_); }

  // Whether some name stem + number may hold it: an occurrence that does not
  // lie in the stem ends in the number, so it starts with an end of the stem
  // (empty when it lies in the number alone) and goes on with digits and '-'.
  bool maybe(std::string_view stem) const {
    // Tries each split of the query between stem and number. For "c 01234-00" tail_ is 2, and at j
    // = 8 the stem "kcc 01234-" ends with "c 01234-", leaving "00" for the number. A query of
    // digits and dashes alone passes at once with an empty first part, so in() has to settle it
    // star by star.
    for (size_t j = tail_; j <= q_.size(); ++j) {
      if (stem.ends_with(q_.substr(0, j))) return true;
    }
    return false;
  }

  bool in(std::string_view name) const { return contains(name, q_); }

 private:
  // Only a view: the query string must outlive the matcher.
  std::string_view q_;
  size_t tail_;  // q_[tail_..] is digits and '-' only
};

// A name put together in place: the stem once, the number star by star.
struct NameBuffer {
  char text[64];
  size_t stem = 0;

  void clear() { stem = 0; }
  void append(std::string_view s) {
    // Cuts an overlong stem so that 16 bytes stay free behind it for the lead and the number.
    const size_t n = std::min(s.size(), sizeof(text) - 16 - stem);
    std::copy_n(s.data(), n, text + stem);
    stem += n;
  }
  void append_number(uint32_t n, int width) { stem = write_number(stem, n, width); }
  // A view of the live buffer: later writes to text show through it.
  std::string_view stem_text() const { return {text, stem}; }

  // The stem, then lead and the number with at least `width` digits.
  std::string_view with_number(uint32_t n, int width, std::string_view lead) {
    // Writes behind the stem without moving its end, so the next star's number overwrites this
    // one. The returned view holds only until then.
    size_t at = stem;
    for (char c : lead) text[at++] = c;
    return {text, write_number(at, n, width)};
  }

 private:
  size_t write_number(size_t at, uint32_t n, int width) {
    // Ten digits hold the largest uint32_t, 4294967295.
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    // Digits were gathered last first; zeros go in ahead of them, so 5 at width 3 becomes "005".
    for (int k = count; k < width; ++k) text[at++] = '0';
    while (count > 0) text[at++] = digits[--count];
    return at;
  }
};

// The characters of the lower-cased names of a layer's stars: a query with
// any other character is in no name of the layer.
using CharacterSet = std::array<bool, 256>;

constexpr void add_lower(CharacterSet& set, std::string_view s) {
  // The cast to unsigned char keeps a byte above 127 from becoming a negative index.
  for (char c : s) set[static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)] = true;
}

constexpr CharacterSet ORDINARY_NAME_CHARACTERS = [] {
  CharacterSet set{};
  add_lower(set, "kcx 0123456789-");
  return set;
}();
constexpr CharacterSet BRIGHT_NAME_CHARACTERS = [] {
  CharacterSet set{};
  add_lower(set, " 0123456789-");
  // Built from the same tables as the names, so a changed syllable changes the filter with it.
  for (std::string_view s : SYLLABLE_PREFIXES) add_lower(set, s);
  for (std::string_view s : SYLLABLE_MIDDLES) add_lower(set, s);
  for (std::string_view s : SYLLABLE_SUFFIXES) add_lower(set, s);
  return set;
}();

bool made_of(std::string_view q, const CharacterSet& set) {
  return std::all_of(q.begin(), q.end(), [&](char c) { return set[static_cast<unsigned char>(c)]; });
}

struct ProceduralSearch {
  ResultList& out;
  const StarList& stars;
  const std::string& qu;
  uint64_t seed;
  const SearchAbandoned& abandoned;

  // Asked before each star is tried, so this search adds nothing to a list that has reached the
  // limit.
  bool full() const { return out.entries.size() >= SEARCH_RESULT_LIMIT; }

  void add(const StarRecord& star) {
    std::string name = star_display_name(star, seed);
    // The full name is tested again here. The stem tests may therefore let too much through at the
    // cost of time alone, but must not reject a name that would pass this one.
    if (!contains(unicode_lower(name), qu)) return;
    out.add(fmt::format("{}  ({})", name, spectral_class(star.star_class, star.temperature)),
            SelectionTarget::star_target(star.id));
  }

  // Star k of run r, whose stem says its name holds the query.
  void add_drawn(size_t r, size_t k) { add(stars[stars.run_begin(r) + k]); }

  // False when abandoned.
  bool run() {
    for (const StarRecord& star : stars.listed()) {
      if (full()) return true;
      // Skips the ids of other kinds of star by comparing tags, which relies on the order of their
      // values.
      if (star.id.tag < ObjectId::Procedural || star.id.is_none()) continue;
      add(star);
    }
    // One check of the query's characters can rule out a whole layer before any of its cells is
    // named.
    const bool ordinary = made_of(qu, ORDINARY_NAME_CHARACTERS), bright = made_of(qu, BRIGHT_NAME_CHARACTERS);
    const StemMatch match(qu);
    const std::span<const DrawnRun> runs = stars.runs();
    NameBuffer name;
    for (size_t r = 0; r < runs.size() && !full(); ++r) {
      // Polled at the first run and every 256 after it, ahead of the layer check, so that runs
      // passed over count too.
      if (abandoned && r % 256 == 0 && abandoned()) return false;
      const bool is_ordinary = stars.run_tag(r) == ObjectId::Procedural;
      if (!(is_ordinary ? ordinary : bright)) continue;
      // runs[r].first indexes drawn(), whereas run_begin indexes the star list itself, as
      // add_drawn uses it; the two are not interchangeable.
      const std::span<const DrawnStar> cell =
          stars.drawn().subspan(runs[r].first, stars.run_end(r) - stars.run_begin(r));
      if (is_ordinary) {
        search_ordinary(r, cell, match, name);
      } else {
        search_bright(r, cell, match, name);
      }
    }
    return true;
  }

  void search_ordinary(size_t r, std::span<const DrawnStar> cell, const StemMatch& match, NameBuffer& name) {
    // A black hole's name begins "KCX", every other star's "KCC" (a star is
    // a black hole exactly when it was drawn as one).
    name.clear();
    name.append("kcc ");
    name.append_number(ordinary_cell_group(seed, stars.runs()[r].cell), 5);
    name.append("-");
    // Stays valid through the next steps because nothing more is appended to the stem.
    const std::string_view stem = name.stem_text();
    const bool star_always = match.always(stem);
    const bool star_maybe = star_always || match.maybe(stem);
    // Changes the third letter in the buffer that stem views, so the two tests below see "kcx"
    // without a second stem being built.
    name.text[2] = 'x';
    const bool hole_always = match.always(stem);
    const bool hole_maybe = hole_always || match.maybe(stem);
    if (!star_maybe && !hole_maybe) return;
    for (size_t k = 0; k < cell.size() && !full(); ++k) {
      const bool hole = cell[k].type() == PopulationType::BlackHole;
      if (!(hole ? hole_maybe : star_maybe)) continue;
      if (!(hole ? hole_always : star_always)) {
        // Both kinds of star share the buffer, so the letter is set anew before each name is put
        // together.
        name.text[2] = hole ? 'x' : 'c';
        if (!match.in(name.with_number(cell[k].number(), 3, {}))) continue;
      }
      add_drawn(r, k);
    }
  }

  void search_bright(size_t r, std::span<const DrawnStar> cell, const StemMatch& match, NameBuffer& name) {
    const BrightCellName parts = bright_cell_name_parts(seed, stars.runs()[r].cell);
    name.clear();
    name.append(parts.prefix);
    // Only the first letter is lowered; the rest of the stem is compared as the tables give it.
    name.text[0] = static_cast<char>(name.text[0] - 'A' + 'a');  // the prefixes are capitalised
    name.append(parts.middle);
    name.append(parts.suffix);
    name.append(" ");
    name.append_number(parts.number, 3);
    const bool always = match.always(name.stem_text());
    if (!always && !match.maybe(name.stem_text())) return;
    for (size_t k = 0; k < cell.size() && !full(); ++k) {
      // For star 0 the stem is the full name and always() has already searched it, so a failure
      // there settles the matter.
      const uint16_t number = cell[k].number();
      // Star 0 of a cell is named by the stem alone.
      if (!always && (number == 0 || !match.in(name.with_number(number, 1, "-")))) continue;
      add_drawn(r, k);
    }
  }
};

struct PreparedQuery {
  // qu, never empty, is compared with names lowered by unicode_lower; qa is compared with text
  // whose ASCII letters alone are lowered.
  std::string qu, qa;
  bool catalogue_in_use = false;
};

std::optional<PreparedQuery> prepare(std::string_view query, const SearchScope& scope) {
  PreparedQuery q;
  q.qu = unicode_lower(trim(query));
  if (q.qu.empty()) return std::nullopt;
  q.qa = ascii_lower(trim(q.qu));
  // The star catalogue takes part only with seed 0; any other seed leaves its stars and the
  // exoplanets out.
  q.catalogue_in_use = scope.seed == 0 && scope.stars != nullptr;
  return q;
}

}  // namespace

std::vector<SearchResult> search_nearby(std::string_view query, const SearchScope& scope) {
  std::optional<PreparedQuery> q = prepare(query, scope);
  if (!q) return {};
  ResultList out;
  if (scope.system && !scope.system->bodies.empty()) search_bodies(out, *scope.system, q->qu);
  search_named_stars(out, q->qu, q->catalogue_in_use);
  // The two searches above do not watch the limit themselves.
  if (out.entries.size() > SEARCH_RESULT_LIMIT) out.entries.resize(SEARCH_RESULT_LIMIT);
  return std::move(out.entries);
}

bool search_looks_further(std::string_view query, size_t nearby_results) {
  // One letter matches too much of the catalogues to be of use; and a full
  // list has no room for more.
  return unicode_lower(trim(query)).size() > 1 && nearby_results < SEARCH_RESULT_LIMIT;
}

// Returns nullopt only when abandoned; a blank query gives an empty list. The nearby results go in
// first and so keep their places and labels, and come back alone when there is no call to look
// further.
std::optional<std::vector<SearchResult>> search_further(std::string_view query, const SearchScope& scope,
                                                        std::vector<SearchResult> nearby,
                                                        const SearchAbandoned& abandoned) {
  std::optional<PreparedQuery> q = prepare(query, scope);
  if (!q) return std::vector<SearchResult>{};
  ResultList out{std::move(nearby)};
  if (search_looks_further(query, out.entries.size())) {
    const std::string& qa = q->qa;
    if (scope.deep_sky) search_deep_sky(out, *scope.deep_sky, qa);
    if (abandoned && abandoned()) return std::nullopt;
    if (q->catalogue_in_use) search_catalogue_stars(out, *scope.stars, qa);
    if (abandoned && abandoned()) return std::nullopt;
    if (q->catalogue_in_use && scope.exoplanets && qa.size() != 1) {
      search_exoplanets(out, *scope.exoplanets, *scope.stars, qa);
    }
    // Runs last and fills whatever room is left, as it stops at the limit by itself.
    if (scope.local_stars && !ProceduralSearch{out, *scope.local_stars, q->qu, scope.seed, abandoned}.run()) {
      return std::nullopt;
    }
  }
  if (out.entries.size() > SEARCH_RESULT_LIMIT) out.entries.resize(SEARCH_RESULT_LIMIT);
  return std::move(out.entries);
}

std::vector<SearchResult> search_objects(std::string_view query, const SearchScope& scope) {
  // The dereference relies on nullopt meaning abandoned, and no callback is passed here.
  return *search_further(query, scope, search_nearby(query, scope));
}

// Takes the next piece off the splitter, even when that piece is no number. The end of the text
// and a bad piece both give nullopt: "12 - 34" yields 12, 34 and then nullopt, while "12-" yields
// 12 and then nullopt for the empty piece.
std::optional<uint16_t> split_trim_next(DashSplitter& splitter) {
  if (splitter.done) return std::nullopt;
  std::string_view piece;
  size_t dash = splitter.rest.find('-');
  if (dash == std::string_view::npos) {
    piece = splitter.rest;
    splitter.rest = {};
    splitter.done = true;
  } else {
    piece = splitter.rest.substr(0, dash);
    splitter.rest.remove_prefix(dash + 1);
  }
  piece = trim(piece);
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Tested after every digit, so value never exceeds 655359 and cannot overflow however long the
    // piece is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// Decodes UTF-8, lowers each code point and encodes it again. The result may differ in length from
// the input, so positions in one do not carry over to the other.
std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The number of bytes that follow the lead byte, or -1 for a byte that cannot start a
    // sequence.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // Keeps the lead byte's payload bits: for C3 89 the mask is 1F, leaving 3, and the second byte
    // makes it C9, which is lowered to E9.
    uint32_t c = extra <= 0 ? b : b & (0x3F >> extra);
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char cont = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    // A broken or cut-off sequence passes through one byte at a time, and decoding resumes at the
    // very next byte.
    if (!valid) {
      out += text[i];
      ++i;
      continue;
    }
    if (c == 0x130) {
      out += "i\xCC\x87";  // capital I with dot: i and a combining dot above
    } else {
      append_utf8(out, lower_code_point(c));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace kc
