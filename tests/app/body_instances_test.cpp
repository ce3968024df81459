/*
 * Checks the draw records that build_body_instances fills for a star system seen from one camera,
 * and the lens vector that black_hole_lens returns. A test puts bodies into a StarSystem with the
 * star at index 0, wraps it with a camera in a BodyScene, builds the list and picks a record by
 * the seed its body was given. The scene only points at the system and the data pack, so both must
 * stay alive until the build is done. Given a second list, the builder also fills a parallel
 * record for each body as drawn with its maps.
 */
#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/body_instances.h"
#include "sim/system.h"
#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr double AU = ASTRONOMICAL_UNIT_M;
constexpr double EARTH_R = 6.371e6;

SystemBody body(BodyKind kind, double radius, float seed) {
  SystemBody b;
  b.kind = kind;
  b.radius = radius;
  b.appearance.seed = seed;  // tells the records apart
  return b;
}

// The Sun at the origin, then the given bodies at the given positions.
StarSystem system_of(std::vector<SystemBody> bodies, std::vector<Vec3> positions) {
  StarSystem s;
  SystemBody sun = body(BodyKind::Star, 6.957e8, 0);
  sun.luminosity = 3.828e26;
  sun.temperature = 5772;
  sun.appearance.color0 = {1, 0.9f, 0.8f};
  // The star has to come first: later tests reach it as bodies[0] to recolour it or turn it into a
  // black hole.
  s.bodies.push_back(sun);
  s.positions.push_back({});
  // Positions are read by the index of the bodies, so the caller must give at least as many of
  // them.
  for (size_t i = 0; i < bodies.size(); ++i) {
    s.bodies.push_back(bodies[i]);
    s.positions.push_back(positions[i]);
  }
  return s;
}

BodyScene scene_of(const StarSystem& s, const Vec3& camera, const Vec3& forward = {0, 0, -1}) {
  BodyScene scene;
  scene.system = &s;
  scene.camera = camera;
  scene.forward = forward;
  // The expected numbers below rest on this and the pixel angle: light.w is an irradiance times
  // 0.002, and a size in pixels is an angle divided by 1e-3, so 0.0166 rad is 16.6 pixels.
  scene.exposure = 0.002;
  scene.pixel_angle = 1e-3;
  scene.sky_gain = 0.02;  // as beside a planet in daylight
  return scene;
}

// Starts from three stale records, so a builder that appended without clearing would fail the
// tests that check the list's size or its first record.
std::vector<BodyInstance> build(const BodyScene& scene) {
  std::vector<BodyInstance> out(3);  // the list starts empty every frame
  build_body_instances(scene, out);
  return out;
}

// A copy, so that a list built in the same expression may go away.
std::optional<BodyInstance> find(const std::vector<BodyInstance>& list, float seed) {
  // The star's record has info.y 0 and is passed over, so only the other bodies can be found. The
  // seeds are small whole numbers, which a float holds exactly, so == is enough.
  for (const BodyInstance& b : list)
    if (b.info.z == seed && b.info.y != 0) return b;
  return std::nullopt;
}

TEST(BodyInstances, ResolvedOrBrightBodiesGetARecordTinyFaintOnesNone) {
  // Earth from the Moon's distance: many pixels across.
  const Vec3 earth{AU, 0, 0};
  const Vec3 near_earth = earth + Vec3{0, 0, 3.84e8};
  // A 1 km moon 1e9 m away, out at 30 AU: far below the magnitude limit.
  const Vec3 outer{30 * AU, 0, 0};
  // The second body is 1000 m across its radius at 1e9 m, or 1e-6 rad: a thousandth of a pixel. It
  // lies on -z from the second camera, so it is in front of the viewer and cannot be dropped for
  // being behind.
  const StarSystem s = system_of({body(BodyKind::Terra, EARTH_R, 3), body(BodyKind::Barren, 1000, 7)},
                                 {earth, outer + Vec3{0, 0, -1e9}});
  std::vector<BodyInstance> list = build(scene_of(s, near_earth));
  const std::optional<BodyInstance> e = find(list, 3);
  ASSERT_TRUE(e);
  // info.w is the angular radius in pixels: asin(6.371e6 / 3.84e8) is 0.01659 rad, about 16.6
  // pixels.
  EXPECT_NEAR(e->info.w, std::asin(EARTH_R / 3.84e8) / 1e-3, 1e-3);
  EXPECT_EQ(list.front().info.y, 0.0f);  // the star always, and farthest

  list = build(scene_of(s, outer));
  EXPECT_FALSE(find(list, 7));
}

