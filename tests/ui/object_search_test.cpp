/*
 * Runs the object search over small catalogues, star lists and systems built in memory, and
 * compares the labels, targets and order of the returned rows. A SearchScope names the sources
 * that a search may use, and a test sets just those it needs. The later tests split the search
 * into its first part, search_nearby, and its cancellable rest, search_further, and hold
 * search_objects against a plain scan of every generated name. Those tests depend on the global
 * universe seed, which NamedBatch sets while it lives and resets to 0 afterwards.
 */
#include "ui/object_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/named_stars.h"
#include "sim/names.h"
#include "sim/orbits.h"
#include "sim/star_physics.h"
#include "sim/star_streamer.h"
#include "sim/units.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

// The same index 0 goes to named_star_record in solar_system(), so one target stands for the Sun
// whether it is found as a named star or as part of its system.
constexpr ObjectId SUN = ObjectId::named(0);

// One star as a test writes it; make_catalogue spreads it over the catalogue's parallel columns.
// The index in the list becomes the catalogue index that ObjectId::catalogue and the exoplanet map
// use.
struct CatalogueStar {
  std::array<float, 3> position;  // ly from the Sun
  // Smaller is brighter, so -9000 outshines 5000 at the same distance.
  int16_t abs_magnitude;
  // All zeros stand for a star without a designation, which no Tycho query may find.
  std::array<uint16_t, 3> tycho;
  std::vector<std::string> names;
  uint8_t flags = 0;
};

