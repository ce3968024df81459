/*
 * Checks how the JSON text of dso.json becomes a list of deep-sky objects with a direction, a
 * position, a radius and two axes on the sky. Parsing has three outcomes: a broken file is an
 * error, an object without a usable distance is dropped, and a value out of range is clamped and
 * mentioned in a note. load_deep_sky_catalogue wraps this with file access, turns errors and notes
 * into log warnings, and replaces the shared slot only on success. Tests that use the slot empty
 * it when done.
 */
#include "data/deep_sky_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/log.h"
#include "pack_fixture.h"
#include "sim/units.h"

namespace kc {
namespace {

void expect_near(const Vec3& a, const Vec3& b, double tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Uses EXPECT because ASSERT needs a function returning void. On failure the caller gets an empty
// catalogue, which its own size check then reports.
DeepSkyCatalogue parse(std::string_view text) {
  Result<DeepSkyCatalogue> r = parse_deep_sky_catalogue(text);
  EXPECT_TRUE(r) << (r ? "" : r.message());
  return r ? std::move(r).value() : DeepSkyCatalogue{};
}

TEST(DeepSkyCatalogueFile, FileErrors) {
  struct Case {
    std::string_view text;
    const char* error;
  };
  const Case cases[] = {
      {"{\"objects\": null}", "no objects"},
      {"{\"object\": []}", "no objects"},
      {"{\"objects\": [{\"d\": 1e999}]}",
       "number overflow parsing '1e999' at line 1 column 24"},
      {"{\"objects\": [\n{\"d\": 1}\n{\"d\": 2}]}",
       "syntax error while parsing array - unexpected '{'; expected ']' at line 3 column 1"},
  };
  for (const Case& c : cases) {
    Result<DeepSkyCatalogue> r = parse_deep_sky_catalogue(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.message(), c.error) << c.text;
  }
  EXPECT_TRUE(parse("{\"objects\": []}").empty());
}

// An object needs a distance that is a number above zero; 1e-9 is enough. Dropped entries leave no
// gap, so an index is a place in the result and not in the file.
TEST(DeepSkyCatalogueFile, SkippedObjectsTakeNoIndex) {
  DeepSkyCatalogue c = parse(R"({"objects": [
    {"n": ["zero"], "d": 0}, {"n": ["negative"], "d": -5}, {"n": ["missing"]}, {"n": ["text"], "d": "9"},
    {"n": ["kept"], "d": 3}, 4, [], {"n": ["last"], "d": 1e-9}]})");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].names, std::vector<std::string>{"kept"});
  EXPECT_EQ(c[1].names, std::vector<std::string>{"last"});
}

TEST(DeepSkyCatalogueFile, FieldDefaultsAndClamps) {
  // In the second object both axes are raised to their minimum, 0.01 to 0.05 and 0.01 to 0.02,
  // which gives the ratio 0.4. Wrong types fall back to the defaults one field at a time, and a
  // list of names loses only the entries that are not text.
  DeepSkyCatalogue c = parse(R"({"objects": [
    {"d": 1},
    {"d": 10, "a": 0.01, "b": 0.01, "k": 300, "n": ["M 31", 5, "Andromeda"], "v": 9.4, "h": "SA(s)b"},
    {"d": 10, "a": 10, "b": 20, "k": -1, "n": "M 1", "v": "bright", "h": 3},
    {"d": 10, "a": 10, "b": 0, "k": 2.5},
    {"d": 10, "a": 10, "b": 4, "k": 8}
  ]})");
  ASSERT_EQ(c.size(), 5u);
  const DeepSkyObject& plain = c[0];
  // ra 0, de 0: the equatorial x axis seen in the galactic frame.
  expect_near(plain.view_dir, EQUATORIAL_TO_GALACTIC[0], 1e-9, "view");
  expect_near(plain.position, SUN_POSITION_LY + EQUATORIAL_TO_GALACTIC[0], 1e-9, "position");
  EXPECT_EQ(plain.distance, 1);
  EXPECT_EQ(plain.major_axis_arcmin, 1);
  EXPECT_EQ(plain.axis_ratio, 1);
  // Half the angular size gives the radius: 1 arcminute is 1/60 degree, and the tangent of half of
  // that, about 0.000145, is multiplied by the distance of 1.
  EXPECT_DOUBLE_EQ(plain.radius, std::tan((1.0 / 60) * 0.5 * PI / 180));
  EXPECT_EQ(plain.magnitude, 12);
  EXPECT_EQ(plain.shape, 0);
  EXPECT_TRUE(plain.names.empty());
  EXPECT_TRUE(plain.hubble_type.empty());

  const DeepSkyObject& small = c[1];
  EXPECT_EQ(small.major_axis_arcmin, 0.05);
  EXPECT_DOUBLE_EQ(small.axis_ratio, 0.02 / 0.05);
  EXPECT_DOUBLE_EQ(small.radius, std::tan((0.05 / 60) * 0.5 * PI / 180) * 10);
  // The low eight bits of 300, since 300 - 256 = 44.
  EXPECT_EQ(small.shape, 44);
  EXPECT_EQ(small.names, (std::vector<std::string>{"M 31", "Andromeda"}));
  EXPECT_EQ(small.magnitude, 9.4);
  EXPECT_EQ(small.hubble_type, "SA(s)b");

  EXPECT_EQ(c[2].axis_ratio, 1);  // minor above major
  EXPECT_EQ(c[2].shape, 0);
  EXPECT_TRUE(c[2].names.empty());
  EXPECT_EQ(c[2].magnitude, 12);
  EXPECT_TRUE(c[2].hubble_type.empty());
  EXPECT_DOUBLE_EQ(c[3].axis_ratio, 0.05);  // B 0.02 over A 10, clamped
  EXPECT_EQ(c[3].shape, 0);
  EXPECT_DOUBLE_EQ(c[4].axis_ratio, 0.4);
  EXPECT_EQ(c[4].shape, 8);
}