TEST(BodyInstances, NoSystemGivesAnEmptyList) {
  BodyScene scene;
  EXPECT_TRUE(build(scene).empty());
}

TEST(BodyInstances, BodiesBehindTheViewerAreSkippedUnlessClose) {
  const Vec3 camera{AU, 0, 0};
  const double r = 1e6;
  struct Case {
    double distance_in_radii;
    bool kept;
  };
  // Even at 10 radii the body would be about 100 pixels in radius, so it is its place behind the
  // camera and not its size that drops it. The two cases bracket the limit without fixing where
  // between 3 and 10 radii it lies.
  for (const Case c : {Case{10, false}, Case{3, true}}) {
    // Straight behind a camera that looks along -z.
    const StarSystem s = system_of({body(BodyKind::Desert, r, 5)}, {camera + Vec3{0, 0, c.distance_in_radii * r}});
    EXPECT_EQ(find(build(scene_of(s, camera)), 5).has_value(), c.kept) << c.distance_in_radii << " R";
  }
}

TEST(BodyInstances, MoonsBetweenAPlanetAndItsStarBecomeItsOccluders) {
  const Vec3 planet{AU, 0, 0};
  const double r = 6e6;
  // Three moons on the star's side, seen from the planet at 0.01, 0.015 and
  // 0.0067 rad; a fourth on the far side.
  const StarSystem s = system_of({body(BodyKind::Barren, r, 1), body(BodyKind::Barren, 1e6, 2),
                                  body(BodyKind::Barren, 3e6, 3), body(BodyKind::Barren, 2e6, 4),
                                  body(BodyKind::Barren, 5e6, 5)},
                                 {planet, planet - Vec3{1e8, 0, 0}, planet - Vec3{2e8, 0, 0},
                                  planet - Vec3{3e8, 0, 0}, planet + Vec3{1e8, 0, 0}});
  BodyScene scene = scene_of(s, planet + Vec3{0, 0, 4e7});
  std::optional<BodyInstance> p = find(build(scene), 1);
  ASSERT_TRUE(p);
  // The slots go by apparent size from the planet, not by list order or nearness: the 3e6 m moon
  // at 0.015 rad comes first with w = 0.5, then the 1e6 m moon at 0.01 rad with w = 1/6. The third
  // moon at 0.0067 rad gets neither slot.
  EXPECT_FLOAT_EQ(p->occ0.w, float(3e6 / r));
  EXPECT_FLOAT_EQ(p->occ1.w, float(1e6 / r));
  // The occluder's centre in the planet's frame, in planet radii: toward the star.
  const Vec3 toward_star{p->light.x, p->light.y, p->light.z};
  // The star is at the origin and the moon lies exactly on the line to it, so the projection is
  // the whole offset, 2e8 / 6e6 = 33.3 planet radii. A dot product gives this however the planet's
  // frame is turned, as long as both vectors are in it.
  EXPECT_NEAR(dot(Vec3{p->occ0.x, p->occ0.y, p->occ0.z}, toward_star), 2e8 / r, 1e-3 * 2e8 / r);

  scene.eclipses = false;
  p = find(build(scene), 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->occ0, Float4{});
  EXPECT_EQ(p->occ1, Float4{});
}