// A star catalogue built the way the loader lays it out.
StarCatalogue make_catalogue(const std::vector<CatalogueStar>& stars) {
  // Names are stored as ranges: name_entry_first points into name_offset, which points into
  // name_text. A single star named "Sirius" and "Alpha CMa" gives name_entry_first {0, 2} and
  // name_offset {0, 6, 15}, with both names run together in the text.
  StarCatalogue c;
  for (uint32_t s = 0; s < stars.size(); ++s) {
    const CatalogueStar& star = stars[s];
    c.star_position.push_back(star.position);
    c.star_luminosity.push_back(1);
    c.star_temperature.push_back(5800);
    c.star_abs_magnitude.push_back(star.abs_magnitude);
    c.star_class.push_back(0);
    c.star_flags.push_back(star.flags);
    c.star_tycho.push_back(star.tycho);
    // A nameless star still fills its row in every star column, which keeps the indices aligned,
    // but gets no name entry. Entries therefore need name_entry_star to lead back to their star.
    if (star.names.empty()) continue;
    c.name_entry_star.push_back(s);
    c.name_entry_first.push_back(static_cast<uint32_t>(c.name_star.size()));
    for (const std::string& name : star.names) {
      c.name_offset.push_back(static_cast<uint32_t>(c.name_text.size()));
      c.name_text += name;
      c.name_star.push_back(s);
    }
  }
  // The closing values end the last star's range of names and the last name's range of text, so
  // entry i can be read as the span from i to i + 1 without a special case.
  c.name_entry_first.push_back(static_cast<uint32_t>(c.name_star.size()));
  c.name_offset.push_back(static_cast<uint32_t>(c.name_text.size()));
  // Only ASCII letters change, byte for byte, so the offsets fit both texts.
  c.name_text_lower = c.name_text;
  for (char& ch : c.name_text_lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return c;
}

std::vector<std::string> labels(const std::vector<SearchResult>& results) {
  std::vector<std::string> out;
  for (const SearchResult& r : results) out.push_back(r.label);
  return out;
}

StarSystem solar_system() {
  StarSystem s = build_star_system(named_star_record(0));
  s.positions = body_positions(s.bodies, 0);
  return s;
}

// The padded capitals show that a query is trimmed and its case ignored. Within its own system the
// Sun comes from the system and reads "(Star)"; the loop then makes sure that the named star with
// the same target is not listed a second time.
TEST(ObjectSearch, SunOutsideAndInsideTheSolarSystem) {
  std::vector<SearchResult> outside = search_objects("  SUN ", {});
  ASSERT_FALSE(outside.empty());
  EXPECT_EQ(outside[0].label, "Sun  (star, 0 ly from Sun)");
  EXPECT_EQ(outside[0].target, SelectionTarget::star_target(SUN));

  StarSystem sol = solar_system();
  std::vector<SearchResult> inside = search_objects("sun", {.system = &sol});
  ASSERT_FALSE(inside.empty());
  EXPECT_EQ(inside[0].label, "Sun  (Star)");
  EXPECT_EQ(inside[0].target, SelectionTarget::star_target(SUN));
  for (size_t i = 1; i < inside.size(); ++i) EXPECT_NE(inside[i].target, SelectionTarget::star_target(SUN));
}

TEST(ObjectSearch, BodiesThenNamedStarsWithTheirKinds) {
  StarSystem sol = solar_system();
  EXPECT_EQ(labels(search_objects("mars", {.system = &sol})), std::vector<std::string>{"Mars  (Desert world)"});
  std::vector<SearchResult> moon = search_objects("moon", {.system = &sol});
  ASSERT_EQ(moon.size(), 1u);
  EXPECT_EQ(moon[0].target, SelectionTarget::body_target(SUN, 10));
  EXPECT_EQ(labels(search_objects("cygnus x", {})), std::vector<std::string>{"Cygnus X-1  (black hole, 7240 ly from Sun)"});
  // A blank query gives no rows rather than matching everything.
  EXPECT_TRUE(search_objects("", {}).empty());
  EXPECT_TRUE(search_objects("   ", {}).empty());
}

TEST(ObjectSearch, OneLetterSearchesOnlyBodiesAndNamedStars) {
  StarSystem sol = solar_system();
  StarCatalogue stars = make_catalogue({{{1, 0, 0}, 0, {0, 0, 0}, {"Zeta Z"}}});
  StarRecord procedural = named_star_record(1);
  // The record is copied from a named star, so the new id alone makes it procedural.
  procedural.id = ObjectId::procedural(4, {1, 2, 3});
  const StarList local(std::vector<StarRecord>{procedural});
  // "Zeta Z" begins with the letter, yet must stay out: one letter is too short for the catalogue.
  std::vector<SearchResult> results = search_objects("z", {.system = &sol, .local_stars = &local, .stars = &stars});
  EXPECT_TRUE(results.empty()) << labels(results).size();

  std::vector<SearchResult> u = search_objects("u", {.system = &sol, .local_stars = &local, .stars = &stars});
  ASSERT_FALSE(u.empty());
  for (const SearchResult& r : u) {
    // A hit from the catalogue or the procedural list satisfies neither condition and fails below.
    bool body = r.target.kind == SelectionTarget::Body || r.target.star == SUN;
    bool named = r.target.kind == SelectionTarget::Star && r.target.star.tag == ObjectId::Named;
    EXPECT_TRUE(body || named) << r.label;
  }
}

TEST(ObjectSearch, CatalogueNamesRankEqualThenPrefixThenDigitThenInside) {
  // The brightest star has the weakest match, so magnitude alone would put it first.
  StarCatalogue stars = make_catalogue({
      {{10, 0, 0}, -9000, {0, 0, 0}, {"XHD 1"}},
      {{10, 0, 0}, -5000, {0, 0, 0}, {"HD 12"}},
      {{10, 0, 0}, 1000, {0, 0, 0}, {"HD 1 B"}},
      {{10, 0, 0}, 5000, {0, 0, 0}, {"HD 1"}},
      {{10, 0, 0}, 0, {0, 0, 0}, {"HD 1A"}},
  });
  // All five are 10 ly away, so brightness follows the magnitudes above. "HD 1A" and "HD 1 B" both
  // continue the query with something other than a digit and tie, so 0 comes before 1000. "HD 12"
  // is brighter than both but continues the number, which ranks lower, and "XHD 1" only contains
  // the query.
  EXPECT_EQ(labels(search_objects("hd 1", {.stars = &stars})), (std::vector<std::string>{
                                                                   "HD 1  (star, 10.0 ly)",
                                                                   "HD 1A  (star, 10.0 ly)",
                                                                   "HD 1 B  (star, 10.0 ly)",
                                                                   "HD 12  (star, 10.0 ly)",
                                                                   "XHD 1  (star, 10.0 ly)",
                                                               }));
  // Among equal scores the brighter apparent magnitude comes first.
  StarCatalogue pair = make_catalogue({{{100, 0, 0}, 0, {0, 0, 0}, {"Far"}}, {{1, 0, 0}, 0, {0, 0, 0}, {"Fa"}}});
  EXPECT_EQ(labels(search_objects("fa", {.stars = &pair})),
            (std::vector<std::string>{"Fa  (star, 1.0 ly)", "Far  (star, 100.0 ly)"}));
}

TEST(ObjectSearch, OtherNamesShowTheDisplayNameAndPlanetsAreNoted) {
  StarCatalogue stars = make_catalogue({
      {{0, 0, 8.6f}, 1400, {5949, 2777, 1}, {"Sirius", "Alpha CMa"}, 2},
  });
  // The query matches the second name, so the label shows that name and then the first one, which
  // serves as the display name. The flag value 2 brings the note about planets, and the distance
  // is the length of the position vector.
  std::vector<SearchResult> results = search_objects("alpha cma", {.stars = &stars});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].label, "Alpha CMa = Sirius  (star, 8.6 ly, has planets)");
  EXPECT_EQ(results[0].target, SelectionTarget::star_target(ObjectId::catalogue(0)));
  // A match that runs from one name into the next is no match.
  EXPECT_TRUE(search_objects("siriusalpha", {.stars = &stars}).empty());
}

