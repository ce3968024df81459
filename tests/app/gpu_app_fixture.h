#pragma once
// The App of AppFixture beside the shared GPU test device, for tests that draw
// what the per-frame update prepares. Every GPU error counts as a failure.

#include <gtest/gtest.h>

#include <span>

#include "../render/shader_gpu_harness.h"
#include "app_fixture.h"
#include "render/records.h"
#include "sim/named_stars.h"
#include "sim/system.h"

namespace kc::shader_test {

struct GpuAppFixture : test::AppFixture {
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

  // A free camera at the default exposure over a square target of `size`
  // pixels: nothing selected or followed.
  void free_square_view(uint32_t size) {
    app->settings.exposure_bias = 0;
    app->display.render_size[0] = size;
    app->display.render_size[1] = size;
    app->targets.selected.reset();
    app->targets.followed.reset();
    app->follow.follow_anchor.reset();
  }

  // Makes the named star of table row `row` the current system, alone: its
  // planets would light and cover the frame.
  const StarSystem& enter_lone_star_system(uint16_t row) {
    StarSystem sys = build_star_system(named_star_record(row));
    sys.bodies.resize(1);
    sys.positions.resize(1);
    sys.terrain.resize(1);
    return app->current_system.emplace(std::move(sys));
  }

  // The frame that draws `bodies` alone over a black sky at the app's
  // exposure, bloom and tone mapper, read back.
  FrameParams black_sky_frame(std::span<const BodyInstance> bodies) const {
    FrameParams frame;
    frame.sky_resolution = 16;
    frame.galaxy_steps = 4;
    frame.vignette = 0;
    frame.bloom = float(app->settings.bloom);
    frame.tonemapper = app->settings.tonemapper;
    frame.globals = app->block.globals;
    frame.globals.params.z = 0;
    frame.body_instances = bodies;
    frame.take_screenshot = true;
    return frame;
  }

  gpu::Context* gpu_ = nullptr;
};

}  // namespace kc::shader_test
