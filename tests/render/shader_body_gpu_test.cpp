// The body module on small targets around one body: star limbs, day and night
// sides, atmospheric rims, rings and black-hole lensing.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/math/vec3.h"
#include "body_pass.h"
#include "display_colour.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 64;

Float4 f4(double x, double y, double z, double w = 0) {
  return {float(x), float(y), float(z), float(w)};
}

GlobalsUniform camera(double tan_half) { return camera_along_minus_z(tan_half, SIZE, 1); }

// A body of radius 1 straight ahead at distance d (in radii). Its frame is
// turned by `tilt` about the x axis, so the camera sits at latitude `tilt`.
BodyInstance body_ahead(int kind, double d, double bound, const GlobalsUniform& g, double tilt = 0) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  BodyInstance b{};
  b.center = f4(0, 0, -1, d / bound);
  b.info = f4(bound, kind, 12.5, std::asin(1 / d) / g.params2.y);
  b.rot0 = f4(1, 0, 0, d * d - 1);
  b.rot1 = f4(0, c, s, d);
  b.rot2 = f4(0, -s, c, 0);
  b.cam = f4(0, d * s, d * c, 0);
  b.light = f4(0, 0, 1, 1);
  b.light_col = f4(1, 1, 1, 0.005);
  b.col0 = f4(0.5, 0.5, 0.5, 0);
  b.col1 = f4(0.5, 0.5, 0.5, 0);
  b.col2 = f4(0.5, 0.5, 0.5, 0);
  b.atmo2 = f4(1, 1, 1, 0);
  b.ring_col.w = 0.6f;
  b.extra.z = 0.5f;
  return b;
}

class BodyShaderTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (HasFatalFailure()) return;
    pass_.emplace(gpu());
  }

  void set_sky(const std::array<WGPUColor, 6>& faces) { pass_->set_sky(faces); }
  std::vector<float> draw(const std::vector<BodyInstance>& bodies, const GlobalsUniform& g) {
    return pass_->draw(bodies, g, SIZE);
  }

  std::optional<BodyPass> pass_;
};

// Pixel (x, y) of a SIZE x SIZE image: rgba.
constexpr int R = 0, G = 1, B = 2, A = 3, LUMA = 4;

struct Image {
  const std::vector<float>& rgba;
  int size = int(SIZE);
  float at(int x, int y, int channel) const { return rgba[(size_t(y) * size + size_t(x)) * 4 + channel]; }
  float luma(int x, int y) const { return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 3; }
  // Mean of a channel (0 to 3: r, g, b, alpha; LUMA) over pixels whose centre lies between r0 and
  // r1 pixels from the image centre, and only where keep(dx, dy) holds.
  template <typename Keep>
  double mean(double r0, double r1, int channel, Keep keep) const {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const double dx = x + 0.5 - size / 2.0, dy = size / 2.0 - (y + 0.5);
        const double r = std::hypot(dx, dy);
        if (r < r0 || r >= r1 || !keep(dx, dy)) continue;
        sum += channel == LUMA ? luma(x, y) : at(x, y, channel);
        ++n;
      }
    }
    EXPECT_GT(n, 0) << "no pixel between " << r0 << " and " << r1;
    return n > 0 ? sum / n : 0;
  }
  double mean(double r0, double r1, int channel) const {
    return mean(r0, r1, channel, [](double, double) { return true; });
  }
};

// The radius in pixels of a unit sphere at distance d.
double disk_px(double d, const GlobalsUniform& g) { return std::tan(std::asin(1 / d)) / g.params2.y; }

// A body of radius 1 at distance d (in radii) along the unit direction dir,
// its frame the world's, lit from the camera's side.
BodyInstance body_toward(int kind, const Vec3& dir, double d, double bound, const GlobalsUniform& g) {
  BodyInstance b = body_ahead(kind, d, bound, g);
  b.center = f4(dir.x, dir.y, dir.z, d / bound);
  b.cam = f4(-dir.x * d, -dir.y * d, -dir.z * d, 0);
  b.light = f4(-dir.x, -dir.y, -dir.z, 2);
  return b;
}

// The direction through the centre of pixel (x, y) of a camera(tan_half).
Vec3 pixel_direction(int x, int y, double tan_half) {
  const double nx = (x + 0.5) * 2 / SIZE - 1, ny = 1 - (y + 0.5) * 2 / SIZE;
  const Vec3 v{nx * tan_half, ny * tan_half, -1};
  return v / length(v);
}

