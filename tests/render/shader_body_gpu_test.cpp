// The body module on small targets around one body: star limbs, day and night
// sides, atmospheric rims, rings and black-hole lensing.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "render/render_targets.h"
#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 64;

gpu::BindGroupLayout body_layout(const gpu::Context& gpu) {
  using gpu::FRAGMENT, gpu::VERTEX;
  constexpr auto D2 = WGPUTextureViewDimension_2D;
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu::uniform_entry(0, VERTEX | FRAGMENT),  gpu::read_only_storage_entry(1, VERTEX | FRAGMENT),
      gpu::texture_entry(2, FRAGMENT, WGPUTextureViewDimension_Cube), gpu::sampler_entry(3, FRAGMENT),
      gpu::texture_entry(4, FRAGMENT, D2),       gpu::texture_entry(5, FRAGMENT, D2),
      gpu::texture_entry(6, FRAGMENT, D2),       gpu::texture_entry(7, FRAGMENT, D2),
      gpu::sampler_entry(8, FRAGMENT)};
  return gpu::create_bind_group_layout(gpu, "body bgl", entries);
}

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
    module_ = compile(gpu(), "body", scene_source(module_text("body")));
    layout_ = body_layout(gpu());
    pipeline_ = make_pipeline(gpu(), module_, layout_, {.label = "bodies", .blend = PREMULTIPLIED});
    cube_ = create_galaxy_cube(gpu(), 4);
    no_map_ = gpu::create_texture(gpu(), {.label = "no map", .width = 4, .height = 4,
                                          .format = WGPUTextureFormat_RGBA8Unorm,
                                          .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
    std::vector<std::byte> grey(64, std::byte{0x80});
    gpu::write_texture(gpu(), no_map_, 4, 4, 16, grey);
    no_map_view_ = gpu::create_view(no_map_, {.label = "no map"});
    sampler_ = gpu::create_sampler(gpu(), {.label = "linear clamp"});
    set_sky({});
  }

  // Clears the six cube faces (+X, -X, +Y, -Y, +Z, -Z) to the given colours.
  void set_sky(const std::array<WGPUColor, 6>& faces) {
    gpu::CommandEncoder encoder(gpu(), "sky faces");
    for (size_t i = 0; i < 6; ++i) {
      encoder.begin_render_pass("sky face", cube_.face_views[i], faces[i]);
    }
    gpu::submit(gpu(), encoder.finish());
  }

  // RGBA floats of a SIZE x SIZE render of the bodies over a transparent target.
  std::vector<float> draw(const std::vector<BodyInstance>& bodies, const GlobalsUniform& g) {
    const gpu::Buffer uniform = uniform_buffer(gpu(), g);
    const gpu::Buffer storage = gpu::create_buffer_with_data(gpu(), "bodies", WGPUBufferUsage_Storage,
                                                             std::as_bytes(std::span(bodies)));
    const WGPUBindGroupEntry entries[] = {
        gpu::bind(0, uniform),      gpu::bind(1, storage),      gpu::bind(2, cube_.cube_view),
        gpu::bind(3, sampler_),     gpu::bind(4, no_map_view_), gpu::bind(5, no_map_view_),
        gpu::bind(6, no_map_view_), gpu::bind(7, no_map_view_), gpu::bind(8, sampler_)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "body bg", layout_, entries);
    const Target target = make_target(gpu(), SIZE, SIZE, WGPUTextureFormat_RGBA16Float);
    render(gpu(), target, TRANSPARENT,
           {{.pipeline = &pipeline_, .bind_group = &group, .vertex_count = 6,
             .instance_count = uint32_t(bodies.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    return read_floats(gpu(), target);
  }

  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
  GalaxyCube cube_;
  gpu::Texture no_map_;
  gpu::TextureView no_map_view_;
  gpu::Sampler sampler_;
};

// Pixel (x, y) of a SIZE x SIZE image: rgba.
constexpr int R = 0, G = 1, B = 2, A = 3, LUMA = 4;

struct Image {
  const std::vector<float>& rgba;
  float at(int x, int y, int channel) const { return rgba[(size_t(y) * SIZE + size_t(x)) * 4 + channel]; }
  float luma(int x, int y) const { return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 3; }
  // Mean of a channel (0 to 3: r, g, b, alpha; LUMA) over pixels whose centre lies between r0 and
  // r1 pixels from the image centre, and only where keep(dx, dy) holds.
  template <typename Keep>
  double mean(double r0, double r1, int channel, Keep keep) const {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < int(SIZE); ++y) {
      for (int x = 0; x < int(SIZE); ++x) {
        const double dx = x + 0.5 - SIZE / 2.0, dy = SIZE / 2.0 - (y + 0.5);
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
  const std::vector<float> rgba = draw({hole}, g);
  const Image img{rgba};
  const double px = std::atan(1.0 / 60) / g.params2.y;  // one horizon radius in pixels
  // The shadow: captured rays, wider than the horizon.
  EXPECT_LT(img.mean(0, 2.0 * px, LUMA), 0.01);
  EXPECT_GT(img.mean(0, 2.0 * px, A), 0.99);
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

}  // namespace
}  // namespace kc::shader_test
