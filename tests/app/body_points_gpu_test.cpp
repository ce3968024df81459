// Planets and moons too small to resolve, as the program prepares and draws
// them: the body records of a system seen from a place, drawn by the body
// module one body at a time, the camera turned toward it.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../render/body_pass.h"
#include "app/app.h"
#include "app/frame_update.h"
#include "gpu_app_fixture.h"
#include "app/body_instances.h"
#include "sim/body_appearance.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 64;
constexpr double AU = ASTRONOMICAL_UNIT_M;
constexpr double SUN_R = 6.957e8, SUN_L = 3.828e26;
// One pixel of a 1600 x 900 window at a 60-degree field of view.
constexpr double PIXEL = 2 * 0.57735026918962573 / 900;

struct Star {
  double radius, luminosity, temperature;
};
constexpr Star SUN{SUN_R, SUN_L, 5772};
// An M4V dwarf, like the star of a close-in world that once outshone it.
constexpr Star M_DWARF{0.2644 * SUN_R, 0.005 * SUN_L, 2988};

// The star at the origin with one planet or moon at `at`.
StarSystem system_of(const Star& star, BodyKind kind, double radius, const Vec3& at) {
  StarSystem s;
  SystemBody sun;
  sun.kind = BodyKind::Star;
  sun.radius = star.radius;
  sun.luminosity = star.luminosity;
  sun.temperature = star.temperature;
  sun.appearance.color0 = {1, 0.8f, 0.6f};
  SystemBody world;
  world.kind = kind;
  world.radius = radius;
  world.appearance.seed = 7;
  s.bodies = {sun, world};
  s.positions = {{0, 0, 0}, at};
  return s;
}

// The eye's exposure at the camera: its target in the star's light, or, with
// the star's disk in view, the lower one that keeps the disk below white.
double exposure_at(const Star& star, const Vec3& camera, bool star_in_view) {
  const double irradiance = 0.3 * star.luminosity / (4 * PI * length_squared(camera));
  double exposure = 0.25 / (irradiance / PI + 0.001);
  if (star_in_view) {
    const double t = star.temperature;
    exposure = std::min(exposure, 2 / (5.670374e-08 * t * t * t * t / PI));
  }
  return exposure;
}

struct Drawn {
  double peak = 0;   // the brightest channel of the brightest pixel near the centre (all of it without stars)
  double light = 0;  // the brightest channel summed over those pixels
  std::optional<BodyInstance> record;
  std::vector<float> rgba;

  // The brightest channel of the brightest pixel within 4 pixels of the point
  // dx pixels right of the centre.
  double peak_at(int dx) const {
    double top = 0;
    for (int y = int(SIZE) / 2 - 4; y < int(SIZE) / 2 + 4; ++y) {
      for (int x = int(SIZE) / 2 + dx - 4; x < int(SIZE) / 2 + dx + 4; ++x) {
        const float* p = &rgba[(size_t(y) * SIZE + size_t(x)) * 4];
        top = std::max<double>(top, std::max({p[0], p[1], p[2]}));
      }
    }
    return top;
  }
};

class BodyPointsTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (HasFatalFailure()) return;
    pass_.emplace(gpu());
  }

  // Body `index` of `sys` as drawn from `camera`, the view turned toward it;
  // with star sprites, over them and a black sky at the exposure's sky gain,
  // the peak and light taken within 4 pixels of the body.
  Drawn draw_body(StarSystem sys, const Vec3& camera, size_t index, double exposure,
                  const std::vector<StarInstance>& stars = {}) {
    // Turn the system about the camera so that the body lies straight ahead (-z).
    const Quat turn = conjugate(look_rotation(sys.positions[index] - camera, {0, 0, 1}).rotation);
    for (Vec3& p : sys.positions) p = camera + quat_rotate(turn, p - camera);
    BodyScene scene;
    scene.system = &sys;
    scene.camera = camera;
    scene.exposure = exposure;
    scene.sky_gain = std::pow(std::clamp(exposure / 250, 0.0, 1.0), 0.35);
    scene.pixel_angle = PIXEL;
    std::vector<BodyInstance> records;
    build_body_instances(scene, records);
    const float seed = sys.bodies[index].appearance.seed, kind = float(code(sys.bodies[index].kind));
    Drawn out;
    for (const BodyInstance& r : records) {
      if (r.info.z == seed && r.info.y == kind) out.record = r;
    }
    if (!out.record) return out;
    GlobalsUniform g = camera_along_minus_z(PIXEL * SIZE / 2, SIZE, stars.empty() ? 0 : float(scene.sky_gain));
    g.params.y = float(exposure);
    out.rgba = stars.empty() ? pass_->draw({*out.record}, g, SIZE) : pass_->draw_scene({*out.record}, g, SIZE, stars);
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
      const int x = int(i / 4 % SIZE) - int(SIZE) / 2, y = int(i / 4 / SIZE) - int(SIZE) / 2;
      if (!stars.empty() && (x < -4 || x >= 4 || y < -4 || y >= 4)) continue;
      const double v = std::max({out.rgba[i], out.rgba[i + 1], out.rgba[i + 2]});
      out.peak = std::max(out.peak, v);
      out.light += v;
    }
    return out;
  }

  std::optional<BodyPass> pass_;
};

