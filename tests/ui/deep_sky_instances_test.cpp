/*
 * Checks how catalogue objects become the records drawn for deep-sky sprites: which objects get
 * one, their position and axes, their seed and their radiance. The tests start from one plain
 * object and change only the fields they examine. Expected radiances are worked out again here
 * from the magnitude and the apparent size.
 */
#include "ui/deep_sky_instances.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/units.h"

namespace kc {
namespace {

DeepSkyObject object(uint8_t shape, double axis_ratio = 1) {
  DeepSkyObject o;
  o.shape = shape;
  o.axis_ratio = axis_ratio;
  // The object lies 500 light-years from the Sun along z, and the record holds the position
  // relative to the Sun, hence {0, 0, 500}. The view direction and the two axes form a
  // right-angled unit frame, so a tilt is easy to read off.
  o.position = SUN_POSITION_LY + Vec3{0, 0, 500};
  o.view_dir = {0, 0, 1};
  o.first_axis = {1, 0, 0};
  o.second_axis = {0, 1, 0};
  o.radius = 3;
  o.magnitude = 9;
  o.major_axis_arcmin = 10;
  return o;
}

TEST(DeepSkyInstances, OneRecordPerDrawnObjectInCatalogueOrder) {
  DeepSkyCatalogue catalogue = {object(SpiralGalaxy), object(OpenCluster), object(PlanetaryNebula),
                                object(OpenCluster), object(44)};
  catalogue[0].names = {"M 51"};
  catalogue[0].hubble_type = "SA(s)bc";
  std::vector<DsoInstance> list = build_dso_instances(catalogue);
  // Dropping both clusters closes the gaps: list[1] comes from catalogue[2] and list[2] from
  // catalogue[4].
  ASSERT_EQ(list.size(), 3u);  // open clusters are left to the star field
  const DsoInstance& m51 = list[0];
  EXPECT_EQ(m51.pos_r, (Float4{0, 0, 500, 3}));
  EXPECT_EQ(m51.u1_kind, (Float4{1, 0, 0, 0}));
  EXPECT_EQ(m51.u2_ratio, (Float4{0, 1, 0, 1}));
  EXPECT_EQ(m51.params.y, float(dso_seed(catalogue[0])));
  EXPECT_EQ(m51.params.z, 0);
  EXPECT_FLOAT_EQ(m51.params.x, float(dso_radiance(catalogue[0])));
  EXPECT_EQ(list[1].u1_kind.w, float(PlanetaryNebula));
  EXPECT_EQ(list[2].u1_kind.w, 44.0f);
}

TEST(DeepSkyInstances, GalaxyDisksTiltTowardTheLineOfSight) {
  struct Case {
    uint8_t shape;
    double ratio;
    Vec3 u2;
  };
  const double k = 0.5;
  // A tilted disk has u2 = ratio * second_axis + sqrt(1 - ratio * ratio) * view_dir, which keeps
  // unit length. For 0.5 that is about {0, 0.5, 0.866}.
  const Case cases[] = {
      {SpiralGalaxy, 1, {0, 1, 0}},
      {EllipticalGalaxy, k, {0, k, std::sqrt(1 - k * k)}},
      {IrregularGalaxy, 0.01, {0, 0.08, std::sqrt(1 - 0.08 * 0.08)}},  // the ratio is clamped to 0.08
      {EmissionNebula, 0.3, {0, 1, 0}},                                // faces the camera: unchanged
  };
  for (const Case& c : cases) {
    DsoInstance i = build_dso_instances({object(c.shape, c.ratio)})[0];
    EXPECT_NEAR(i.u2_ratio.x, c.u2.x, 1e-6) << int(c.shape);
    EXPECT_NEAR(i.u2_ratio.y, c.u2.y, 1e-6) << int(c.shape);
    EXPECT_NEAR(i.u2_ratio.z, c.u2.z, 1e-6) << int(c.shape);
    // The record keeps the ratio as given, so 0.01 stays 0.01 although the tilt used 0.08.
    EXPECT_FLOAT_EQ(i.u2_ratio.w, float(c.ratio));
  }
}

TEST(DeepSkyInstances, SeedsFromTheFirstName) {
  DeepSkyObject o = object(SpiralGalaxy);
  EXPECT_EQ(dso_seed(o), 1u);
  o.names = {""};
  EXPECT_EQ(dso_seed(o), 7u);
  o.names = {"M", "other"};
  // Only the first name counts: 7 * 31 + 77 = 294. Without names the seed is 1, and an empty name
  // leaves the starting 7.
  EXPECT_EQ(dso_seed(o), (7u * 31 + 'M') % 1000);
  o.names = {"NGC 224 with a long name"};
  uint32_t h = 7;
  // The bytes are taken as unsigned, so those above 127 add a positive value on every platform.
  for (unsigned char b : o.names[0]) h = h * 31 + b;  // wraps in 32 bits
  EXPECT_EQ(dso_seed(o), h % 1000);
  EXPECT_EQ(dso_seed(o), dso_seed(o));
}

TEST(DeepSkyInstances, BarredHubbleTypes) {
  struct Case {
    const char* type;
    bool barred;
  };
  const Case cases[] = {{"SBb", true}, {"SAB(s)c", true}, {"SB", true}, {"Sb", false},
                        {"S", false},  {"", false},       {"E3", false}};
  for (const Case& c : cases) EXPECT_EQ(dso_barred(c.type), c.barred) << c.type;
}

TEST(DeepSkyInstances, RadianceFromSurfaceBrightness) {
  DeepSkyObject o = object(SpiralGalaxy, 0.5);
  // 10 arcminutes are 600 arcseconds, so the ellipse covers about 141372 square arcseconds. That
  // gives a surface brightness near 21.88 and a radiance near 0.053.
  const double area = PI / 4 * 600 * 600 * 0.5;
  const double sb = 9 + 2.5 * std::log10(area);
  EXPECT_DOUBLE_EQ(dso_radiance(o), 0.04 * std::pow(1.5 * std::pow(10.0, 7.4 - 0.4 * sb) / 0.04, 0.55));
  // The smallest catalogued size covers less than a square arcsecond, which counts as one.
  o.major_axis_arcmin = 0.05;
  // 0.05 arcminutes are 3 arcseconds, and the ellipse covers only about 0.35. Its logarithm would
  // be negative and brighten the object; counted as 1, it leaves the magnitude of 9 as it is.
  o.axis_ratio = 0.05;
  EXPECT_DOUBLE_EQ(dso_radiance(o), 0.04 * std::pow(1.5 * std::pow(10.0, 7.4 - 0.4 * 9) / 0.04, 0.55));
}

TEST(DeepSkyInstances, HostileMagnitudesGiveABoundedRadiance) {
  // Whatever the file says, no sprite is brighter than the brightest surface
  // the catalogue keeps, whose radiance (99.5) the deep-sky shader tests check
  // against the half-float scene target.
  Result<DeepSkyCatalogue> c = parse_deep_sky_catalogue(R"({"objects": [
    {"d": 10, "v": -1000}, {"d": 10, "v": -1e308, "a": 0.01}, {"d": 10, "v": 2, "a": 0.05, "b": 0.02},
    {"d": 10, "v": -30, "a": 10800, "b": 1e300}]})");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->size(), 4u);
  for (const DsoInstance& i : build_dso_instances(*c)) {
    EXPECT_TRUE(std::isfinite(i.params.x));
    EXPECT_LT(i.params.x, 99.5f);
    EXPECT_GT(i.params.x, 99.4f);  // held at the bound, not dimmed further
  }
}

}  // namespace
}  // namespace kc