TEST(BodyInstances, DrawnFarthestFirstAndEqualDistancesKeepListOrder) {
  const Vec3 camera{AU, 0, 0};
  const double r = 1e6;
  // Seeds 2 and 3 are at the same distance, sqrt(3e7^2 + 4e7^2) = 5e7 m, so their order shows
  // whether the sort is stable.
  const StarSystem s = system_of(
      {body(BodyKind::Ice, r, 1), body(BodyKind::Ice, r, 2), body(BodyKind::Ice, r, 3), body(BodyKind::Ice, r, 4)},
      {camera + Vec3{0, 0, -2e7}, camera + Vec3{0, 3e7, -4e7}, camera + Vec3{0, -3e7, -4e7},
       camera + Vec3{0, 0, -1e8}});
  const std::vector<BodyInstance> list = build(scene_of(s, camera));
  ASSERT_EQ(list.size(), 5u);
  const float order[] = {0, 4, 2, 3, 1};  // the star, then by distance 1e8, 5e7, 5e7, 2e7
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(list[i].info.z, order[i]) << "record " << i;
}

TEST(BodyInstances, BlackHoleStepsFollowTheLensingQuality) {
  StarSystem s = system_of({}, {});
  s.bodies[0].kind = BodyKind::BlackHole;
  s.bodies[0].radius = 3e4;
  // The outer edge of 4.2e5 m is 14 horizon radii of 3e4 m, which is the ring.y expected below.
  s.bodies[0].appearance.ring = RingParams{9e4, 4.2e5, 1, {1, 0.8f, 0.6f}};
  BodyScene scene = scene_of(s, {0, 0, 1e7});
  for (const auto& [quality, steps] : {std::pair{0u, 160.0f}, {3u, 800.0f}}) {
    scene.lensing_quality = quality;
    const std::vector<BodyInstance> list = build(scene);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].extra.y, steps) << "quality " << quality;
    EXPECT_EQ(list[0].info.x, 30.0f);
    EXPECT_FLOAT_EQ(list[0].ring.y, 14.0f);
  }
}