TEST(DeepSkyCatalogueFile, HostileValuesAreHeldInBounds) {
  struct Case {
    const char* fields;
    double distance, major_axis, magnitude;  // NaN: as the file gives it
    bool clamped;
  };
  const double as_given = std::nan("");
  // The surface brightness of magnitude 0 spread over a 1-arcminute circle.
  const double one_arcmin = 2.5 * std::log10(PI / 4 * 3600);
  // A major axis of 10800 arcminutes spans 180 degrees, so its half is 90 and the tangent
  // explodes; at 21600 the half is 180 and the tangent falls to about zero. Clamping the axis
  // avoids both. A distance of 1e10 equals the limit and is not reported, while a very faint 1e308
  // passes unchanged.
  const Case cases[] = {
      {R"("d": 1e300)", DSO_DISTANCE_LIMIT, 1, 12, true},
      {R"("d": 1e10)", DSO_DISTANCE_LIMIT, 1, 12, false},
      {R"("d": 2000, "a": 10800)", 2000, DSO_MAJOR_AXIS_LIMIT, as_given, true},  // the radius is the bound
      {R"("d": 2000, "a": 21600)", 2000, DSO_MAJOR_AXIS_LIMIT, as_given, true},
      {R"("d": 2000, "a": 1e308, "b": 1e308)", 2000, DSO_MAJOR_AXIS_LIMIT, as_given, true},
      {R"("d": 2000, "a": 5000)", 2000, 5000, as_given, false},
      {R"("d": 10, "v": -1000)", 10, 1, DSO_BRIGHTEST_SURFACE - one_arcmin, true},
      {R"("d": 10, "v": -1e308)", 10, 1, DSO_BRIGHTEST_SURFACE - one_arcmin, true},
      {R"("d": 10, "v": 1e308)", 10, 1, 1e308, false},
      {R"("d": 10, "v": -1)", 10, 1, -1, false},  // a surface of 7.6: within bounds
  };
  for (const Case& c : cases) {
    std::string note;
    Result<DeepSkyCatalogue> r =
        parse_deep_sky_catalogue(fmt::format(R"({{"objects": [{{"n": ["X"], {}}}]}})", c.fields), &note);
    ASSERT_TRUE(r) << c.fields;
    ASSERT_EQ(r->size(), 1u) << c.fields;
    const DeepSkyObject& o = (*r)[0];
    EXPECT_EQ(o.distance, c.distance) << c.fields;
    EXPECT_EQ(o.major_axis_arcmin, c.major_axis) << c.fields;
    // NaN equals nothing, not even itself, so the marker has to be recognised with isnan.
    if (!std::isnan(c.magnitude)) {
      EXPECT_DOUBLE_EQ(o.magnitude, c.magnitude) << c.fields;
    }
    EXPECT_TRUE(std::isfinite(o.magnitude)) << c.fields;
    EXPECT_GE(dso_surface_brightness(o.magnitude, o.major_axis_arcmin, o.axis_ratio), DSO_BRIGHTEST_SURFACE - 1e-9)
        << c.fields;
    EXPECT_GT(o.radius, 0) << c.fields;
    EXPECT_LE(o.radius, DSO_DISTANCE_LIMIT) << c.fields;
    EXPECT_TRUE(std::isfinite(o.position.x) && std::isfinite(o.position.y) && std::isfinite(o.position.z))
        << c.fields;
    EXPECT_EQ(!note.empty(), c.clamped) << c.fields << ": " << note;
  }
}