TEST_F(BodyShaderTest, StarDarkensTowardItsLimbAndGlowsBeyondIt) {
  const GlobalsUniform g = camera(0.055);
  BodyInstance star = body_ahead(0, 30, 3, g);
  star.extra = f4(1, 5772, 0.5, 0);
  star.light_col = f4(1, 0.9, 0.8, 0);
  const double radius = disk_px(30, g);
  ASSERT_GT(radius, 15);
  const std::vector<float> rgba = draw({star}, g);
  const Image img{rgba};
  const double centre = img.mean(0, 0.35 * radius, R);
  const double limb = img.mean(0.85 * radius, 0.95 * radius, R);
  EXPECT_GT(centre, 0.8);
  EXPECT_LT(limb, 0.8 * centre);
  EXPECT_GT(limb, 0.3 * centre);
  // The disk is opaque; the glare beyond it adds light without covering.
  EXPECT_GT(img.mean(0, 0.9 * radius, A), 0.99);
  const double glow = img.mean(1.15 * radius, 1.4 * radius, R);
  EXPECT_GT(glow, 0.0);
  EXPECT_LT(glow, 0.05 * centre);
  EXPECT_EQ(img.mean(1.15 * radius, 1.4 * radius, A), 0.0);
}

TEST_F(BodyShaderTest, LitPlanetHasADaySideTowardTheStarAndANightSide) {
  const GlobalsUniform g = camera(0.3);
  BodyInstance planet = body_ahead(1, 6, 1.01, g);
  planet.light = f4(1, 0, 0, 2);  // the star to the right
  const double radius = disk_px(6, g);
  const std::vector<float> rgba = draw({planet}, g);
  const Image img{rgba};
  auto right = [](double dx, double) { return dx > 0; };
  auto left = [](double dx, double) { return dx < 0; };
  const double day = img.mean(0.2 * radius, 0.8 * radius, LUMA, right);
  const double night = img.mean(0.2 * radius, 0.8 * radius, LUMA, left);
  EXPECT_GT(day, 0.02);
  EXPECT_LT(night, 0.01 * day);
  // Both sides cover what lies behind the planet.
  EXPECT_GT(img.mean(0, 0.8 * radius, A, left), 0.99);
  EXPECT_GT(img.mean(0, 0.8 * radius, A, right), 0.99);
  EXPECT_EQ(img.at(2, 2, A), 0.0f);
}

TEST_F(BodyShaderTest, AtmosphereAddsABrightRimAroundTheDisk) {
  const GlobalsUniform g = camera(0.3);
  BodyInstance bare = body_ahead(1, 6, 1.2, g);
  bare.light = f4(0, 0.3, 0.95, 2);  // lit from near the camera
  BodyInstance airy = bare;
  airy.atmo0 = f4(0.15, 0.03, 0.015, 2.0);
  airy.atmo1 = f4(4.0, 9.0, 20.0, 0);
  const double radius = disk_px(6, g);
  const std::vector<float> bare_rgba = draw({bare}, g);
  const std::vector<float> airy_rgba = draw({airy}, g);
  const Image without{bare_rgba}, with{airy_rgba};
  // Just outside the solid disk: nothing without air, a bluish glow with it.
  const double r0 = 1.03 * radius, r1 = 1.1 * radius;
  EXPECT_EQ(without.mean(r0, r1, LUMA), 0.0);
  EXPECT_GT(with.mean(r0, r1, LUMA), 0.01);
  EXPECT_GT(with.mean(r0, r1, B), with.mean(r0, r1, R));
  EXPECT_GT(with.mean(r0, r1, A), 0.0);
  // Far from the planet the ray misses the air too.
  EXPECT_EQ(with.mean(1.6 * radius, 1.8 * radius, LUMA), 0.0);
}

