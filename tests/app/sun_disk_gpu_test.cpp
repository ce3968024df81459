// Stars seen close, as the program prepares and draws them: the frame's
// exposure and the star's body record from the App, drawn by the body module
// and read as the window would show it after tone mapping.

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "../render/body_pass.h"
#include "../render/tone_map_pass.h"
#include "app/app.h"
#include "app/frame_update.h"
#include "gpu_app_fixture.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 128;

using SunDiskTest = GpuAppFixture;

TEST_F(SunDiskTest, FromATenthOfAnAuTheDiskShowsItsLimbBelowWhite) {
  app->settings.fov = 20;
  free_square_view(SIZE);
  app->camera.position = universe_pos_add(app->current_system->origin, {0.1 * ASTRONOMICAL_UNIT_M, 0, 0});
  app->camera.orientation = look_rotation({-1, 0, 0}, {0, 1, 0}).rotation;
  // The eye adapts over a few seconds.
  for (int i = 0; i < 100; ++i) update_frame(*app, {}, SIZE, SIZE, 0.1, 1.0f);

  const double tan_half = std::tan(app->camera.fov_y / 2);
  const double radius = std::tan(std::asin(SOLAR_RADIUS_M / (0.1 * ASTRONOMICAL_UNIT_M))) / (2 * tan_half / SIZE);
  ASSERT_GT(radius, 12);
  ASSERT_LT(radius, SIZE / 2.0 - 4);
  BodyPass pass(*gpu_);
  const std::vector<float> rgba = pass.draw(app->lists.body_instances, app->block.globals, SIZE);
  // The brightest channel's display level, averaged over a ring of the disk.
  auto ring = [&](double r0, double r1) {
    double sum = 0;
    int n = 0;
    for (uint32_t y = 0; y < SIZE; ++y) {
      for (uint32_t x = 0; x < SIZE; ++x) {
        const double r = std::hypot(x + 0.5 - SIZE / 2.0, y + 0.5 - SIZE / 2.0);
        if (r < r0 || r >= r1) continue;
        const float* p = &rgba[(size_t(y) * SIZE + x) * 4];
        sum += display_level(std::max({p[0], p[1], p[2]}));
        ++n;
      }
    }
    return sum / std::max(n, 1);
  };
  const double centre = ring(0, 0.3 * radius), limb = ring(0.9 * radius, 0.97 * radius);
  EXPECT_LT(centre, 254.0);
  EXPECT_GT(centre, 200.0);
  EXPECT_LT(limb, centre - 5);
}

// The mean display colour of the pixels between r0 and r1 from the centre.
Rgb ring_colour(const std::vector<Rgb>& shown, double r0, double r1) {
  Rgb sum{};
  int n = 0;
  for (uint32_t y = 0; y < SIZE; ++y) {
    for (uint32_t x = 0; x < SIZE; ++x) {
      const double r = std::hypot(x + 0.5 - SIZE / 2.0, y + 0.5 - SIZE / 2.0);
      if (r < r0 || r >= r1) continue;
      for (int k = 0; k < 3; ++k) sum[k] += shown[size_t(y) * SIZE + x][k];
      ++n;
    }
  }
  for (double& v : sum) v /= std::max(n, 1);
  return sum;
}

TEST_F(SunDiskTest, AResolvedStarKeepsTheHueOfItsTableColour) {
  // Named stars from 2800 K to 25000 K, each seen from 6 radii (where the
  // autopilot stops) alone in its system.
  struct Case {
    uint16_t row;
    double temperature;
  };
  const Case cases[] = {{5, 2800}, {1, 3042}, {32, 3600}, {0, 5772}, {7, 9940}, {8, 25000}};
  app->settings.fov = 40;
  free_square_view(SIZE);
  BodyPass bodies(*gpu_);
  ToneMapPass tone(*gpu_);
  // The centre's warmth, (R - B) / (R + B) of its display colour, per tone mapper.
  std::array<std::vector<double>, 4> warmth;
  for (const Case& c : cases) {
    const StarSystem& sys = enter_lone_star_system(c.row);
    ASSERT_EQ(sys.bodies[0].temperature, c.temperature);
    const double radius_m = sys.bodies[0].radius;
    app->camera.position = universe_pos_add(sys.origin, {6 * radius_m, 0, 0});
    app->camera.orientation = look_rotation({-1, 0, 0}, {0, 1, 0}).rotation;
    for (int i = 0; i < 60; ++i) update_frame(*app, {}, SIZE, SIZE, 0.1, 1.0f);
    ASSERT_EQ(app->lists.body_instances.size(), 1u);

    const double tan_half = std::tan(app->camera.fov_y / 2);
    const double radius = std::tan(std::asin(1 / 6.0)) / (2 * tan_half / SIZE);
    ASSERT_GT(radius, 20);
    ASSERT_LT(radius, SIZE / 2.0 - 4);
    const std::vector<float> hdr = bodies.draw(app->lists.body_instances, app->block.globals, SIZE);
    const Hsv table = hsv_of(srgb_encode(Rgb{star_colour(c.temperature)[0], star_colour(c.temperature)[1],
                                             star_colour(c.temperature)[2]}));
    for (int mapper = 0; mapper < 4; ++mapper) {
      const std::vector<Rgb> shown = tone.display(hdr, SIZE, SIZE, mapper);
      const Rgb centre = ring_colour(shown, 0, 0.3 * radius), limb = ring_colour(shown, 0.9 * radius, 0.97 * radius);
      warmth[mapper].push_back((centre[0] - centre[2]) / (centre[0] + centre[2]));
      if (mapper != 0) continue;
      for (const auto& [part, colour] : {std::pair{"centre", centre}, {"limb", limb}}) {
        SCOPED_TRACE(fmt::format("{} K, {} ({:.0f}, {:.0f}, {:.0f})", c.temperature, part, colour[0], colour[1],
                                 colour[2]));
        const Hsv got = hsv_of(colour);
        EXPECT_LT(hue_distance(got.hue, table.hue), 10.0) << got.hue << " against " << table.hue;
        EXPECT_GE(got.saturation, 0.5 * table.saturation) << got.saturation << " against " << table.saturation;
        EXPECT_LT(got.value, 252.0) << "white";
      }
    }
  }
  // With every tone mapper a cooler star looks redder.
  for (int mapper = 0; mapper < 4; ++mapper) {
    for (size_t i = 1; i < warmth[mapper].size(); ++i) {
      EXPECT_LT(warmth[mapper][i], warmth[mapper][i - 1])
          << "tone mapper " << mapper << ": " << cases[i].temperature << " K against " << cases[i - 1].temperature << " K";
    }
  }
}

}  // namespace
}  // namespace kc::shader_test