TEST(ObjectSearch, CatalogueSectionsOnlyInTheReferenceUniverse) {
  StarCatalogue stars = make_catalogue({{{0, 0, 4}, 1400, {0, 0, 0}, {"Proxima Cen"}}});
  // The catalogue holds the real Proxima, so the built-in one is not searched.
  EXPECT_EQ(labels(search_objects("proxima", {.stars = &stars})), std::vector<std::string>{"Proxima Cen  (star, 4.0 ly)"});
  EXPECT_EQ(labels(search_objects("proxima", {.stars = nullptr})),
            std::vector<std::string>{"Proxima Centauri  (star, 4 ly from Sun)"});
  // A nonzero seed means another universe: the catalogue is ignored although the scope still
  // points to it, and the built-in star is searched again. The label's form tells the two sources
  // apart, "4.0 ly" against "4 ly from Sun".
  EXPECT_EQ(labels(search_objects("proxima", {.stars = &stars, .seed = 42})),
            std::vector<std::string>{"Proxima Centauri  (star, 4 ly from Sun)"});
}

TEST(ObjectSearch, TychoDesignations) {
  StarCatalogue stars = make_catalogue({
      {{1, 0, 0}, 0, {1, 2, 5}, {}},
      {{2, 0, 0}, 0, {1, 3, 1}, {}},
      {{3, 0, 0}, 0, {1, 2, 7}, {}},
      {{4, 0, 0}, 0, {0, 0, 0}, {}},
      {{5, 0, 0}, 0, {0, 0, 0}, {}},
  });
  // Two numbers match every star that shares the first two parts, so {1, 3, 1} stays out. Spaces
  // around the dashes do not matter, as the next query shows.
  EXPECT_EQ(labels(search_objects("tyc 1-2", {.stars = &stars})),
            (std::vector<std::string>{"TYC 1-2-5  (star, 1.0 ly)", "TYC 1-2-7  (star, 3.0 ly)"}));
  EXPECT_EQ(labels(search_objects("TYC 1 - 2 - 7", {.stars = &stars})),
            std::vector<std::string>{"TYC 1-2-7  (star, 3.0 ly)"});
  // At least two valid numbers are needed after the prefix. The queries of zeros must not bring up
  // the last two stars, whose zeros only mark a missing designation.
  for (const char* none : {"tyc 1", "tyc 1-x", "tyc", "tyc 0-0", "tyc 0-0-0"}) {
    EXPECT_TRUE(search_objects(none, {.stars = &stars}).empty()) << none;
  }
}

