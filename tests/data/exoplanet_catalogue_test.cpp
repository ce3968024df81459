/*
 * Checks how exoplanets.json becomes a map from star index to system. A broken file or a missing
 * list of systems is an error, a system without a usable star index is dropped, and a bad value
 * inside a system or planet leaves only that field unset. load_exoplanet_catalogue adds file
 * access and warnings and changes the shared slot only when parsing succeeds.
 */
#include "data/exoplanet_catalogue.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "pack_fixture.h"

namespace kc {
namespace {

TEST(ExoplanetCatalogueFile, FileErrors) {
  struct Case {
    std::string_view text;
    const char* error;
  };
  // A list under the wrong type and a missing list give the same error. In the last row column 14
  // is the brace after the stray comma.
  const Case cases[] = {
      {"{\"systems\": {}}", "no systems"},
      {"{}", "no systems"},
      {"[]", "no systems"},
      {"{\"systems\": [\n  {\"star\": 1,}\n]}",
       "syntax error while parsing object key - unexpected '}'; expected string literal at line 2 column 14"},
  };
  for (const Case& c : cases) {
    Result<ExoplanetCatalogue> r = parse_exoplanet_catalogue(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.message(), c.error) << c.text;
  }
  Result<ExoplanetCatalogue> empty = parse_exoplanet_catalogue("{\"systems\": []}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ExoplanetCatalogueFile, SystemsAndPlanets) {
  // A star index must be written as a non-negative integer, so 12.0, -3 and "9" drop their
  // systems. 4294967301 is 2^32 + 5 and lands on key 5. Star 7 comes twice, and the later entry
  // replaces the earlier one whole, so the planet called old is gone.
  Result<ExoplanetCatalogue> r = parse_exoplanet_catalogue(R"({"systems": [
    {"star": 7, "mass": 2, "planets": [{"name": "old"}]},
    {"star": 12.0, "planets": [{}]},
    {"star": -3, "planets": [{}]},
    {"star": "9"},
    5,
    {"star": 4294967301, "mass": 0, "radius": -1},
    {"star": 7, "mass": 0.9, "radius": 1.1, "planets": [
      {"name": "b", "a": 0, "p": 3.5, "e": 0, "i": -2, "w": 90, "m": -1, "r": 1.2, "t": "hot", "tt": 2450000.5,
       "method": "Transit", "y": -5},
      {"y": 2019.9, "e": -0.1},
      {"y": 1e12},
      "not a planet"
    ]}
  ]})");
  ASSERT_TRUE(r);
  const ExoplanetCatalogue& c = *r;
  ASSERT_EQ(c.size(), 2u);

  ASSERT_TRUE(c.contains(5));  // the low 32 bits of the index
  const ExoSystem& bare = c.at(5);
  EXPECT_FALSE(bare.host_mass);
  EXPECT_FALSE(bare.host_radius);
  EXPECT_TRUE(bare.planets.empty());

  const ExoSystem& s = c.at(7);  // the later system replaces the earlier one
  EXPECT_EQ(s.host_mass, 0.9);
  EXPECT_EQ(s.host_radius, 1.1);
  // An entry that is no object still takes a place, so the planets keep their positions from the
  // file.
  ASSERT_EQ(s.planets.size(), 4u);
  const ExoPlanet& b = s.planets[0];
  EXPECT_EQ(b.name, "b");
  // Zero and negative numbers leave a and m unset, while e and i keep them.
  EXPECT_FALSE(b.a);
  EXPECT_EQ(b.p, 3.5);
  EXPECT_EQ(b.e, 0.0);
  EXPECT_EQ(b.i, -2.0);
  EXPECT_EQ(b.w, 90.0);
  EXPECT_FALSE(b.m);
  EXPECT_EQ(b.r, 1.2);
  EXPECT_FALSE(b.t);
  EXPECT_EQ(b.tt, 2450000.5);
  EXPECT_EQ(b.method, "Transit");
  EXPECT_EQ(b.y, 0u);
  EXPECT_EQ(s.planets[1].y, 2019u);
  EXPECT_EQ(s.planets[1].e, -0.1);
  EXPECT_EQ(s.planets[1].name, "");
  // Numbers outside the 32-bit range stop at its ends: 1e12 gives the largest value and -5 gives
  // 0, while 2019.9 loses its fraction.
  EXPECT_EQ(s.planets[2].y, 4294967295u);
  const ExoPlanet& empty = s.planets[3];
  EXPECT_FALSE(empty.a || empty.p || empty.e || empty.i || empty.w || empty.m || empty.r || empty.t || empty.tt ||
               empty.y);
  EXPECT_TRUE(empty.name.empty() && empty.method.empty());
}

TEST(ExoplanetCatalogueFile, LoadWarnsAndKeepsTheSlot) {
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  test::TempFolder pack;
  exoplanet_slot().set(nullptr);
  struct Case {
    std::string_view file;  // empty: no file
    const char* warning;
  };
  const Case cases[] = {
      {"", "exoplanets: exoplanets.json: No such file or directory"},
      {"{\"systems\": [\xff]}", "exoplanets: exoplanets.json: stream did not contain valid UTF-8"},
      {"{\"systems\": 1}", "exoplanets: no systems"},
      {"{\"systems\"\n:\n[}", "exoplanets: syntax error while parsing value - unexpected '}'; expected '[', '{', or "
                             "a literal at line 3 column 2"},
  };
  for (const Case& c : cases) {
    // Removes the previous row's file, so that a row with an empty text really runs without one.
    // Removing a missing file is no error.
    std::filesystem::remove(pack.path() / "exoplanets.json");
    if (!c.file.empty()) test::write_file(pack.path() / "exoplanets.json", c.file);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_exoplanet_catalogue(pack.path()));
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(std::string("korvane_cosmos::data ") + c.warning), std::string::npos) << log;
    EXPECT_EQ(exoplanet_catalogue(), nullptr);
  }
  test::write_file(pack.path() / "exoplanets.json", "{\"systems\": [{\"star\": 3}]}");
  EXPECT_TRUE(load_exoplanet_catalogue(pack.path()));
  ASSERT_TRUE(exoplanet_catalogue());
  EXPECT_TRUE(exoplanet_catalogue()->contains(3));
  exoplanet_slot().set(nullptr);
}

}  // namespace
}  // namespace kc