TEST_F(BodyShaderTest, RockyBodyWithoutASeaShowsItsLowlandMidAndHighlandColours) {
  // Lowlands red, the middle ground green, highlands blue: a dry world has
  // all three, the middle ground most.
  const GlobalsUniform g = camera(0.3);
  for (int kind : {1, 2, 7}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    BodyInstance world = body_ahead(kind, 6, 1.01, g);
    world.cam.w = 0.002f;  // relief under half a pixel: a smooth sphere with the terrain's heights
    world.col0 = f4(0.5, 0.02, 0.02, 0);
    world.col1 = f4(0.02, 0.5, 0.02, 0);
    world.col2 = f4(0.02, 0.02, 0.5, 0);
    const double radius = disk_px(6, g);
    const std::vector<float> rgba = draw({world}, g);
    const Image img{rgba};
    std::array<int, 3> most{};
    int n = 0;
    for (int y = 0; y < int(SIZE); ++y) {
      for (int x = 0; x < int(SIZE); ++x) {
        if (std::hypot(x + 0.5 - SIZE / 2.0, y + 0.5 - SIZE / 2.0) > 0.85 * radius) continue;
        const float r = img.at(x, y, R), gr = img.at(x, y, G), b = img.at(x, y, B);
        ++most[r >= gr && r >= b ? 0 : (gr >= b ? 1 : 2)];
        ++n;
      }
    }
    for (int k = 0; k < 3; ++k) EXPECT_GT(most[k], n / 10) << "colour " << k;
    EXPECT_GT(most[1], std::max(most[0], most[2]));
  }
}

TEST_F(BodyShaderTest, GiantKeepsItsCloudTopColourUnderItsAtmosphere) {
  // An ice giant's pale cyan with an atmosphere in its proportions: optical
  // depths overhead of 0.08 (red) to 0.19 (blue).
  const GlobalsUniform g = camera(0.3);
  const Rgb albedo{0.62, 0.84, 0.88};
  BodyInstance giant = body_ahead(9, 6, 1.0087, g);
  giant.light = f4(0, 0, 1, 2);
  giant.col0 = giant.col1 = giant.col2 = f4(albedo[0], albedo[1], albedo[2], 0);
  giant.atmo0 = f4(0.0087, 0.00109, 0.00109, 25.4);
  giant.atmo1 = f4(76.1, 152.2, 177.5, 0);
  giant.atmo2 = f4(1, 0.95, 0.9, 0);
  const double radius = disk_px(6, g);
  const std::vector<float> rgba = draw({giant}, g);
  const Image img{rgba};
  const Rgb centre{img.mean(0, 0.3 * radius, R), img.mean(0, 0.3 * radius, G), img.mean(0, 0.3 * radius, B)};
  const Hsv got = hsv_of(centre), want = hsv_of(albedo);
  EXPECT_LT(hue_distance(got.hue, want.hue), 5.0);
  EXPECT_GT(got.saturation, 0.9 * want.saturation);
  // Toward the limb the longer path through the air still dims and reddens.
  const Rgb limb{img.mean(0.85 * radius, 0.95 * radius, R), img.mean(0.85 * radius, 0.95 * radius, G),
                 img.mean(0.85 * radius, 0.95 * radius, B)};
  EXPECT_LT(limb[2] / limb[0], centre[2] / centre[0]);
}

TEST_F(BodyShaderTest, RingShowsOnBothSidesOfAGiant) {
  const GlobalsUniform g = camera(0.26);
  BodyInstance giant = body_ahead(8, 10, 2.3, g, 0.35);
  giant.light = f4(0, 0.5, 0.866, 2);
  giant.ring = f4(1.3, 2.2, 0.9, 1);
  giant.ring_col = f4(0.9, 0.8, 0.6, 0.6);
  const double radius = disk_px(10, g);
  const std::vector<float> rgba = draw({giant}, g);
  const Image img{rgba};
  // Along the ring's major axis, at 1.75 radii either side of the centre.
  for (double side : {-1.0, 1.0}) {
    const int x = int(std::lround(SIZE / 2.0 + side * 1.75 * radius - 0.5));
    float alpha = 0, light = 0;
    for (int y = int(SIZE / 2) - 2; y <= int(SIZE / 2) + 1; ++y) {
      alpha = std::max(alpha, img.at(x, y, A));
      light = std::max(light, img.luma(x, y));
    }
    EXPECT_GT(alpha, 0.2f) << "side " << side;
    EXPECT_GT(light, 0.0f) << "side " << side;
  }
  EXPECT_GT(img.at(SIZE / 2, SIZE / 2 - int(0.5 * radius), A), 0.99f);  // the giant's disk above the ring
  EXPECT_EQ(img.at(1, 1, A), 0.0f);
}