TEST(DeepSkyCatalogueFile, OneWarningNamesTheFirstClampedObject) {
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  test::TempFolder pack;
  // The object at distance 0 is dropped before clamping counts, so its -1000 is not reported and
  // Bright has index 1, not 2. Three of the four objects kept are clamped.
  test::write_file(pack.path() / "dso.json", R"({"objects": [{"d": 5, "n": ["Fine"]}, {"d": 0, "v": -1000},
      {"d": 5, "v": -1000, "n": ["Bright", "Other"]}, {"d": 1e300}, {"d": 5, "a": 21600, "n": ["Wide"]}]})");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(load_deep_sky_catalogue(pack.path()));
  std::string log = ::testing::internal::GetCapturedStderr();
  const std::string warning =
      "korvane_cosmos::data deep-sky objects: dso.json: values out of range held in bounds for 3 objects, the first "
      "\"Bright\" (object 1)";
  EXPECT_NE(log.find(warning), std::string::npos) << log;
  // Searching on from the end of the first warning proves that there is no second one.
  EXPECT_EQ(log.find("deep-sky objects:", log.find(warning) + warning.size()), std::string::npos) << log;
  ASSERT_TRUE(deep_sky_catalogue());
  EXPECT_EQ(deep_sky_catalogue()->size(), 4u);

  test::write_file(pack.path() / "dso.json", R"({"objects": [{"d": 5}, {"d": 1e11}]})");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(load_deep_sky_catalogue(pack.path()));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("deep-sky objects: dso.json: values out of range held in bounds for 1 object, the first "
                     "(object 1)"),
            std::string::npos)
      << log;
  deep_sky_slot().set(nullptr);
}

// The two axes and the view direction must form a right-angled frame of unit vectors, also at the
// poles, where north has no direction of its own. A NaN from normalising a zero vector would fail
// the length checks.
TEST(DeepSkyCatalogueFile, AxesOnTheSky) {
  DeepSkyCatalogue c = parse(R"({"objects": [
    {"d": 5, "ra": 83.8, "de": -5.4},
    {"d": 5, "ra": 83.8, "de": -5.4, "pa": 90},
    {"d": 5, "ra": 10, "de": 90, "pa": 30},
    {"d": 5, "ra": 200, "de": -90}
  ]})");
  ASSERT_EQ(c.size(), 4u);
  const Vec3 pole = EQUATORIAL_TO_GALACTIC[2];
  for (const DeepSkyObject& o : c) {
    EXPECT_NEAR(length(o.view_dir), 1, 1e-12);
    EXPECT_NEAR(length(o.first_axis), 1, 1e-12);
    EXPECT_NEAR(length(o.second_axis), 1, 1e-12);
    EXPECT_NEAR(dot(o.first_axis, o.view_dir), 0, 1e-12);
    EXPECT_NEAR(dot(o.second_axis, o.view_dir), 0, 1e-12);
    EXPECT_NEAR(dot(o.first_axis, o.second_axis), 0, 1e-12);
  }
  // Position angle 0 points north, 90 east (toward growing right ascension).
  EXPECT_GT(dot(c[0].first_axis, pole), 0.99);
  const double ra = 83.8 * PI / 180, de = -5.4 * PI / 180;
  // The direction of growing right ascension lies in the equatorial plane, so the declination
  // plays no part in it.
  const Vec3 east = equatorial_to_galactic({-std::sin(ra), std::cos(ra), 0});
  expect_near(c[1].first_axis, east, 1e-9, "east");
  (void)de;
  expect_near(c[2].view_dir, pole, 1e-9, "north pole");
  expect_near(c[3].view_dir, -pole, 1e-9, "south pole");
}

TEST(DeepSkyCatalogueFile, LoadWarnsAndKeepsTheSlot) {
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  test::TempFolder pack;
  deep_sky_slot().set(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(load_deep_sky_catalogue(pack.path()));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("korvane_cosmos::data deep-sky objects: dso.json: No such file or directory"),
            std::string::npos)
      << log;

  test::write_file(pack.path() / "dso.json", "{\"objects\": [{\"d\": 2}]}");
  EXPECT_TRUE(load_deep_sky_catalogue(pack.path()));
  std::shared_ptr<const DeepSkyCatalogue> loaded = deep_sky_catalogue();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 1u);

  test::write_file(pack.path() / "dso.json", "{\"objects\": 1}");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(load_deep_sky_catalogue(pack.path()));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("korvane_cosmos::data deep-sky objects: no objects"), std::string::npos) << log;
  // Compares pointers: the failed load must leave the very same catalogue in place, not an equal
  // one.
  EXPECT_EQ(deep_sky_catalogue(), loaded);
  deep_sky_slot().set(nullptr);
}

TEST(DeepSkyKinds, NamesOfShapeCodes) {
  EXPECT_EQ(dso_kind_name(0), "Spiral galaxy");
  EXPECT_EQ(dso_kind_name(EllipticalGalaxy), "Elliptical galaxy");
  EXPECT_EQ(dso_kind_name(8), "Supernova remnant");
  // A code without a name still gets a text, which matters because parsing lets through values
  // such as 44.
  EXPECT_EQ(dso_kind_name(9), "Deep-sky object");
}

}  // namespace
}  // namespace kc
