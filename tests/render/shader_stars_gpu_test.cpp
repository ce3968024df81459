// Star sprites: brightness, size and shape against the point-brightness rule,
// every case in which a star must not be drawn, and stars seen past a black
// hole.

#include <array>
#include <cmath>
#include <vector>

#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

// The sprite the rule asks for: brightness b (0: not drawn) and width sigma.
struct Sprite {
  double b = 0;
  double sigma = 1;
};

Sprite expected_sprite(const StarInstance& s, const GlobalsUniform& g) {
  const double dx = s.pos_lum.x - g.cam_stars.x, dy = s.pos_lum.y - g.cam_stars.y,
               dz = s.pos_lum.z - g.cam_stars.z;
  const double d2 = std::max(dx * dx + dy * dy + dz * dz, 1e-12);
  const double m = -2.5 * std::log10(s.pos_lum.w / d2 / 0.064);
  const double excess = g.params2.x - m;
  if (!(excess > 0)) return {};
  const double b = 0.06 * (std::pow(10.0, 0.4 * excess * 0.6) - 1.0) * g.params.w * g.params.z;
  if (!(b >= 0.004)) return {};
  return {b, std::min(0.6 + 0.5 * std::log2(1.0 + 2.0 * b), 8.0)};
}

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

double sprite_profile(double r, double sigma) {
  const double extent = 5.0 * sigma + 1.5;
  const double r2 = r * r;
  const double core = std::exp(-r2 / (2.0 * sigma * sigma));
  const double halo = 0.03 / (1.0 + r2 / (sigma * sigma));
  return (core + halo) * (1.0 - smoothstep(0.55 * extent, extent, r));
}

class StarsTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (HasFatalFailure()) return;
    module_ = compile(gpu(), "stars", scene_source(module_text("stars")));
    layout_ = globals_layout(gpu());
    pipeline_ = make_pipeline(gpu(), module_, layout_,
                              {.label = "stars", .vertex_stride = 32, .attribute_count = 2, .blend = ADDITIVE});
  }

  // RGBA floats of a size x size render of the stars.
  std::vector<float> draw(const std::vector<StarInstance>& stars, const GlobalsUniform& g, uint32_t size) {
    const gpu::Buffer uniform = uniform_buffer(gpu(), g);
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "globals bg", layout_, entries);
    const gpu::Buffer vertices = vertex_buffer(gpu(), stars);
    const Target target = make_target(gpu(), size, size, WGPUTextureFormat_RGBA16Float);
    render(gpu(), target, OPAQUE_BLACK,
           {{.pipeline = &pipeline_, .bind_group = &group, .vertices = &vertices,
             .vertex_count = g.lens.w > 0 ? 12u : 6u,  // as the renderer: far images beside a black hole
             .instance_count = static_cast<uint32_t>(stars.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    return read_floats(gpu(), target);
  }

  static double red_sum(const std::vector<float>& rgba) {
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) sum += rgba[i];
    return sum;
  }

  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
};

TEST_F(StarsTest, SpriteFollowsThePointBrightnessRule) {
  struct Case {
    const char* name;
    float luminosity, distance;
    uint32_t size;
    double sigma_at_least, sigma_at_most;
  };
  const Case cases[] = {
      // 40 Lsun at 25 ly is magnitude 0: b = 0.06 (10^1.92 - 1), sigma 2.3 px.
      {"magnitude 0", 40.0f, 25.0f, 64, 2.0, 2.6},
      // So bright that the width is capped: sigma 8, a square of 83 px.
      {"capped", 1e5f, 1.0f, 128, 8.0, 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalsUniform g = looking_down_minus_z(c.size, c.size);
    g.params = {0, 1, 0.8f, 1.25f};  // sky gain and star brightness both scale b
    const StarInstance star{{0, 0, -c.distance, c.luminosity}, {0.5f, 0.25f, 1.0f, 0}};
    const Sprite want = expected_sprite(star, g);
    ASSERT_GT(want.b, 0);
    EXPECT_GE(want.sigma, c.sigma_at_least);
    EXPECT_LE(want.sigma, c.sigma_at_most);

    const std::vector<float> rgba = draw({star}, g, c.size);
    ASSERT_EQ(rgba.size(), size_t{c.size} * c.size * 4);
    const double half = c.size / 2.0;
    double worst = 0;
    for (uint32_t y = 0; y < c.size; ++y) {
      for (uint32_t x = 0; x < c.size; ++x) {
        const double r = std::hypot(x + 0.5 - half, y + 0.5 - half);
        const double v = want.b * sprite_profile(r, want.sigma);
        const float* px = &rgba[(size_t{y} * c.size + x) * 4];
        const double tolerance = 0.004 * v + 1e-4 * want.b;
        worst = std::max(worst, std::fabs(px[0] - 0.5 * v) / tolerance);
        ASSERT_NEAR(px[0], 0.5 * v, tolerance) << "pixel " << x << ", " << y;
        ASSERT_NEAR(px[1], 0.25 * v, tolerance) << "pixel " << x << ", " << y;
        ASSERT_NEAR(px[2], 1.0 * v, tolerance) << "pixel " << x << ", " << y;
        ASSERT_EQ(px[3], 1.0f) << "additive blending keeps the target's alpha";
        if (r >= 5.0 * want.sigma + 1.5) {
          ASSERT_EQ(px[2], 0.0f) << "outside the sprite at " << x << ", " << y;
        }
      }
    }
    EXPECT_LE(worst, 1.0);
  }
}

TEST_F(StarsTest, SpriteKeepsItsWindowSizeAndLightAtEveryRenderScale) {
  // The same 64 x 64 window drawn at render scale 1 and 0.5: measured in window
  // pixels the sprite has the same width and the same total light.
  struct Measure {
    double light, width;  // in window pixels
  };
  auto measure = [&](uint32_t target, float scale, const StarInstance& star) {
    GlobalsUniform g = looking_down_minus_z(target, target);
    g.window = {64, 64, scale, 0};
    const std::vector<float> rgba = draw({star}, g, target);
    double sum = 0, moment = 0;
    const double half = target / 2.0;
    for (uint32_t y = 0; y < target; ++y) {
      for (uint32_t x = 0; x < target; ++x) {
        const double v = rgba[(size_t{y} * target + x) * 4];
        const double r2 = std::pow(x + 0.5 - half, 2) + std::pow(y + 0.5 - half, 2);
        sum += v;
        moment += v * r2;
      }
    }
    return Measure{sum / (scale * scale), std::sqrt(moment / sum) / scale};
  };
  struct Case {
    const char* name;
    float luminosity;
  };
  // sigma 2.3 window pixels, and a faint star whose core is narrower than a
  // render-target pixel at half scale.
  for (const Case& c : {Case{"magnitude 0", 40.0f}, Case{"faint", 0.3f}}) {
    SCOPED_TRACE(c.name);
    const StarInstance star{{0, 0, -25, c.luminosity}, {1, 1, 1, 0}};
    const Measure full = measure(64, 1.0f, star);
    const Measure half = measure(32, 0.5f, star);
    ASSERT_GT(full.light, 0);
    EXPECT_NEAR(half.light, full.light, 0.05 * full.light);
    if (c.luminosity > 1) {
      EXPECT_NEAR(half.width, full.width, 0.1 * full.width);
    } else {
      EXPECT_LT(half.width, 2.2 * full.width) << "only softer, not a different star";
    }
  }
}

TEST_F(StarsTest, StarsThatMustNotBeDrawn) {
  struct Case {
    const char* name;
    StarInstance star;
    float limit, star_brightness, hidden;
    bool drawn;
  };
  const Float4 white{1, 1, 1, 0};
  const Case cases[] = {
      {"visible", {{0, 0, -25, 40}, white}, 8, 1, -1, true},
      {"exactly at the magnitude limit", {{0, 0, -25, 40}, white}, 0, 1, -1, false},
      {"just brighter than the limit, b below 0.004", {{0, 0, -25, 40}, white}, 0.001f, 1, -1, false},
      {"b just above 0.004", {{0, 0, -25, 40}, white}, 0.2f, 1, -1, true},
      {"behind the camera", {{0, 0, 25, 40}, white}, 8, 1, -1, false},
      {"no light", {{0, 0, -25, 0}, white}, 8, 1, -1, false},
      {"star brightness 0", {{0, 0, -25, 40}, white}, 8, 0, -1, false},
      {"drawn as a body", {{0, 0, -25, 40}, white}, 8, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobalsUniform g = looking_down_minus_z(64, 64);
    g.params2.x = c.limit;
    g.params.w = c.star_brightness;
    g.cam_stars.w = c.hidden;
    const double sum = red_sum(draw({c.star}, g, 64));
    if (c.drawn) {
      EXPECT_GT(sum, 0.0);
    } else {
      EXPECT_EQ(sum, 0.0);
    }
  }
}

TEST_F(StarsTest, OnlyTheStarAtTheListPositionInCamStarsWIsHidden) {
  const std::vector<StarInstance> stars = {
      {{-10, 0, -25, 40}, {1, 1, 1, 0}},  // left half, list position 0
      {{10, 0, -25, 40}, {1, 1, 1, 1}},   // right half, list position 1
  };
  auto halves = [&](float hidden) {
    GlobalsUniform g = looking_down_minus_z(64, 64);
    g.cam_stars.w = hidden;
    const std::vector<float> rgba = draw(stars, g, 64);
    std::array<double, 2> sum{};
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) sum[x < 32 ? 0 : 1] += rgba[(y * 64 + x) * 4];
    }
    return sum;
  };
  const auto both = halves(-1);
  EXPECT_GT(both[0], 0.0);
  EXPECT_NEAR(both[1], both[0], 1e-3 * both[0]);
  const auto first_hidden = halves(0);
  EXPECT_EQ(first_hidden[0], 0.0);
  EXPECT_NEAR(first_hidden[1], both[1], 1e-3 * both[1]);
  const auto second_hidden = halves(1);
  EXPECT_NEAR(second_hidden[0], both[0], 1e-3 * both[0]);
  EXPECT_EQ(second_hidden[1], 0.0);
}

// Light summed over each half of the target, left and right, and the
// brightest pixel's column.
struct Halves {
  double left = 0, right = 0;
  int peak_x = -1;
};

Halves halves_of(const std::vector<float>& rgba, uint32_t size) {
  Halves h;
  float peak = 0;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const float v = rgba[(size_t{y} * size + x) * 4];
      (x < size / 2 ? h.left : h.right) += v;
      if (v > peak) {
        peak = v;
        h.peak_x = int(x);
      }
    }
  }
  return h;
}