TEST_F(BodyShaderTest, BlackHoleBendsTheSkyIntoARingAndShowsNothingBehindTheCamera) {
  // Straight ahead (-Z) red, every other face green.
  const WGPUColor green = {0, 1, 0, 1}, red = {1, 0, 0, 1};
  set_sky({green, green, green, green, green, red});
  const GlobalsUniform g = camera(0.43);
  BodyInstance hole = body_ahead(10, 60, 30, g);
  hole.extra = f4(0, 160, 0.5, 0);
  hole.light_col = f4(1, 1, 1, 0);
  // Over the sky, as the scene pass draws it.
  const std::vector<float> rgba = pass_->draw_scene({hole}, g, SIZE);
  const Image img{rgba};
  const double px = std::atan(1.0 / 60) / g.params2.y;  // one horizon radius in pixels
  // The shadow: captured rays, wider than the horizon, hiding the sky behind.
  EXPECT_LT(img.mean(0, 2.0 * px, LUMA), 0.01);
  // Just outside it the light comes from far around the hole; farther out
  // the view straight ahead shows through.
  const double ring_green = img.mean(2.8 * px, 3.6 * px, G), ring_red = img.mean(2.8 * px, 3.6 * px, R);
  EXPECT_GT(ring_green, 2 * ring_red);
  const double far_green = img.mean(14 * px, 17 * px, G), far_red = img.mean(14 * px, 17 * px, R);
  EXPECT_GT(far_red, 2 * far_green);

  // A lensing sphere wholly behind the camera bends no light into the view.
  BodyInstance behind = hole;
  behind.center = f4(0, 0, 1, 1.1);
  behind.cam = f4(0, 0, -33, 0);
  behind.rot0.w = 33 * 33 - 1;
  behind.rot1.w = 33;
  const std::vector<float> away = draw({behind}, g);
  double light = 0, cover = 0;
  for (size_t i = 0; i < away.size(); i += 4) {
    light += away[i] + away[i + 1] + away[i + 2];
    cover += away[i + 3];
  }
  EXPECT_EQ(light, 0.0);
  EXPECT_EQ(cover, 0.0);
}

// Stars in random directions within `cone` radians of -z, each as bright as
// a sprite of peak b ~ 0.3 seen alone, at 1 ly.
std::vector<StarInstance> star_field(size_t count, double cone, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uniform = [&] { return (rng() >> 8) * (1.0 / 16777216.0); };
  std::vector<StarInstance> stars;
  const double lowest = std::cos(cone);
  while (stars.size() < count) {
    const double z = lowest + (1 - lowest) * uniform(), phi = 2 * std::numbers::pi * uniform();
    const double r = std::sqrt(std::max(1 - z * z, 0.0));
    stars.push_back({f4(r * std::cos(phi), r * std::sin(phi), -z, 0.0025), f4(1, 1, 1)});
  }
  return stars;
}

// Star images in an image over a black sky: pixels brighter than `floor` in
// red and than their eight neighbours, as (x, y).
std::vector<std::pair<int, int>> star_images(const Image& img, int size, float floor) {
  std::vector<std::pair<int, int>> found;
  for (int y = 1; y + 1 < size; ++y) {
    for (int x = 1; x + 1 < size; ++x) {
      const float v = img.at(x, y, R);
      if (v < floor) continue;
      bool peak = true;
      for (int dy = -1; dy <= 1 && peak; ++dy) {
        for (int dx = -1; dx <= 1 && peak; ++dx) {
          const float n = img.at(x + dx, y + dy, R);
          if ((dx != 0 || dy != 0) && (n > v || (n == v && (dy < 0 || (dy == 0 && dx < 0))))) peak = false;
        }
      }
      if (peak) found.push_back({x, y});
    }
  }
  return found;
}

// A black hole straight ahead at `dist` horizon radii, lensing sphere 30, no
// disk, with the lens the star sprites follow.
BodyInstance hole_ahead(double dist, GlobalsUniform& g) {
  BodyInstance hole = body_ahead(10, dist, 30, g);
  hole.extra = f4(0, 160, 0.5, 0);
  hole.light_col = f4(1, 1, 1, 0);
  g.lens = f4(0, 0, -dist, 30);
  return hole;
}

