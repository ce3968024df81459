// Deep-sky sprites: a galaxy lands where its direction projects, with the
// light its profile integrates to, and what must not be drawn is not.

#include <cmath>
#include <vector>

#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 128;
constexpr float ZOOM = 6;  // clip x, y = 6 x, 6 y: a field of view of about 19 degrees

// The camera at the origin looking along -z, narrowed by ZOOM, with the
// inverse that world_dir needs.
GlobalsUniform narrow_view() {
  GlobalsUniform g = looking_down_minus_z(SIZE, SIZE);
  g.view_proj.columns[0] = {ZOOM, 0, 0, 0};
  g.view_proj.columns[1] = {0, ZOOM, 0, 0};
  g.inv_view_proj.columns = {Float4{1 / ZOOM, 0, 0, 0}, Float4{0, 1 / ZOOM, 0, 0}, Float4{0, 0, 0, 1000},
                             Float4{0, 0, -1, 0}};
  g.params2.y = 2.0f / (ZOOM * SIZE);  // pixel angle at the centre
  return g;
}

// A face-on object at distance d along dir (a unit vector).
DsoInstance face_on(float kind, std::array<double, 3> dir, double d, double radius) {
  const double ux = -dir[2], uz = dir[0];  // cross((0, 1, 0), dir), normalised
  const double ul = std::hypot(ux, uz);
  const std::array<double, 3> u1 = {ux / ul, 0, uz / ul};
  const std::array<double, 3> u2 = {dir[1] * u1[2], dir[2] * u1[0] - dir[0] * u1[2], -dir[1] * u1[0]};
  return DsoInstance{
      .pos_r = {float(dir[0] * d), float(dir[1] * d), float(dir[2] * d), float(radius)},
      .u1_kind = {float(u1[0]), float(u1[1]), float(u1[2]), kind},
      .u2_ratio = {float(u2[0]), float(u2[1]), float(u2[2]), 1},
      .params = {1, 7, 0, 0},
  };
}

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// The red light of the elliptical profile seen face-on, over the sprite square
// (|q.x|, |q.y| up to 1.75 radii), in units of the radius squared.
double elliptical_light() {
  const double step = 0.0025;
  double sum = 0;
  for (double x = -1.75 + step / 2; x < 1.75; x += step) {
    for (double y = -1.75 + step / 2; y < 1.75; y += step) {
      const double r = std::hypot(x, y);
      if (r > 1.8) continue;
      const double v = 0.06 * std::exp(-7.67 * (std::pow(r / 0.4 + 0.002, 0.25) - 1)) + 0.4 * std::exp(-40 * r * r);
      sum += v * (1 - smoothstep(1.2, 1.8, r));
    }
  }
  return sum * step * step;
}

class DsoTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (HasFatalFailure()) return;
    module_ = compile(gpu(), "dso", scene_source(module_text("dso")));
    const WGPUBindGroupLayoutEntry entries[] = {gpu::uniform_entry(0, gpu::VERTEX | gpu::FRAGMENT),
                                                gpu::uniform_entry(1, gpu::VERTEX | gpu::FRAGMENT)};
    layout_ = gpu::create_bind_group_layout(gpu(), "dso bgl", entries);
    pipeline_ = make_pipeline(gpu(), module_, layout_,
                              {.label = "deep sky", .vertex_stride = 64, .attribute_count = 4, .blend = ADDITIVE});
  }

  std::vector<float> draw(const std::vector<DsoInstance>& objects, float gain = 1) {
    const GlobalsUniform g = narrow_view();
    const DsoUniform du{.cam = {0, 0, 0, gain}, .params = {1.5f, 0, 0, 0}};
    const gpu::Buffer globals = uniform_buffer(gpu(), g);
    const gpu::Buffer dso = uniform_buffer(gpu(), du);
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, globals), gpu::bind(1, dso)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "dso bg", layout_, entries);
    const gpu::Buffer vertices = vertex_buffer(gpu(), objects);
    const Target target = make_target(gpu(), SIZE, SIZE, WGPUTextureFormat_RGBA16Float);
    render(gpu(), target, TRANSPARENT,
           {{.pipeline = &pipeline_, .bind_group = &group, .vertices = &vertices, .vertex_count = 6,
             .instance_count = static_cast<uint32_t>(objects.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    return read_floats(gpu(), target);
  }

  struct Light {
    double red = 0;
    double x = 0, y = 0;  // light-weighted centre, pixels from the top left
    double alpha = 0;
  };
  static Light light(const std::vector<float>& rgba) {
    Light l;
    for (uint32_t y = 0; y < SIZE; ++y) {
      for (uint32_t x = 0; x < SIZE; ++x) {
        const float* p = &rgba[(y * SIZE + x) * 4];
        l.red += p[0];
        l.x += p[0] * (x + 0.5);
        l.y += p[0] * (y + 0.5);
        l.alpha += p[3];
      }
    }
    if (l.red > 0) {
      l.x /= l.red;
      l.y /= l.red;
    }
    return l;
  }

  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
};

TEST_F(DsoTest, EllipticalGalaxyIntegratesToItsProfile) {
  // Radius 8 ly at 100 ly: 0.08 rad, about 31 pixels.
  const double d = 100, radius = 8;
  const Light l = light(draw({face_on(1, {0, 0, -1}, d, radius)}));
  const double pixels_per_radius = (radius / d) / (2.0 / (ZOOM * SIZE));
  const double want = elliptical_light() * pixels_per_radius * pixels_per_radius;
  EXPECT_NEAR(l.red, want, 0.05 * want);
  EXPECT_NEAR(l.x, SIZE / 2.0, 0.2);
  EXPECT_NEAR(l.y, SIZE / 2.0, 0.2);
  EXPECT_EQ(l.alpha, 0);  // light only; the target's alpha stays
}

TEST_F(DsoTest, GalaxyLandsWhereItsDirectionProjects) {
  // Direction (0.05, -0.025, -1): ndc (0.3, -0.15), below and right of the centre.
  const double n = std::sqrt(1 + 0.05 * 0.05 + 0.025 * 0.025);
  const Light l = light(draw({face_on(1, {0.05 / n, -0.025 / n, -1 / n}, 200, 6)}));
  EXPECT_GT(l.red, 0);
  EXPECT_NEAR(l.x, (1 + 0.3) / 2 * SIZE, 0.5);
  EXPECT_NEAR(l.y, (1 + 0.15) / 2 * SIZE, 0.5);
}

TEST_F(DsoTest, BrightnessScalesWithGainAndRadiance) {
  const DsoInstance galaxy = face_on(1, {0, 0, -1}, 100, 8);
  const double base = light(draw({galaxy})).red;
  DsoInstance brighter = galaxy;
  brighter.params.x = 3;
  EXPECT_NEAR(light(draw({brighter})).red, 3 * base, 0.01 * 3 * base);
  EXPECT_NEAR(light(draw({galaxy}, 2)).red, 2 * base, 0.01 * 2 * base);
}

TEST_F(DsoTest, HiddenOpenAndTinyObjectsDrawNothing) {
  struct Case {
    const char* what;
    DsoInstance object;
    float gain;
  };
  const Case cases[] = {
      {"gain 0", face_on(1, {0, 0, -1}, 100, 8), 0},
      {"open cluster", face_on(3, {0, 0, -1}, 100, 8), 1},
      {"below 0.2 px", face_on(1, {0, 0, -1}, 1e6, 1), 1},
      {"behind the camera", face_on(5, {0, 0, 1}, 100, 8), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(light(draw({c.object}, c.gain)).red, 0) << c.what;
}

TEST_F(DsoTest, EveryShapeShowsLightFromOutsideAndInside) {
  for (float kind : {0.0f, 1.0f, 2.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
    EXPECT_GT(light(draw({face_on(kind, {0, 0, -1}, 100, 8)})).red, 0) << "outside, kind " << kind;
    // Within 2.6 radii the sprite covers the screen.
    const Light inside = light(draw({face_on(kind, {0, 0, -1}, 12, 8)}));
    EXPECT_GT(inside.red, 0) << "inside, kind " << kind;
    EXPECT_TRUE(std::isfinite(inside.red)) << "inside, kind " << kind;
  }
}

TEST_F(DsoTest, TheBrightestKeptSurfaceStaysWithinTheSceneTarget) {
  // The radiance of the brightest surface the deep-sky catalogue keeps (7
  // magnitudes per square arcsecond), at the largest brightness setting (20):
  // every shape, small (its core on a few pixels), large and seen from inside,
  // stays finite and below the largest half float.
  const float radiance = 99.5f, gain = 20;
  for (float kind : {0.0f, 1.0f, 2.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
    for (double d : {3000.0, 100.0, 12.0}) {
      DsoInstance object = face_on(kind, {0, 0, -1}, d, 8);
      object.params.x = radiance;
      float brightest = 0;
      for (float v : draw({object}, gain)) {
        ASSERT_TRUE(std::isfinite(v)) << "kind " << kind << " at " << d;
        brightest = std::max(brightest, v);
      }
      EXPECT_LT(brightest, 65504) << "kind " << kind << " at " << d;
    }
  }
}

}  // namespace
}  // namespace kc::shader_test