// The world's dot against its star seen from the same place, in peak and in
// light, at the exposure of the star's light and at the lower one with the
// star's disk in view.
TEST_F(BodyPointsTest, APointPlanetIsNeverBrighterThanItsStarSeenFromTheSamePlace) {
  struct Case {
    const char* name;
    Star star;
    BodyKind kind;
    double radius;
    Vec3 planet, camera;
  };
  const double b_orbit = 0.028 * AU, b_seen = 0.033 * AU;
  const Vec3 planet_b{b_orbit, 0, 0};
  const double a = 127.6 * PI / 180;
  const Vec3 hot_jupiter{0.02 * AU, 0, 0};
  const Case cases[] = {
      // Beside its star, 1.1 million km from it: the world's lit face.
      {"close-in world from beside its star", M_DWARF, BodyKind::Barren, 4.395e6, planet_b,
       1.1e9 * Vec3{std::cos(a), std::sin(a), 0}},
      {"close-in world at half phase", M_DWARF, BodyKind::Barren, 4.395e6, planet_b, planet_b + Vec3{0, b_seen, 0}},
      {"close-in world as a crescent", M_DWARF, BodyKind::Barren, 4.395e6, planet_b,
       planet_b + b_seen * Vec3{std::cos(PI / 6), std::sin(PI / 6), 0}},
      {"Earth from 0.05 AU sunward", SUN, BodyKind::Terra, 6.371e6, Vec3{AU, 0, 0}, Vec3{0.95 * AU, 0, 0}},
      {"hot Jupiter, its star a fading disk", SUN, BodyKind::GasGiant, 7e7, hot_jupiter, Vec3{0, 3 * AU, 0}},
      {"hot Jupiter, its star a dot", SUN, BodyKind::GasGiant, 7e7, hot_jupiter, Vec3{0, 8 * AU, 0}},
  };
  for (const Case& c : cases) {
    for (const bool star_in_view : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (star_in_view ? ", star in view" : ""));
      const StarSystem sys = system_of(c.star, c.kind, c.radius, c.planet);
      const double exposure = exposure_at(c.star, c.camera, star_in_view);
      const Drawn world = draw_body(sys, c.camera, 1, exposure);
      const Drawn star = draw_body(sys, c.camera, 0, exposure);
      // Too faint a dot gets no record; in the star's own light every one shows.
      if (!world.record) {
        EXPECT_TRUE(star_in_view) << "the world is drawn";
        continue;
      }
      EXPECT_LT(world.record->info.w, 0.7f) << "as a dot";
      EXPECT_GT(world.peak, 0.0);
      EXPECT_LE(world.peak, star.peak);
      EXPECT_LE(world.light, star.light);
    }
  }
}

// The light of a drawn target, channel by channel, summed over its pixels.
std::array<double, 3> summed(const std::vector<float>& rgba) {
  std::array<double, 3> sum{};
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k) sum[k] += rgba[i + k];
  }
  return sum;
}

double total(const std::array<double, 3>& c) { return c[0] + c[1] + c[2]; }

// A moon under a pixel beside its planet is a dot of its own light whose
// centre stands out (in the scene's light, before the display's curve flattens
// a bright dot), at least half as bright as the planet's face.
TEST_F(BodyPointsTest, ASmallMoonBesideItsPlanetShowsItsCentre) {
  // An ice giant 10 px in radius, lit from behind the camera, and a moon
  // 0.9 px in radius 25 px to its right, centred on a pixel.
  const double radius = 2.5e7, d = radius / std::sin(10 * PIXEL);
  const Vec3 giant{5 * AU, 0, 0}, camera = giant - Vec3{d, 0, 0};
  StarSystem sys = system_of(SUN, BodyKind::IceGiant, radius, giant);
  SystemBody moon;
  moon.kind = BodyKind::Ice;
  moon.radius = d * std::sin(0.9 * PIXEL);
  moon.appearance.seed = 9;
  sys.bodies.push_back(moon);
  sys.positions.push_back(giant + d * PIXEL * Vec3{0, -0.5, -25.5});
  // Looking from the camera along +x, -z to the right.
  for (Vec3& p : sys.positions) p = camera + Vec3{-(p - camera).z, (p - camera).y, -(p - camera).x};
  BodyScene scene;
  scene.system = &sys;
  scene.camera = camera;
  scene.exposure = exposure_at(SUN, camera, false);
  scene.sky_gain = std::pow(scene.exposure / 250, 0.35);
  scene.pixel_angle = PIXEL;
  std::vector<BodyInstance> records;
  build_body_instances(scene, records);
  ASSERT_EQ(records.size(), 3u);
  GlobalsUniform g = camera_along_minus_z(PIXEL * SIZE / 2, SIZE, 0);
  g.params.y = float(scene.exposure);
  const std::vector<float> rgba = pass_->draw(records, g, SIZE);
  auto level = [&](int x, int y) {
    const float* p = &rgba[(size_t(y) * SIZE + size_t(x)) * 4];
    return double(std::max({p[0], p[1], p[2]}));
  };
  const int mx = SIZE / 2 + 25, my = SIZE / 2;
  const double core = level(mx, my);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) {
        EXPECT_GT(core, level(mx + dx, my + dy)) << dx << ", " << dy;
      }
    }
  }
  const double face = level(SIZE / 2, SIZE / 2);
  EXPECT_GT(core, 0.5 * face);
}

