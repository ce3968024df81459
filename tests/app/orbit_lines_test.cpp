/*
 * Tests the vertex list built for a system's orbits, on a small system whose sizes are known. The
 * camera is put at chosen distances so that the fades by apparent size and by nearness give alphas
 * that can be worked out by hand. An orbit faded to nothing is left out of the list, so the vertex
 * count tells which orbits were drawn. Each build replaces the list's earlier contents, which lets
 * one vector serve several calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/orbit_lines.h"
#include "sim/orbits.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr double AU = ASTRONOMICAL_UNIT_M;

// A star, a planet on a circular 1 AU orbit and its moon.
StarSystem small_system() {
  StarSystem s;
  s.star = ObjectId::named(7);
  s.bodies.resize(3);
  s.bodies[0].radius = 7e8;
  // Body 1 circles the star at index 0 and body 2 circles body 1, hence the parent i - 1.
  for (size_t i : {1, 2}) {
    SystemBody& b = s.bodies[i];
    b.parent = i - 1;
    OrbitElements o;
    o.semi_major_axis = i == 1 ? AU : 4e8;
    o.period = i == 1 ? 3.15e7 : 2.4e6;
    o.eccentricity = 0.0;
    b.orbit = o;
    b.radius = i == 1 ? 6.4e6 : 1.7e6;
  }
  // Positions follow from the orbits and parents, so they are computed once the bodies are
  // complete.
  s.positions = body_positions(s.bodies, 0);
  return s;
}

// Here orbit counts the orbits drawn, not the bodies: with both present, 0 is the planet's and 1
// the moon's. A missing orbit makes at() throw.
float alpha_of(const std::vector<LineVertex>& lines, size_t orbit) { return lines.at(orbit * 360).color.w; }

TEST(OrbitLines, OffOrNoSystemGivesNothing) {
  StarSystem s = small_system();
  // Starts with five stale vertices, so the first call must clear the list and not merely add
  // nothing.
  std::vector<LineVertex> lines(5);
  build_orbit_lines(lines, &s, {0, AU, 0}, 0, std::nullopt, false);
  EXPECT_TRUE(lines.empty());
  build_orbit_lines(lines, nullptr, {0, AU, 0}, 0, std::nullopt, true);
  EXPECT_TRUE(lines.empty());
}

TEST(OrbitLines, ClosedLineOf360VerticesAroundTheParent) {
  StarSystem s = small_system();
  std::vector<LineVertex> lines;
  Vec3 camera{0, AU, 0};
  build_orbit_lines(lines, &s, camera, 0, std::nullopt, true);
  ASSERT_EQ(lines.size(), 360u);  // the moon's orbit is far too small from here
  // Vertices come in pairs, one pair per segment, so 360 of them make 180 segments.
  for (size_t k = 0; k + 1 < lines.size(); k += 2) {
    if (k + 2 < lines.size()) {
      EXPECT_EQ(lines[k + 1].pos, lines[k + 2].pos);  // segments chain
    }
    Vec3 p{lines[k].pos.x, lines[k].pos.y, lines[k].pos.z};
    // Vertices are relative to the camera and in astronomical units; adding the camera's position
    // back gives a point 1 from the star.
    EXPECT_NEAR(length(p + camera / AU), 1.0, 1e-6);  // on the orbit, relative to the camera
    EXPECT_EQ(lines[k].pos.w, 1.0f);
  }
  EXPECT_EQ(lines.front().pos, lines.back().pos);
  // A planet of the star in blue, alpha 0.3, premultiplied.
  Float4 c = lines[0].color;
  EXPECT_FLOAT_EQ(c.w, 0.3f);
  EXPECT_FLOAT_EQ(c.x, 0.25f * 0.3f);
  EXPECT_FLOAT_EQ(c.z, 1.0f * 0.3f);
}

TEST(OrbitLines, SizeFade) {
  StarSystem s = small_system();
  std::vector<LineVertex> lines;
  build_orbit_lines(lines, &s, {0, 300 * AU, 0}, 0, std::nullopt, true);
  EXPECT_TRUE(lines.empty());
  build_orbit_lines(lines, &s, {0, 100 * AU, 0}, 0, std::nullopt, true);
  ASSERT_EQ(lines.size(), 360u);
  // At 100 AU the size fade leaves 0.15 of the base alpha 0.3, which is 0.045; at 300 AU nothing
  // is left.
  EXPECT_NEAR(alpha_of(lines, 0), 0.3 * 0.15, 1e-6);
}

TEST(OrbitLines, ProximityFadeAndMoonColour) {
  StarSystem s = small_system();
  std::vector<LineVertex> lines;
  // 10 moon radii from the moon: u = 8 / 28.
  Vec3 moon = s.positions[2];
  Vec3 planet = s.positions[1];
  Vec3 camera = moon + normalize_or_zero(moon - planet) * (10 * s.bodies[2].radius);
  build_orbit_lines(lines, &s, camera, 0, std::nullopt, true);
  ASSERT_EQ(lines.size(), 720u);
  // The nearness fade spans 2 to 30 body radii, so u = (10 - 2) / (30 - 2), about 0.286. The
  // smooth step then gives about 0.198, and the alpha is about 0.059.
  double u = 8.0 / 28.0;
  EXPECT_NEAR(alpha_of(lines, 1), 0.3 * u * u * (3 - 2 * u), 1e-6);
  // Dividing by alpha undoes the premultiplication and gives back the plain colour.
  EXPECT_NEAR(lines[360].color.x / lines[360].color.w, 0.55, 1e-6);
  EXPECT_NEAR(lines[360].color.z / lines[360].color.w, 0.7, 1e-6);
  // Inside 2 radii of the moon its own orbit is gone.
  build_orbit_lines(lines, &s, moon + Vec3{s.bodies[2].radius * 1.5, 0, 0}, 0, std::nullopt, true);
  EXPECT_EQ(lines.size(), 360u);
}

TEST(OrbitLines, SelectedBodyOfThisSystemOnly) {
  StarSystem s = small_system();
  std::vector<LineVertex> lines;
  // This is 3.2e8 m from the planet, near enough for the moon's 4e8 m orbit to be drawn as well.
  Vec3 camera = s.positions[1] + Vec3{0, 50 * s.bodies[1].radius, 0};
  auto colour_of = [&](std::optional<SelectionTarget> selected, size_t orbit) {
    build_orbit_lines(lines, &s, camera, 0, selected, true);
    Float4 c = lines.at(orbit * 360).color;
    return std::array<float, 3>{c.x / c.w, c.y / c.w, c.z / c.w};
  };
  std::array<float, 3> highlight{1.0f, 0.75f, 0.3f};
  EXPECT_EQ(colour_of(SelectionTarget::body_target(s.star, 2), 1), highlight);
  // With the moon selected, the planet's orbit keeps its own blue.
  std::array<float, 3> planet = colour_of(SelectionTarget::body_target(s.star, 2), 0);
  EXPECT_NEAR(planet[0], 0.25f, 1e-6);
  // The same index in another star's system is not this body.
  std::array<float, 3> moon = colour_of(SelectionTarget::body_target(ObjectId::named(8), 2), 1);
  EXPECT_NEAR(moon[0], 0.55f, 1e-6);
  moon = colour_of(SelectionTarget::star_target(s.star), 1);
  EXPECT_NEAR(moon[0], 0.55f, 1e-6);
}

}  // namespace
}  // namespace kc
