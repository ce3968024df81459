// The light of bodies too small to resolve as the program prepares and
// draws them: Jupiter beside a star of its flux, and bodies backed away from
// a notch at a time, drawn by the renderer with its bloom and tone mapper and
// read back as the window shows them.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../render/body_pass.h"
#include "../render/display_colour.h"
#include "app/app.h"
#include "backing_away.h"
#include "gpu_app_fixture.h"
#include "render/renderer.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc::shader_test {
namespace {

constexpr double AU = ASTRONOMICAL_UNIT_M;

using BodyLightGpuTest = GpuAppFixture;

// The brightest channel's peak within `radius` pixels of (cx, cy), and its
// sum over them.
std::pair<double, double> spot(const std::vector<float>& rgba, uint32_t size, int cx, int cy, int radius) {
  double peak = 0, sum = 0;
  for (int y = cy - radius; y <= cy + radius; ++y) {
    for (int x = cx - radius; x <= cx + radius; ++x) {
      if (x < 0 || y < 0 || x >= int(size) || y >= int(size)) continue;
      const float* p = &rgba[(size_t(y) * size + size_t(x)) * 4];
      const double v = std::max({p[0], p[1], p[2]});
      peak = std::max(peak, v);
      sum += v;
    }
  }
  return {peak, sum};
}

// Jupiter from 5 AU, 30 degrees off its sunward side, at an exposure whose sky
// gain is above the floor planets are held to: drawn beside a white star of
// its flux, 24 pixels to its right, it has that star's peak and light.
TEST_F(BodyLightGpuTest, JupiterFromFiveAuShinesAsAStarOfItsFlux) {
  constexpr uint32_t SIZE = 96;
  app->settings.fov = 20;
  free_square_view(SIZE);
  test::hold_still(*app, SIZE, SIZE);
  test::settle(*app, SIZE, SIZE);
  app->settings.auto_exposure = false;
  app->block.exposure = 0.1;
  const StarSystem& sys = *app->current_system;
  const size_t jupiter = test::body_index(*app, "Jupiter");
  const Vec3 pj = sys.positions[jupiter];
  const Vec3 sun = normalize_or_zero(-pj), side = normalize_or_zero(cross(sun, {0, 0, 1}));
  const Vec3 at = pj + (sun * std::cos(PI / 6) + side * std::sin(PI / 6)) * (5 * AU);
  test::look_from(*app, at, jupiter, SIZE, SIZE);
  const GlobalsUniform& g = app->block.globals;
  ASSERT_GE(g.params.z, 0.05f);
  const std::optional<size_t> i = test::record_of(app->lists.body_instances, sys.bodies[jupiter]);
  ASSERT_TRUE(i);
  const BodyInstance planet = app->lists.body_instances[*i];
  ASSERT_LT(planet.info.w, 0.1f);

  // The star one light-year away in the direction 24 pixels to the right.
  const double r = sys.bodies[jupiter].radius, psi = PI / 6;
  const double sunlight = SOLAR_LUMINOSITY_W / (4 * PI * length_squared(pj));
  const double flux = (r / (5 * AU)) * (r / (5 * AU)) * sunlight * 0.5 * ((PI - psi) * std::cos(psi) + std::sin(psi)) / PI;
  const double pixel = 2 * std::tan(app->camera.fov_y / 2) / SIZE;
  const Vec3 ahead = normalize_or_zero(pj - at), right = quat_rotate(app->camera.orientation, {1, 0, 0});
  const Vec3 toward = normalize_or_zero(ahead + right * std::tan(24 * pixel));
  StarInstance star;
  star.pos_lum = {g.cam_stars.x + float(toward.x), g.cam_stars.y + float(toward.y), g.cam_stars.z + float(toward.z),
                  float(flux / (SOLAR_LUMINOSITY_W / (4 * PI * LIGHT_YEAR_M * LIGHT_YEAR_M)))};
  star.color = {1, 1, 1, g.cam_stars.w + 1};

  BodyPass pass(*gpu_);
  const std::vector<float> rgba = pass.draw_scene({planet}, g, SIZE, {star});
  const auto [planet_peak, planet_light] = spot(rgba, SIZE, SIZE / 2, SIZE / 2, 11);
  const auto [star_peak, star_light] = spot(rgba, SIZE, SIZE / 2 + 24, SIZE / 2, 11);
  SCOPED_TRACE(fmt::format("Jupiter: peak {:.3f}, light {:.2f}; the star: peak {:.3f}, light {:.2f}", planet_peak,
                           planet_light, star_peak, star_light));
  ASSERT_GT(star_peak, 0.1);
  EXPECT_NEAR(planet_peak / star_peak, 1, 0.05);
  EXPECT_NEAR(planet_light / star_light, 1, 0.1);
}

// The window's pixels, 0 to 255.
struct Shot {
  uint32_t size = 0;
  std::vector<uint8_t> pixels;