TEST(ObjectSearch, ExoplanetsListTheirHostOnce) {
  StarCatalogue stars = make_catalogue({{{1, 0, 0}, 0, {0, 0, 0}, {}}, {{2, 0, 0}, 0, {0, 0, 0}, {}}});
  ExoplanetCatalogue planets;
  // The key is the host's index in the star catalogue. Both planets match the query, but they lead
  // to the same star, so the first one's row stands for both.
  planets[1].planets.resize(2);
  planets[1].planets[0].name = "Kepler-7 b";
  planets[1].planets[1].name = "Kepler-7 c";
  std::vector<SearchResult> results = search_objects("KEPLER-7", {.stars = &stars, .exoplanets = &planets});
  EXPECT_EQ(labels(results), std::vector<std::string>{"Kepler-7 b  (exoplanet - flies to its star)"});
  EXPECT_EQ(results[0].target, SelectionTarget::star_target(ObjectId::catalogue(1)));
}

TEST(ObjectSearch, StarsWithoutAPlaceAndTheirPlanetsAreNotOffered) {
  // As the loader keeps a record whose position is not finite: in its place, unplaced.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  StarCatalogue stars = make_catalogue({
      {{nan, nan, nan}, 0, {1, 2, 3}, {"Lost Star"}},
      {{1, 0, 0}, 0, {1, 2, 4}, {"Found Star"}},
  });
  // Both names contain "star" and both designations begin with 1-2, so the missing position is all
  // that keeps the lost star out of these two lists.
  EXPECT_EQ(labels(search_objects("star", {.stars = &stars})), std::vector<std::string>{"Found Star  (star, 1.0 ly)"});
  EXPECT_EQ(labels(search_objects("tyc 1-2", {.stars = &stars})),
            std::vector<std::string>{"Found Star  (star, 1.0 ly)"});

  // Planets of a lost star, or of an index past the catalogue, cannot be flown to.
  ExoplanetCatalogue planets;
  // Host 0 has no position, 2 is the first index past the two stars and 0xFFFFFFFF the largest
  // possible one. Only host 1 is both in range and placed.
  for (uint32_t host : {0u, 1u, 2u, 0xFFFFFFFFu}) {
    planets[host].planets.resize(1);
    planets[host].planets[0].name = fmt::format("World {}", host);
  }
  EXPECT_EQ(labels(search_objects("world", {.stars = &stars, .exoplanets = &planets})),
            std::vector<std::string>{"World 1  (exoplanet - flies to its star)"});
}

TEST(ObjectSearch, ProceduralStarsByTheirNames) {
  StarRecord star = named_star_record(12);
  star.id = ObjectId::procedural(7, {3, -4, 5});
  // Both entries come from the same named record. The result must point to the one with the
  // procedural id, and it must be the only row.
  const StarList local(std::vector<StarRecord>{named_star_record(12), star});
  std::string name = star_display_name(star);
  std::vector<SearchResult> results = search_objects(name, {.local_stars = &local});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].label, name + "  (" + spectral_class(star.star_class, star.temperature) + ")");
  EXPECT_EQ(results[0].target, SelectionTarget::star_target(star.id));
}

// A batch as the streamer makes it, with a name for each of its stars made
// the way every other part of the program makes it: through the star's
// record and the universe seed in force.
struct NamedBatch {
  static constexpr uint64_t SEED = 7;
  StarList stars;
  std::vector<std::string> lower_names;  // of each star; empty for named stars

  // The seed has to be in force before any name is made, because star_display_name is given only
  // the record. The batch gets the same seed, so stars and names belong to one universe.
  NamedBatch() {
    set_universe_seed(SEED);
    // Beside the Sun: both layers, and black holes among the ordinary stars.
    stars = generate_star_batch({SUN_POSITION_LY, 20000, SEED}, build_bright_star_mix(), nullptr).stars;
    for (const StarRecord& star : stars) {
      // Named stars get an empty string to keep the two lists parallel. No query of two or more
      // bytes can be found in it, so the scan passes over them.
      lower_names.push_back(star.id.tag >= ObjectId::Procedural ? unicode_lower(star_display_name(star)) : "");
    }
  }
  // Seed 0 is restored for the tests that follow. A batch must therefore outlive every search that
  // is compared with its names.
  ~NamedBatch() { set_universe_seed(0); }