TEST_F(BodyShaderTest, StarsAroundALensKeepTheirCountAcrossItsEdge) {
  // 4.66 AU and 2.7 AU from Sagittarius A*. The lens used to cover the
  // stars wholly where rays pass within 0.7 of its sphere's radius.
  struct Case {
    double dist, tan_half;
    size_t stars;
  };
  constexpr int SIDE = 256;
  for (const Case c : {Case{54.9, 0.6, 600}, Case{31.8, 1.5, 1600}}) {
    SCOPED_TRACE(c.dist);
    GlobalsUniform g = camera_along_minus_z(c.tan_half, SIDE, 1);
    const BodyInstance hole = hole_ahead(c.dist, g);
    const double cone = std::atan(c.tan_half * std::sqrt(2.0)) + 0.1;
    const std::vector<float> rgba = pass_->draw_scene({hole}, g, SIDE, star_field(c.stars, cone, 11));
    const Image img{rgba, SIDE};
    // Images per steradian between two angles from the hole.
    const std::vector<std::pair<int, int>> images = star_images(img, SIDE, 0.08f);
    auto angle_of = [&](int x, int y) {
      const double nx = (x + 0.5) * 2 / SIDE - 1, ny = 1 - (y + 0.5) * 2 / SIDE;
      return std::atan(c.tan_half * std::hypot(nx, ny));
    };
    auto density = [&](double from, double to) {
      int n = 0;
      for (const auto& [x, y] : images) {
        const double a = angle_of(x, y);
        if (a >= from && a < to) ++n;
      }
      EXPECT_GT(n, 30) << "too few stars between " << from << " and " << to << " rad to tell";
      return n / (2 * std::numbers::pi * (std::cos(from) - std::cos(to)));
    };
    auto at_impact = [&](double b) { return std::asin(b / c.dist); };
    const double inside = density(at_impact(0.55 * 30), at_impact(0.7 * 30));
    const double outside = density(at_impact(0.7 * 30), at_impact(0.85 * 30));
    EXPECT_GT(inside, 0.5 * outside);
    EXPECT_LT(inside, 2.0 * outside);
    // The shadow keeps none.
    for (const auto& [x, y] : images) EXPECT_GT(angle_of(x, y), at_impact(2.6)) << x << ", " << y;
  }
}

TEST_F(BodyShaderTest, StarsShowOverTheSkyTheirLightIsBentFrom) {
  // 2.7 AU from Sagittarius A*, the hole 20 degrees right of straight ahead:
  // the edge between the -Z face (red) and the +X face (green) passes 25
  // degrees from it, where light is bent by about 8 degrees. A star just past
  // the edge must be drawn on sky of its own face's colour: drawn where it
  // would be seen without the hole, or bent too little, it would sit on sky
  // that the lens brings in from the red; bent too much, a star in the red
  // would land on the green.
  BodyPass fine(gpu(), 256);
  const WGPUColor red = {1, 0, 0, 1}, green = {0, 1, 0, 1}, blue = {0, 0, 1, 1};
  fine.set_sky({green, blue, blue, blue, blue, red});
  constexpr int SIDE = 256;
  constexpr double DIST = 31.8;
  GlobalsUniform g = camera_along_minus_z(1.5, SIDE, 1);
  const Vec3 toward{std::sin(0.349), 0, -std::cos(0.349)};
  BodyInstance hole = body_toward(10, toward, DIST, 30, g);
  hole.extra = f4(0, 160, 0.5, 0);
  hole.light_col = f4(1, 1, 1, 0);
  g.lens = f4(toward.x * DIST, toward.y * DIST, toward.z * DIST, 30);
  const std::vector<float> sky_rgba = fine.draw_scene({hole}, g, SIDE);
  const Image sky{sky_rgba, SIDE};
  // Along the edge (the plane x = -z), 1.1 to 1.7 degrees into one face.
  const Vec3 into_green = Vec3{1, 0, 1} / std::sqrt(2.0);
  for (const double side : {1.0, -1.0}) {
    SCOPED_TRACE(side > 0 ? "stars in the green" : "stars in the red");
    std::vector<StarInstance> stars;
    for (int k = 0; k < 13; ++k) {
      const Vec3 edge = Vec3{1, 0.05 * (k - 6), -1} / length(Vec3{1, 0.05 * (k - 6), -1});
      const Vec3 s = edge + side * (0.019 + 0.001 * ((k * 5) % 13)) * into_green;
      stars.push_back({f4(s.x, s.y, s.z, 0.01), f4(1, 1, 1)});
    }
    const std::vector<float> with_rgba = fine.draw_scene({hole}, g, SIDE, stars);
    std::vector<float> light(with_rgba.size());
    for (size_t i = 0; i < light.size(); ++i) light[i] = with_rgba[i] - sky_rgba[i];
    const Image added{light, SIDE};
    int own_face = 0, seen = 0;
    for (const auto& [x, y] : star_images(added, SIDE, 0.05f)) {
      if (x < 200) continue;  // the far images lie across the hole
      ++seen;
      const bool green_sky = sky.at(x, y, G) > sky.at(x, y, R);
      if (green_sky == (side > 0)) ++own_face;
    }
    EXPECT_EQ(seen, 13);
    EXPECT_EQ(own_face, seen);
  }
}