TEST_F(StarsTest, StarsPastABlackHoleAreSeenWhereItBendsTheirLight) {
  // 90-degree view straight at a hole 40 horizon radii ahead; the ring where
  // the bending equals the angle to the hole lies about 0.24 rad from it.
  constexpr uint32_t SIZE = 128;
  GlobalsUniform g = looking_down_minus_z(SIZE, SIZE);
  const Float4 lens{0, 0, -40, 30};
  auto star_at = [](double angle) {
    return StarInstance{{float(std::sin(angle)), 0, float(-std::cos(angle)), 0.005f}, {1, 1, 1, 0}};
  };
  // Just right of the hole: its main image is pushed out to the right, past
  // the ring, and brightened; its far image is on the left, fainter.
  const StarInstance near = star_at(0.05);
  const Halves plain = halves_of(draw({near}, g, SIZE), SIZE);
  g.lens = lens;
  const Halves bent = halves_of(draw({near}, g, SIZE), SIZE);
  const double ring_x = SIZE / 2.0 * (1 + std::tan(0.24));
  EXPECT_GT(bent.peak_x, ring_x - 2);
  EXPECT_LT(plain.peak_x, ring_x - 8);
  EXPECT_GT(bent.right, plain.right);
  EXPECT_GT(bent.left, 0.0);
  EXPECT_LT(bent.left, bent.right);

  // Far from the hole, past the lensing sphere (0.85 rad), nothing changes.
  const StarInstance far = star_at(0.95);
  g.lens = {};
  const std::vector<float> alone = draw({far}, g, SIZE);
  g.lens = lens;
  EXPECT_EQ(draw({far}, g, SIZE), alone);
  // Nor with the hole behind the camera.
  g.lens = {0, 0, 40, 30};
  EXPECT_EQ(draw({near}, g, SIZE), draw({near}, GlobalsUniform(looking_down_minus_z(SIZE, SIZE)), SIZE));
}

}  // namespace
}  // namespace kc::shader_test