  // The search as a pass over every star's name: the first part, then the
  // procedural stars in list order whose names hold the query, up to 14.
  std::vector<SearchResult> search_every_name(const std::string& query, const SearchScope& scope) const {
    // The first part is taken from the search itself, so a comparison with this list tests the
    // procedural rows and how they are appended, not the first part.
    std::vector<SearchResult> out = search_nearby(query, scope);
    std::string q = unicode_lower(query);
    // On a query of spaces alone find_first_not_of gives npos and everything is erased; in the
    // next line npos + 1 wraps to 0, which is harmless on the empty string.
    q.erase(0, q.find_first_not_of(' '));
    q.erase(q.find_last_not_of(' ') + 1);
    if (q.size() < 2) return out;
    // The limit counts the rows of the first part too: with 5 of those, at most 9 procedural stars
    // are added.
    for (size_t i = 0; i < stars.size() && out.size() < SEARCH_RESULT_LIMIT; ++i) {
      if (lower_names[i].find(q) == std::string::npos) continue;
      const StarRecord star = stars[i];
      out.push_back({star_display_name(star) + "  (" + spectral_class(star.star_class, star.temperature) + ")",
                     SelectionTarget::star_target(star.id)});
    }
    return out;
  }
};

// Order counts as well: rows are compared pairwise by label and target.
bool same_results(const std::vector<SearchResult>& a, const std::vector<SearchResult>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].label != b[i].label || !(a[i].target == b[i].target)) return false;
  }
  return true;
}

TEST(ObjectSearch, StreamedStarsFoundAsAPassOverEveryName) {
  const NamedBatch batch;
  const StarList& stars = batch.stars;
  const SearchScope scope{.local_stars = &stars, .seed = NamedBatch::SEED};
  // Names from the far end of the list, of both layers, and of black holes.
  std::vector<std::string> queries = {"zqxj", "mars", "ke", "or", "kc", "sirius", "Sagittarius A*", "kcc", "kcc 0",
                                      "kcx", "x 0", "0-0", "5-1", "12", "007", "999", "-1", "r 1", "a 9", "-", "  KE  "};
  // These pointers lead into batch.lower_names, which stays valid because the batch is const and
  // its list no longer grows.
  const std::string* last_ordinary = nullptr;
  const std::string* last_bright = nullptr;
  size_t holes = 0;
  for (size_t i = 0; i < stars.size(); ++i) {
    const std::string& name = batch.lower_names[i];
    // Each match overwrites the one before, so the pointer ends on the last such star in the list.
    // A search that stopped early would miss it.
    if (name.starts_with("kcc")) last_ordinary = &name;
    if (!name.empty() && !name.starts_with("kc")) last_bright = &name;
    if (name.starts_with("kcx")) {
      queries.push_back(name);
      ++holes;
    }
  }
  // Besides guarding the dereferences below, this makes sure that the batch really holds both
  // layers; the next check does the same for black holes.
  ASSERT_TRUE(last_ordinary && last_bright);
  ASSERT_GT(holes, 0u);
  queries.push_back(*last_ordinary);
  queries.push_back(last_ordinary->substr(4, 7));  // "01234-0": a group and a digit
  queries.push_back(last_ordinary->substr(9));     // "-042"
  queries.push_back(*last_bright);
  // Cuts three characters after the first space, so the query ends inside the designation instead
  // of at its end.
  queries.push_back(last_bright->substr(0, last_bright->find(' ') + 4));  // its cell's star 0 and more
  // And pieces of the names of stars all over the list.
  SplitMix64 rng{11};
  // The fixed generator seed gives the same queries in each run. A piece starts anywhere in a name
  // and is 2 to 9 bytes long, or shorter where the name ends first; a start on the last byte gives
  // a query of one byte.
  while (queries.size() < 200) {
    const std::string& name = batch.lower_names[rng.next_u64() % stars.size()];
    if (name.empty()) continue;
    const size_t at = rng.next_u64() % name.size();
    queries.push_back(name.substr(at, 2 + rng.next_u64() % 8));
  }
  for (const std::string& query : queries) {
    EXPECT_TRUE(same_results(search_objects(query, scope), batch.search_every_name(query, scope))) << query;
  }
}

