// Stars seen small, from a disk 20 pixels across down to a dot: the App's
// exposure and body record of a star alone in its system, drawn by the
// renderer with its bloom and default tone mapper and read back as the window
// shows it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "../render/display_colour.h"
#include "app/app.h"
#include "app/frame_update.h"
#include "gpu_app_fixture.h"
#include "render/renderer.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 160;

using SmallStarTest = GpuAppFixture;

// Display colours of a SIZE x SIZE screenshot.
struct Shot {
  std::vector<uint8_t> pixels;

  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(size_t(y) * SIZE + x) * 3];
    return {double(p[0]), double(p[1]), double(p[2])};
  }
  // The mean colour of the pixels from r0 to r1 from the centre whose
  // brightest channel reaches `floor`, and how many there are.
  std::pair<Rgb, int> ring(double r0, double r1, double floor) const {
    Rgb sum{};
    int n = 0;
    for (uint32_t y = 0; y < SIZE; ++y) {
      for (uint32_t x = 0; x < SIZE; ++x) {
        const double r = std::hypot(x + 0.5 - SIZE / 2.0, y + 0.5 - SIZE / 2.0);
        const Rgb c = at(x, y);
        if (r < r0 || r >= r1 || std::max({c[0], c[1], c[2]}) < floor) continue;
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
        ++n;
      }
    }
    for (double& v : sum) v /= std::max(n, 1);
    return {sum, n};
  }
};

TEST_F(SmallStarTest, AStarKeepsItsHueFromAFewPixelsToADot) {
  // Proxima Centauri and a star of Betelgeuse's temperature, each alone in its
  // system, followed outward by the camera.
  struct Case {
    uint16_t row;
    double temperature;
  };
  const Case cases[] = {{1, 3042}, {32, 3600}};
  auto made = create_offscreen_renderer(SIZE, SIZE);
  ASSERT_TRUE(made) << made.message();
  Renderer& renderer = **made;
  app->settings.fov = 40;
  free_square_view(SIZE);
  const double pixel = 2 * std::tan(app->settings.fov * PI / 360) / SIZE;
  for (const Case& c : cases) {
    const StarSystem& sys = enter_lone_star_system(c.row);
    ASSERT_EQ(sys.bodies[0].temperature, c.temperature);
    const Colour3 linear = star_colour(c.temperature);
    const Hsv table = hsv_of(srgb_encode(Rgb{linear[0], linear[1], linear[2]}));
    for (const double radius : {20.0, 10.0, 6.0, 2.0, 0.5}) {
      SCOPED_TRACE(fmt::format("{} K, disk radius {} px", c.temperature, radius));
      app->camera.position =
          universe_pos_add(sys.origin, {sys.bodies[0].radius / std::sin(radius * pixel), 0, 0});
      app->camera.orientation = look_rotation({-1, 0, 0}, {0, 1, 0}).rotation;
      // The eye adapts over a few seconds.
      for (int i = 0; i < 60; ++i) update_frame(*app, {}, SIZE, SIZE, 0.1, 1.0f);
      ASSERT_EQ(app->lists.body_instances.size(), 1u);
      ASSERT_NEAR(app->lists.body_instances[0].info.w, radius, 0.05 * radius);

      const FrameParams frame = black_sky_frame(app->lists.body_instances);
      const std::optional<ScreenshotImage> image = render_frame(renderer, frame);
      ASSERT_TRUE(image);
      const Shot shot{image->pixels};

      int white = 0;
      for (uint32_t y = 0; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
          const Rgb p = shot.at(x, y);
          if (std::min({p[0], p[1], p[2]}) >= 235) ++white;
        }
      }
      EXPECT_EQ(white, 0) << "white pixels";
      // The disk (or the dot's core) and the bright glow around it: the
      // pixels whose brightest channel reaches half the display's range. A
      // disk held in range by the exposure has only a faint corona, none of
      // it that bright.
      const double disk = std::max(radius, 1.5);
      for (const auto& [part, r0, r1] : {std::tuple{"disk", 0.0, disk}, {"glow", disk + 1, 3 * disk + 6}}) {
        const auto [colour, count] = shot.ring(r0, r1, 128);
        SCOPED_TRACE(fmt::format("{} ({:.0f}, {:.0f}, {:.0f}) over {} px", part, colour[0], colour[1], colour[2],
                                 count));
        if (count == 0) {
          EXPECT_STREQ(part, "glow");
          continue;
        }
        const Hsv got = hsv_of(colour);
        EXPECT_LT(hue_distance(got.hue, table.hue), 5.0) << got.hue << " against " << table.hue;
        EXPECT_GE(got.saturation, 0.6 * table.saturation) << got.saturation << " against " << table.saturation;
      }
    }
  }
  EXPECT_TRUE(no_gpu_errors(renderer.gpu));
}

}  // namespace
}  // namespace kc::shader_test