TEST_F(BodyShaderTest, PointEndsInsideItsQuadAndKeepsItsLight) {
  // A star seen as a faint dot and one as bright as the Sun seen from its
  // planets, white and without a surface of its own to show.
  struct Case {
    double brightness, sigma;
  };
  for (const Case c : {Case{2, 1.5}, Case{2e4, 3}}) {
    const GlobalsUniform g = camera(0.05);
    const double pix = g.params2.y;
    BodyInstance dot = body_ahead(0, 1e6, 1.01, g);
    dot.light_col = f4(1, 1, 1, 0);
    dot.extra.z = float(c.sigma);
    dot.cloud_col.w = float(c.brightness);
    ASSERT_LT(dot.info.w, 0.7f);
    const std::vector<float> rgba = draw({dot}, g);
    const Image img{rgba};
    // The quad is a square of this half-width (pixels) about the centre.
    const double half = std::max(4.0, 5 * c.sigma + 2);
    ASSERT_LT(half + 2, SIZE / 2.0);
    auto box = [](int x, int y) { return std::max(std::abs(x + 0.5 - SIZE / 2.0), std::abs(SIZE / 2.0 - (y + 0.5))); };
    // The plain sprite profile at a pixel, 0 outside the quad's inscribed circle.
    auto plain_at = [&](int x, int y) {
      const double dx = x + 0.5 - SIZE / 2.0, dy = SIZE / 2.0 - (y + 0.5);
      const double theta = std::atan(std::hypot(dx, dy) * pix) / pix, s2 = c.sigma * c.sigma;
      if (theta >= std::atan(half * pix) / pix) return 0.0;
      return c.brightness * (std::exp(-theta * theta / (2 * s2)) + 0.02 / (1 + theta * theta / (4 * s2)));
    };
    double worst_step = 0, total = 0, plain = 0;
    for (int y = 1; y + 1 < int(SIZE); ++y) {
      for (int x = 1; x + 1 < int(SIZE); ++x) {
        total += img.at(x, y, R);
        plain += plain_at(x, y);
        // A pixel just inside the quad against its neighbour just outside.
        const double b = box(x, y);
        if (b < half - 1 || b >= half) continue;
        for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
          if (box(nx, ny) < half) continue;
          worst_step = std::max(worst_step, std::abs(display_level(img.at(x, y, R)) - display_level(img.at(nx, ny, R))));
        }
      }
    }
    EXPECT_LT(worst_step, 1.0) << "brightness " << c.brightness;
    EXPECT_NEAR(total, plain, 0.01 * plain) << "brightness " << c.brightness;
    // The light is kept by the core, not spread into a wider glow.
    EXPECT_NEAR(img.at(SIZE / 2, SIZE / 2, R), plain_at(SIZE / 2, SIZE / 2), 0.05 * plain_at(SIZE / 2, SIZE / 2));
  }
}

TEST_F(BodyShaderTest, SmallMoonBesideItsPlanetShowsItsBrightCore) {
  const GlobalsUniform g = camera(0.3);
  const BodyInstance planet = body_ahead(3, 6, 1.01, g);
  ASSERT_LT(disk_px(6, g), 20);
  // A moon 0.9 px in radius (under two pixels across), 23 px to the right.
  const int mx = SIZE / 2 + 23, my = SIZE / 2;
  const double d = 1 / std::sin(0.9 * g.params2.y);
  // No glow: the moon's dot is the light of its own disk.
  const BodyInstance moon = body_toward(1, pixel_direction(mx, my, 0.3), d, 1.0, g);
  const std::vector<float> rgba = draw({planet, moon}, g);
  const Image img{rgba};
  const float core = img.luma(mx, my);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      EXPECT_GT(core, img.luma(mx + dx, my + dy)) << dx << ", " << dy;
    }
  }
  // Its own light, from its grey face lit full on, centred on a pixel as its
  // disk of 0.9 px would be: about as bright as the face, no brighter.
  const double face = 0.5 / std::numbers::pi * moon.light.w;
  EXPECT_GT(core, 0.7 * face);
  EXPECT_LT(core, 1.1 * face);
}

}  // namespace
}  // namespace kc::shader_test