TEST(ObjectSearch, AnAbandonedSearchGivesNoList) {
  const NamedBatch batch;
  const SearchScope scope{.local_stars = &batch.stars, .seed = NamedBatch::SEED};
  // An abandoned search returns no value at all, while one that ran to its end without a match
  // returns an empty list. The caller can thus tell "stopped" from "nothing found".
  EXPECT_FALSE(search_further("zqxj", scope, {}, [] { return true; }));
  const std::optional<std::vector<SearchResult>> kept = search_further("zqxj", scope, {}, [] { return false; });
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->empty());
}

// The first part is where the whole list begins: its rows never move.
TEST(ObjectSearch, TheFirstPartBeginsTheWholeList) {
  const StarSystem sol = solar_system();
  const NamedBatch batch;
  for (const char* query : {"s", "sa", "ur", "kcc", "zqxj", "e"}) {
    const SearchScope scope{.system = &sol, .local_stars = &batch.stars, .seed = NamedBatch::SEED};
    const std::vector<SearchResult> nearby = search_nearby(query, scope);
    const std::vector<SearchResult> whole = search_objects(query, scope);
    // Must stop the test on failure, since the next line forms an iterator nearby.size() rows into
    // the whole list.
    ASSERT_LE(nearby.size(), whole.size()) << query;
    EXPECT_TRUE(same_results(nearby, {whole.begin(), whole.begin() + std::ptrdiff_t(nearby.size())})) << query;
    // Going further pays only with two or more bytes in the query and room below the limit, so "s"
    // and "e" give false however few rows they have.
    EXPECT_EQ(search_looks_further(query, nearby.size()),
              std::string_view(query).size() > 1 && nearby.size() < SEARCH_RESULT_LIMIT)
        << query;
  }
}

TEST(ObjectSearch, NeverMoreThanFourteenEntries) {
  StarSystem system;
  system.star = ObjectId::procedural(1, {0, 0, 0});
  for (int i = 0; i < 20; ++i) {
    SystemBody b;
    b.name = "Rock " + std::to_string(i);
    b.kind = BodyKind::Barren;
    system.bodies.push_back(b);
  }
  std::vector<SearchResult> results = search_objects("rock", {.system = &system});
  // All 20 bodies match equally. The cut keeps the first 14 in the system's own order, so the last
  // row is "Rock 13".
  ASSERT_EQ(results.size(), SEARCH_RESULT_LIMIT);
  EXPECT_EQ(results[13].label, "Rock 13  (Barren world)");
}

DeepSkyObject deep_sky(std::vector<std::string> names, double magnitude, uint8_t shape, double distance) {
  DeepSkyObject o;
  o.names = std::move(names);
  o.magnitude = magnitude;
  o.shape = shape;
  o.distance = distance;
  return o;
}