  double top(int x, int y) const {
    if (x < 0 || y < 0 || x >= int(size) || y >= int(size)) return 0;
    const uint8_t* p = &pixels[(size_t(y) * size + size_t(x)) * 3];
    return std::max({p[0], p[1], p[2]});
  }
  // All of the brightest channel, 0 to 1 per pixel.
  double light() const {
    double sum = 0;
    for (int y = 0; y < int(size); ++y)
      for (int x = 0; x < int(size); ++x) sum += top(x, y) / 255;
    return sum;
  }
  // How far from the centre the brightest channel stays at `level` or above,
  // walking out along (dx, dy), in pixels.
  double reach(double level, int dx, int dy) const {
    const int c = int(size) / 2;
    for (int i = 0; i < c; ++i) {
      if (top(c + i * dx, c + i * dy) < level) return i * std::hypot(dx, dy);
    }
    return c * std::hypot(dx, dy);
  }
  // The mean reach along the axes and along the diagonals.
  std::pair<double, double> glare(double level) const {
    const double axes = (reach(level, 1, 0) + reach(level, -1, 0) + reach(level, 0, 1) + reach(level, 0, -1)) / 4;
    const double diagonals =
        (reach(level, 1, 1) + reach(level, -1, 1) + reach(level, 1, -1) + reach(level, -1, -1)) / 4;
    return {axes, diagonals};
  }
  // The hue of the pixels whose brightest channel lies between 40 and 250
  // from r0 pixels out: the glow's colour, where it is neither faint nor
  // white.
  std::optional<double> hue(double r0) const {
    Rgb sum{};
    int n = 0;
    for (int y = 0; y < int(size); ++y) {
      for (int x = 0; x < int(size); ++x) {
        const double v = top(x, y);
        if (v < 40 || v > 250 || std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) < r0) continue;
        const uint8_t* p = &pixels[(size_t(y) * size + size_t(x)) * 3];
        for (int k = 0; k < 3; ++k) sum[k] += p[k];
        ++n;
      }
    }
    if (n < 8) return std::nullopt;
    return hsv_of(sum).hue;
  }
};

// Jupiter at a fixed exposure, the Sun and Sagittarius A* where the eye
// adapts, each backed away over the notches where its glow grows, drawn
// alone over a black sky: the light around it rises by at most 15 percent a
// notch; where the eye adapts its glare grows by at most 15 percent a notch
// and stays round; and its glow keeps the hue of its disk.
TEST_F(BodyLightGpuTest, ABodyBackedAwayBrightensWithoutAStepAsTheWindowShowsIt) {
  constexpr uint32_t SIZE = 320;
  struct Case {
    const char* body;
    bool adapting;
    int from, to;  // notches
  };
  const Case cases[] = {{"Jupiter", false, 0, 22}, {"Sun", true, 14, 30}, {"Sagittarius A*", true, 4, 20}};
  auto made = create_offscreen_renderer(SIZE, SIZE);
  ASSERT_TRUE(made) << made.message();
  Renderer& renderer = **made;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}, {}", c.body, c.adapting ? "automatic exposure" : "exposure fixed"));
    SetUp();
    free_square_view(SIZE);
    test::hold_still(*app, SIZE, SIZE);
    const bool hole = std::string_view(c.body) == "Sagittarius A*";
    // The bodies where the held clock has them; the black hole's system
    // entered as the camera is put beside it.
    test::settle(*app, SIZE, SIZE);
    if (hole) app->current_system = build_star_system(named_star_record(37));
    test::set_exposure(*app, c.adapting);
    const size_t index = hole ? 0 : test::body_index(*app, c.body);
    const SystemBody& body = app->current_system->bodies[index];
    const test::WayOut way = test::way_out(*app, index, SIZE);
    std::optional<Shot> before;
    std::optional<double> disk_hue;
    for (int n = c.from; n <= c.to; ++n) {
      test::back_to_notch(*app, index, way, n, SIZE, SIZE);
      const std::optional<size_t> i = test::record_of(app->lists.body_instances, body);
      ASSERT_TRUE(i) << "notch " << n;
      const BodyInstance record = app->lists.body_instances[*i];
      const FrameParams frame = black_sky_frame(std::span(&record, 1));
      const std::optional<ScreenshotImage> image = render_frame(renderer, frame);
      ASSERT_TRUE(image);
      const Shot shot{SIZE, image->pixels};
      const double pixels = record.info.w;
      SCOPED_TRACE(fmt::format("notch {}: disk {:.3f} px, light {:.1f}", n, pixels, shot.light()));
      // The disk's own colour where it is wide, its glow's beyond it after.
      if (!disk_hue) disk_hue = shot.hue(0);
      if (const std::optional<double> glow = shot.hue(pixels + 2); glow && disk_hue) {
        EXPECT_LT(hue_distance(*glow, *disk_hue), 5.0) << *glow << " against " << *disk_hue;
      }
      if (before) {
        if (!c.adapting || hole) {
          EXPECT_LE(shot.light(), 1.15 * before->light()) << "from " << before->light();
        }
        if (c.adapting) {
          for (const double level : {32.0, 64.0}) {
            const auto [axes, diagonals] = shot.glare(level);
            const double was = before->glare(level).first;
            if (axes < pixels + 2 || was < 8) continue;
            EXPECT_LE(axes, 1.15 * was) << "glare at " << level << ": from " << was << " px";
            EXPECT_NEAR(diagonals / axes, 1, 0.15) << "glare at " << level << ": " << axes << " and " << diagonals;
          }
        }
      }
      before = shot;
    }
  }
  EXPECT_TRUE(no_gpu_errors(renderer.gpu));
}

}  // namespace
}  // namespace kc::shader_test
