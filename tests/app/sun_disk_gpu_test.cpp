// The Sun seen close, as the program prepares and draws it: the frame's
// exposure and the Sun's body record from the App, drawn by the body module and
// read as the window would show it after tone mapping.

#include <algorithm>
#include <cmath>
#include <vector>

#include "../render/body_pass.h"
#include "app/app.h"
#include "app/frame_update.h"
#include "app_fixture.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 128;

struct SunDiskTest : test::AppFixture {
  void SetUp() override {
    test::AppFixture::SetUp();
    gpu_ = open_test_device();
    ASSERT_NE(gpu_, nullptr) << "no GPU device";
  }
  void TearDown() override {
    if (gpu_ != nullptr) {
      EXPECT_TRUE(no_gpu_errors(*gpu_));
    }
  }
  gpu::Context* gpu_ = nullptr;
};

TEST_F(SunDiskTest, FromATenthOfAnAuTheDiskShowsItsLimbBelowWhite) {
  app->settings.fov = 20;
  app->settings.exposure_bias = 0;
  app->display.render_size[0] = SIZE;
  app->display.render_size[1] = SIZE;
  app->targets.selected.reset();
  app->targets.followed.reset();
  app->follow.follow_anchor.reset();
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

}  // namespace
}  // namespace kc::shader_test