using MoonPointsTest = GpuAppFixture;

// From a twentieth of an AU sunward of Jupiter, as the program prepares the
// frame with the eye adapted there and with the exposure fixed: Io, Europa,
// Ganymede and Callisto, each a point with the view turned toward it,
// against Jupiter's disk. Where the eye adapts each sends at most a
// thirtieth of Jupiter's light, gathered within 20 pixels of it at half its
// peak; at a fixed exposure none outshines Jupiter.
TEST_F(MoonPointsTest, EachGalileanMoonSendsAtMostAThirtiethOfJupitersLight) {
  constexpr uint32_t VIEW = 128;
  app->settings.fov = 15;
  // A fixed time, and no moon in Jupiter's shadow whenever that is.
  app->clock.time = 0;
  app->settings.eclipses = false;
  free_square_view(VIEW);
  update_frame(*app, {}, VIEW, VIEW, 0.1, 1.0f);
  ASSERT_TRUE(app->current_system);
  const StarSystem& sys = *app->current_system;
  auto index_of = [&](std::string_view name) {
    for (size_t i = 0; i < sys.bodies.size(); ++i)
      if (sys.bodies[i].name == name) return i;
    ADD_FAILURE() << "no " << name;
    return size_t{0};
  };
  const size_t jupiter = index_of("Jupiter");
  const Vec3 at = sys.positions[jupiter] + normalize_or_zero(sys.positions[0] - sys.positions[jupiter]) * (0.05 * AU);
  app->camera.position = universe_pos_add(sys.origin, at);
  auto look_at = [&](size_t i) {
    app->camera.orientation = look_rotation(sys.positions[i] - at, {0, 0, 1}).rotation;
  };
  BodyPass pass(*gpu_);
  struct Drawn {
    double light = 0;  // all channels, summed over the view
    double peak = 0;   // the brightest channel of the brightest pixel
    int bright = 0;    // the pixels whose brightest channel reaches half that
    std::optional<BodyInstance> record;
  };
  // Body i alone as drawn with the view turned toward it, and its record.
  auto drawn = [&](size_t i) {
    look_at(i);
    update_frame(*app, {}, VIEW, VIEW, 0.001, 1.0f);
    Drawn out;
    for (const BodyInstance& r : app->lists.body_instances) {
      if (r.info.z != sys.bodies[i].appearance.seed || r.info.y != float(code(sys.bodies[i].kind))) continue;
      const std::vector<float> rgba = pass.draw({r}, app->block.globals, VIEW);
      out.light = total(summed(rgba));
      for (size_t k = 0; k < rgba.size(); k += 4) out.peak = std::max<double>(out.peak, std::max({rgba[k], rgba[k + 1], rgba[k + 2]}));
      for (size_t k = 0; k < rgba.size(); k += 4) out.bright += std::max({rgba[k], rgba[k + 1], rgba[k + 2]}) >= 0.5 * out.peak;
      out.record = r;
    }
    return out;
  };
  for (const bool adapting : {true, false}) {
    SCOPED_TRACE(adapting ? "the eye adapted" : "the exposure fixed at 0.002");
    app->settings.auto_exposure = adapting;
    if (!adapting) app->block.exposure = 0.002;
    look_at(jupiter);
    // The eye adapts over a few seconds.
    for (int i = 0; i < 60; ++i) update_frame(*app, {}, VIEW, VIEW, 0.1, 1.0f);
    const Drawn planet = drawn(jupiter);
    ASSERT_TRUE(planet.record);
    EXPECT_GT(planet.record->info.w, 4.0f) << "a disk";
    ASSERT_GT(planet.light, 0.0);
    for (const char* name : {"Io", "Europa", "Ganymede", "Callisto"}) {
      const Drawn moon = drawn(index_of(name));
      SCOPED_TRACE(fmt::format("{}: {:.3g} of Jupiter's light, {} px at half its peak", name, moon.light / planet.light,
                               moon.bright));
      ASSERT_TRUE(moon.record);
      EXPECT_LT(moon.record->info.w, 0.7f) << "a point";
      EXPECT_GT(moon.light, planet.light / 20000) << "drawn";
      if (adapting) {
        EXPECT_LE(moon.light, planet.light / 30);
        EXPECT_LE(moon.bright, 20);
      } else {
        EXPECT_LE(moon.light, planet.light);
      }
    }
  }
}

}  // namespace
}  // namespace kc::shader_test