TEST(ObjectSearch, DeepSkyNamesWithSpacesPrefixesAndInnerMatches) {
  DeepSkyCatalogue objects = {
      deep_sky({"M 31", "Andromeda Galaxy", "NGC 224"}, 3.4, 0, 2.5e6),
      deep_sky({"M 42", "Orion Nebula"}, 4.0, 5, 1344),
      deep_sky({"Barnard 33", "Horsehead Nebula"}, 6.8, 99, 1375),
  };
  // The query matches without the space that the name has. The label shows the name that matched,
  // so the same object appears as "M 31" here and as "Andromeda Galaxy" in the next search.
  EXPECT_EQ(labels(search_objects("m31", {.deep_sky = &objects})),
            std::vector<std::string>{"M 31  (Spiral galaxy, 2.50 million ly)"});
  EXPECT_EQ(labels(search_objects("Andromeda", {.deep_sky = &objects})),
            std::vector<std::string>{"Andromeda Galaxy  (Spiral galaxy, 2.50 million ly)"});
  // Inner matches need three letters; an unknown shape is a generic object.
  EXPECT_EQ(labels(search_objects("nebula", {.deep_sky = &objects})),
            (std::vector<std::string>{"Orion Nebula  (Emission nebula, 1,344 ly)",
                                      "Horsehead Nebula  (Deep-sky object, 1,375 ly)"}));
  // "ul" lies inside "Nebula" but is a letter too short for an inner match. Named stars may still
  // turn up, so only the kind of each row is checked.
  for (const SearchResult& r : search_objects("ul", {.deep_sky = &objects})) {
    EXPECT_NE(r.target.kind, SelectionTarget::DeepSky) << r.label;
  }
  // Two characters and a space suffice at the start of a name. The target holds the object's index
  // in the catalogue, here 1 for "M 42".
  std::vector<SearchResult> m = search_objects("m 4", {.deep_sky = &objects});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].target, SelectionTarget::deep_sky_target(1));
}

TEST(ObjectSearch, DeepSkyKeepsTheSixBestByScoreThenMagnitude) {
  DeepSkyCatalogue objects;
  // Magnitudes fall from 10 for "Cluster 0" to 3 for "Cluster 7", so brightness runs against list
  // order. After the exact match five places remain, for 7 down to 3; the three faintest drop out.
  for (int i = 0; i < 8; ++i) objects.push_back(deep_sky({"Cluster " + std::to_string(i)}, 10.0 - i, 3, 500));
  objects.push_back(deep_sky({"Cluster"}, 12, 3, 500));
  std::vector<std::string> found = labels(search_objects("cluster", {.deep_sky = &objects}));
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(found[0], "Cluster  (Open star cluster, 500.0 ly)");  // equal beats brighter
  EXPECT_EQ(found[1], "Cluster 7  (Open star cluster, 500.0 ly)");
  EXPECT_EQ(found[5], "Cluster 3  (Open star cluster, 500.0 ly)");
}

TEST(ObjectSearch, SplitTrimNext) {
  // Each call consumes one piece up to the next dash. The pieces are " 12 ", " +3 ", "x" and " 4":
  // spaces are trimmed, a plus sign is accepted, and the bad "x" is used up so that the next call
  // reaches 4. An empty result can therefore mean a bad piece or the end.
  DashSplitter s{" 12 - +3 -x- 4"};
  EXPECT_EQ(split_trim_next(s), 12);
  EXPECT_EQ(split_trim_next(s), 3);
  EXPECT_EQ(split_trim_next(s), std::nullopt);
  EXPECT_EQ(split_trim_next(s), 4);
  EXPECT_EQ(split_trim_next(s), std::nullopt);  // no piece left
  // 65536 is one past the 16-bit range. "-1" fails because its dash is a separator, which leaves
  // an empty first piece.
  for (const char* bad : {"", "+", " ", "65536", "-1", "1.5", "0x1"}) {
    DashSplitter one{bad};
    EXPECT_EQ(split_trim_next(one), std::nullopt) << bad;
  }
  DashSplitter top{"65535"};
  EXPECT_EQ(split_trim_next(top), 65535);
}

TEST(ObjectSearch, UnicodeLowerCase) {
  EXPECT_EQ(unicode_lower("ÉTOILE Ωmega ПРИВЕТ Łódź ÿŸ"), "étoile ωmega привет łódź ÿÿ");
  // The literal is split because B is a hex digit and would otherwise become part of the \xFF
  // escape.
  EXPECT_EQ(unicode_lower("A\xFF" "B"), "a\xFF" "b");  // a stray byte stays
  EXPECT_EQ(unicode_lower("\xC3"), "\xC3");          // so does a cut sequence
}

}  // namespace
}  // namespace kc
