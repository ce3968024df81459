// Planets of the Solar System seen from a few radii on their sunlit side, as
// the program prepares and draws them: the frame's exposure and the body
// records from the App, drawn by the body module and tone mapped by the post
// module. The lit disk keeps the hue of the planet's surface colour.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../render/body_pass.h"
#include "../render/tone_map_pass.h"
#include "app/app.h"
#include "app/frame_update.h"
#include "gpu_app_fixture.h"
#include "sim/orientation.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 128;

struct PlanetColourTest : GpuAppFixture {
  size_t body_named(const std::string& name) {
    const std::vector<SystemBody>& bodies = app->current_system->bodies;
    for (size_t i = 0; i < bodies.size(); ++i) {
      if (bodies[i].name == name) return i;
    }
    ADD_FAILURE() << "no body " << name;
    return 0;
  }

  // The camera `radii` planet radii from body i, 25 degrees off the line to
  // the Sun, looking at the planet; the eye adapts with the clock paused.
  void view_from(size_t i, double radii) {
    free_square_view(SIZE);
    app->clock.paused = true;
    const StarSystem& sys = *app->current_system;
    const Vec3 p = sys.positions[i] - sys.positions[0];
    const Vec3 sun = -p / length(p);
    const Vec3 axis = normalize_or_zero(cross(sun, Vec3{0, 1, 0}));
    const double a = 25 * PI / 180;
    const Vec3 dir = sun * std::cos(a) + cross(axis, sun) * std::sin(a);
    app->camera.position = universe_pos_add(sys.origin, sys.positions[i] + dir * (radii * sys.bodies[i].radius));
    app->camera.orientation = look_rotation(-dir, axis).rotation;
    for (int k = 0; k < 60; ++k) update_frame(*app, {}, SIZE, SIZE, 0.1, 1.0f);
  }

};

struct LitDisk {
  Rgb mean{};  // display levels, 0 to 255
  int pixels = 0;
};

// The mean display colour of the disk's lit part: opaque pixels whose
// brightest channel is at least 40 % of the disk's brightest (its 95th
// percentile, so that a glint does not set the scale).
LitDisk lit_disk(const std::vector<float>& hdr, const std::vector<Rgb>& shown) {
  std::vector<double> tops;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (hdr[i * 4 + 3] > 0.99f) tops.push_back(std::max({shown[i][0], shown[i][1], shown[i][2]}));
  }
  LitDisk out;
  if (tops.empty()) return out;
  std::sort(tops.begin(), tops.end());
  const double bright = tops[tops.size() * 95 / 100];
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!(hdr[i * 4 + 3] > 0.99f) || std::max({shown[i][0], shown[i][1], shown[i][2]}) < 0.4 * bright) continue;
    for (int k = 0; k < 3; ++k) out.mean[k] += shown[i][k];
    ++out.pixels;
  }
  for (int k = 0; k < 3; ++k) out.mean[k] /= std::max(out.pixels, 1);
  return out;
}

TEST_F(PlanetColourTest, ALitDiskKeepsTheHueOfItsSurfaceColour) {
  struct Case {
    const char* name;
    Rgb surface;    // linear
    bool all_ocean;  // the sea raised over the whole globe, no clouds
  };
  const Case cases[] = {
      {"Mars", {0.62, 0.32, 0.16}, false},     // its middle ground
      {"Jupiter", {0.8, 0.68, 0.52}, false},   // its light bands
      {"Uranus", {0.62, 0.84, 0.88}, false},
      {"Neptune", {0.25, 0.42, 0.85}, false},
      {"Earth", {0.006, 0.025, 0.06}, true},  // its deep water
  };
  BodyPass bodies(*gpu_);
  ToneMapPass tone(*gpu_);
  for (const Case& c : cases) {
    const size_t i = body_named(c.name);
    if (c.all_ocean) {
      app->current_system->bodies[i].appearance.sea_level = 1;
      app->settings.clouds = false;
    }
    const Hsv want = hsv_of(srgb_encode(c.surface));
    for (double radii : {3.0, 6.0, 10.0}) {
      SCOPED_TRACE(fmt::format("{} from {} radii", c.name, radii));
      view_from(i, radii);
      const std::vector<float> hdr = bodies.draw(app->lists.body_instances, app->block.globals, SIZE);
      const LitDisk disk = lit_disk(hdr, tone.display(hdr, SIZE, SIZE, 0));
      ASSERT_GT(disk.pixels, 200);
      const Hsv got = hsv_of(disk.mean);
      std::cout << fmt::format("{} at {} R: ({:.0f}, {:.0f}, {:.0f}) hue {:.1f} sat {:.2f}; surface hue {:.1f} sat {:.2f}\n",
                               c.name, radii, disk.mean[0], disk.mean[1], disk.mean[2], got.hue, got.saturation,
                               want.hue, want.saturation);
      EXPECT_LT(hue_distance(got.hue, want.hue), 15.0);
      EXPECT_GE(got.saturation, 0.5 * want.saturation);
    }
  }
}

}  // namespace
}  // namespace kc::shader_test