TEST(BodyInstances, TheStarsFollowTheLensOfTheSystemsBlackHoleWhileItShows) {
  StarSystem hole = system_of({}, {});
  hole.bodies[0].kind = BodyKind::BlackHole;
  hole.bodies[0].radius = 1.27e10;
  const StarSystem sun = system_of({}, {});
  struct Case {
    const char* name;
    const StarSystem* system;
    Vec3 camera;
    // The hole's centre from the camera in horizon radii, then the lensing sphere's radius in the
    // same unit; all zero when there is no lens to apply.
    Float4 lens;
  };
  // At 1e-3 rad per pixel the lensing sphere (30 horizon radii) is one
  // pixel across from 30000 horizon radii away.
  const Case cases[] = {
      {"4.6 AU from the hole", &hole, {0, 0, 54.9 * 1.27e10}, {0, 0, -54.9f, 30}},
      {"its sphere over a pixel", &hole, {2.9e4 * 1.27e10, 0, 0}, {-2.9e4f, 0, 0, 30}},
      {"its sphere under a pixel", &hole, {3.1e4 * 1.27e10, 0, 0}, {}},
      {"a star, no black hole", &sun, {0, 0, 0.1 * AU}, {}},
      {"no system", nullptr, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    BodyScene scene = c.system ? scene_of(*c.system, c.camera) : BodyScene{};
    const Float4 lens = black_hole_lens(scene);
    // A relative tolerance for components as large as 29000, where a float is coarse, plus a small
    // absolute one for those that should be zero.
    EXPECT_NEAR(lens.x, c.lens.x, 1e-3 * std::abs(c.lens.x) + 1e-6) << c.name;
    EXPECT_NEAR(lens.y, c.lens.y, 1e-6) << c.name;
    EXPECT_NEAR(lens.z, c.lens.z, 1e-3 * std::abs(c.lens.z) + 1e-6) << c.name;
    EXPECT_EQ(lens.w, c.lens.w) << c.name;
  }
}

// Earth with a map slot and the look its map brings; `maps` is its entry.
SystemBody mapped_earth() {
  SystemBody e = body(BodyKind::Terra, EARTH_R, 3);
  BodyAppearance& a = e.appearance;
  a.map_slot = 1;
  a.relief = 8800;
  a.color0 = {0.1f, 0.2f, 0.07f};
  a.color1 = {0.42f, 0.36f, 0.22f};
  a.sea_level = 0.56f;
  a.cloud_coverage = 0.55f;
  a.city_lights = 1;
  a.craters = 0.25f;
  a.ring = RingParams{1e7, 2e7, 0.5f, {1, 1, 1}};
  // Each value set here differs from the body's own above, such as a relief of 1320 against 8800,
  // so a record shows which of the two looks filled it.
  a.map_look = {.relief = 1320, .color1 = {0.3f, 0.3f, 0.35f}, .cloud_coverage = 0.6f};
  return e;
}

// Returns the record with maps for the body of this seed and leaves the list without maps in
// `procedural` for the caller. The two lists are parallel, so the body is looked up in the first
// and its index used in the second. The size check does not stop the test, hence the loop is
// bounded by both.
std::optional<BodyInstance> find_mapped(const BodyScene& scene, std::vector<BodyInstance>& procedural,
                                        float seed) {
  std::vector<BodyInstance> mapped(2);
  build_body_instances(scene, procedural, &mapped);
  EXPECT_EQ(mapped.size(), procedural.size());
  for (size_t i = 0; i < procedural.size() && i < mapped.size(); ++i) {
    if (procedural[i].info.z == seed && procedural[i].info.y != 0) return mapped[i];
  }
  return std::nullopt;
}

// Compares every byte, so no field can be overlooked; it is stricter than ==, as 0 and -0 count as
// different.
bool same_record(const BodyInstance& a, const BodyInstance& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(BodyInstances, APlanetWithAMapSlotIsDrawnAsWithoutAPackUntilItsMapsAreUsed) {
  DataPackInfo pack;
  pack.textures.resize(2);
  pack.textures[1].color = "earth_color.ktx";
  pack.textures[1].clouds = "earth_clouds.ktx";
  const Vec3 earth{AU, 0, 0};
  const StarSystem with_slot = system_of({mapped_earth()}, {earth});
  SystemBody plain = mapped_earth();
  plain.appearance.map_slot.reset();
  const StarSystem without_slot = system_of({plain}, {earth});

  BodyScene scene = scene_of(with_slot, earth + Vec3{0, 0, 3 * EARTH_R});
  scene.pack = &pack;
  std::vector<BodyInstance> procedural;
  const std::optional<BodyInstance> mapped = find_mapped(scene, procedural, 3);
  ASSERT_TRUE(mapped);
  std::optional<BodyInstance> own = find(procedural, 3);
  ASSERT_TRUE(own);
  const std::optional<BodyInstance> no_pack = find(build(scene_of(without_slot, earth + Vec3{0, 0, 3 * EARTH_R})), 3);
  ASSERT_TRUE(no_pack);

  // The record without maps names the slot, so that the renderer loads it,
  // and is otherwise the body as it looks with no pack at all.
  EXPECT_EQ(own->extra.w, 2.0f);
  // extra.w is the slot plus one, so slot 1 reads 2 and 0 stands for no slot. Once it is cleared,
  // any remaining difference means that the slot leaked into the look of the body without maps.
  own->extra.w = 0;
  EXPECT_TRUE(same_record(*own, *no_pack));

  // With the maps: the map's look.
  EXPECT_EQ(mapped->extra.w, 2.0f);
  EXPECT_FLOAT_EQ(mapped->cam.w, float(1320 / EARTH_R));
  EXPECT_EQ(mapped->col1, (Float4{0.3f, 0.3f, 0.35f, 0.6f}));
  EXPECT_EQ(mapped->atmo2.w, 0.0f);  // no craters
  EXPECT_EQ(mapped->col0.w, 0.0f);   // no drawn sea
  EXPECT_EQ(mapped->center, own->center);
  EXPECT_EQ(mapped->light, own->light);

  // A slot outside the pack's table, or no pack: one record, no slot.
  DataPackInfo short_pack;
  // One entry holds only index 0, so the body's slot 1 is just past the end of the table.
  short_pack.textures.resize(1);
  for (const bool has_pack : {false, true}) {
    scene.pack = has_pack ? &short_pack : nullptr;
    std::vector<BodyInstance> list;
    const std::optional<BodyInstance> m = find_mapped(scene, list, 3);
    ASSERT_TRUE(m);
    EXPECT_TRUE(same_record(*m, *find(list, 3)));
    EXPECT_TRUE(same_record(*m, *no_pack));
  }
}

TEST(BodyInstances, MapSwitchesOfTheMappedRecordFollowTheEntryAndTheSettings) {
  const Vec3 earth{AU, 0, 0};
  const StarSystem s = system_of({mapped_earth()}, {earth});
  struct Case {
    const char* name;
    bool aux, clouds, ring;  // the entry's files
    bool city_lights, clouds_on;
    Float4 col0;
    float coverage, atmo1_w, ring_w;
  };
  // col0 of a mapped record holds the map's gain, whether the cloud map is used, and a night-light
  // switch: 1 with the aux map, 0.5 with city lights turned off, 0 without that map. Turning
  // clouds off also clears the coverage, while a missing cloud map leaves it at 0.6. ring.w is 2
  // with a ring map and 1 without.
  const Case cases[] = {
      {"every map", true, true, true, true, true, {1.2f, 1, 1, 0}, 0.6f, 1, 2},
      {"city lights off", true, true, true, false, true, {1.2f, 1, 0.5f, 0}, 0.6f, 0, 2},
      {"clouds off", true, true, true, true, false, {1.2f, 0, 1, 0}, 0, 1, 2},
      {"colour map only", false, false, false, true, true, {1.2f, 0, 0, 0}, 0.6f, 1, 1},
  };
  for (const Case& c : cases) {
    DataPackInfo pack;
    pack.textures.resize(2);
    PackTexture& maps = pack.textures[1];
    maps.color = "earth_color.ktx";
    if (c.aux) maps.aux = "earth_aux.ktx";
    if (c.clouds) maps.clouds = "earth_clouds.ktx";
    if (c.ring) maps.ring = "earth_ring.ktx";
    maps.gain = 1.2f;
    BodyScene scene = scene_of(s, earth + Vec3{0, 0, 3 * EARTH_R});
    scene.pack = &pack;
    scene.city_lights = c.city_lights;
    scene.clouds = c.clouds_on;
    std::vector<BodyInstance> procedural;
    const std::optional<BodyInstance> rec = find_mapped(scene, procedural, 3);
    ASSERT_TRUE(rec) << c.name;
    EXPECT_EQ(rec->col0, c.col0) << c.name;
    EXPECT_EQ(rec->col1.w, c.coverage) << c.name;
    EXPECT_EQ(rec->atmo1.w, c.atmo1_w) << c.name;
    EXPECT_EQ(rec->ring.w, c.ring_w) << c.name;
    EXPECT_EQ(rec->extra.w, 2.0f) << c.name;
    const std::optional<BodyInstance> own = find(procedural, 3);
    ASSERT_TRUE(own);
    // The record without maps keeps the body's own colour and sea level in col0, and a plain ring,
    // whichever files and settings the case has.
    EXPECT_EQ(own->col0, (Float4{0.1f, 0.2f, 0.07f, 0.56f})) << c.name;
    EXPECT_EQ(own->ring.w, 1.0f) << c.name;
  }
}

TEST(BodyInstances, PlanetsAreLitByTheirStarAsSeenUnderSunlightAndStarsShowTheirOwnColour) {
  const Vec3 earth{AU, 0, 0};
  for (double temperature : {5772.0, 3042.0, 25000.0}) {
    SCOPED_TRACE(::testing::Message() << temperature << " K");
    StarSystem s = system_of({body(BodyKind::Terra, EARTH_R, 3)}, {earth});
    const Colour3 own = star_colour(temperature);
    s.bodies[0].appearance.color0 = own;
    const std::vector<BodyInstance> list = build(scene_of(s, earth + Vec3{0, 0, 4 * EARTH_R}));
    const std::optional<BodyInstance> planet = find(list, 3);
    ASSERT_TRUE(planet);
    const Colour3 light = starlight_colour(own);
    // The w component is compared with itself, so only the colour is tested here.
    EXPECT_EQ(planet->light_col, (Float4{light[0], light[1], light[2], planet->light_col.w}));
    ASSERT_EQ(list.front().info.y, 0.0f);
    EXPECT_EQ(list.front().light_col, (Float4{own[0], own[1], own[2], 0}));
  }
  // Under the Sun a planet's light is white.
  StarSystem s = system_of({body(BodyKind::Terra, EARTH_R, 3)}, {earth});
  s.bodies[0].appearance.color0 = blackbody_colour(5772);
  const std::optional<BodyInstance> planet = find(build(scene_of(s, earth + Vec3{0, 0, 4 * EARTH_R})), 3);
  ASSERT_TRUE(planet);
  EXPECT_FLOAT_EQ(planet->light_col.x, 1.0f);
  EXPECT_FLOAT_EQ(planet->light_col.y, 1.0f);
  EXPECT_FLOAT_EQ(planet->light_col.z, 1.0f);
}

TEST(BodyInstances, LitPlanetRecordInItsOwnFrame) {
  const Vec3 earth{AU, 0, 0};
  const double d = 1.0001 * EARTH_R;  // just above the ground
  const StarSystem s = system_of({body(BodyKind::Barren, EARTH_R, 3)}, {earth});
  BodyScene scene = scene_of(s, earth + Vec3{0, 0, d});
  scene.time = 2.5e6;
  const std::optional<BodyInstance> rec = find(build(scene), 3);
  ASSERT_TRUE(rec);
  // The planet's frame without rotation data keeps the pole on +y.
  const Vec3 light{rec->light.x, rec->light.y, rec->light.z};
  EXPECT_NEAR(length(light), 1.0, 1e-6);
  const double irradiance = 3.828e26 / (4 * PI * AU * AU);
  // The irradiance at 1 AU is about 1361 W/m^2, so the exposed value is about 2.72.
  EXPECT_NEAR(rec->light.w, irradiance * 0.002, 1e-3);
  EXPECT_NEAR(rec->light_col.w, 6.957e8 / AU, 1e-9);
  // The tolerance is finer than a float's step near 1, about 1.2e-7, so taking 1 from an already
  // rounded distance would not pass.
  EXPECT_NEAR(rec->rot0.w, 2.0001e-4, 1e-9);  // (d + R)(d - R) / R^2 without cancellation
  EXPECT_NEAR(rec->rot1.w, 1.0001, 1e-6);
  // The time comes back wrapped, 2.5e6 as 5e5. A float steps by 0.25 near the first and by 1/32
  // near the second, so the smaller value keeps motion finer.
  EXPECT_FLOAT_EQ(rec->rot2.w, 5e5f);
  EXPECT_NEAR(length(Vec3{rec->cam.x, rec->cam.y, rec->cam.z}), 1.0001, 1e-6);
  EXPECT_EQ(rec->atmo2, (Float4{1, 1, 1, 0}));  // no atmosphere
  EXPECT_EQ(rec->ring_col, (Float4{0, 0, 0, 0.6f}));
}

}  // namespace
}  // namespace kc
