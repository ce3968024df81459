#pragma once
// The body module drawn as the renderer draws it, for the shader tests: its
// pipeline and layout, a small sky cube, grey stand-in maps, and one call that
// renders a list of body records on a small square target; another draws them
// over the sky and the star sprites, in the renderer's order.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "render/render_targets.h"
#include "shader_gpu_harness.h"

namespace kc::shader_test {

inline gpu::BindGroupLayout body_layout(const gpu::Context& gpu) {
  using gpu::FRAGMENT, gpu::VERTEX;
  constexpr auto D2 = WGPUTextureViewDimension_2D;
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu::uniform_entry(0, VERTEX | FRAGMENT),  gpu::read_only_storage_entry(1, VERTEX | FRAGMENT),
      gpu::texture_entry(2, FRAGMENT, WGPUTextureViewDimension_Cube), gpu::sampler_entry(3, FRAGMENT),
      gpu::texture_entry(4, VERTEX | FRAGMENT, D2), gpu::texture_entry(5, VERTEX | FRAGMENT, D2),
      gpu::texture_entry(6, VERTEX | FRAGMENT, D2), gpu::texture_entry(7, VERTEX | FRAGMENT, D2),
      gpu::sampler_entry(8, VERTEX | FRAGMENT)};
  return gpu::create_bind_group_layout(gpu, "body bgl", entries);
}

class BodyPass {
 public:
  // cube_size: the sky cube's edge in texels; solid faces blend across their
  // edges over half a texel.
  explicit BodyPass(const gpu::Context& gpu, uint32_t cube_size = 4) : gpu_(gpu) {
    module_ = compile(gpu, "body", scene_source(module_text("body")));
    layout_ = body_layout(gpu);
    pipeline_ = make_pipeline(gpu, module_, layout_, {.label = "bodies", .blend = PREMULTIPLIED});
    cube_ = create_galaxy_cube(gpu, cube_size);
    no_map_ = gpu::create_texture(gpu, {.label = "no map", .width = 4, .height = 4,
                                        .format = WGPUTextureFormat_RGBA8Unorm,
                                        .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
    std::vector<std::byte> grey(64, std::byte{0x80});
    gpu::write_texture(gpu, no_map_, 4, 4, 16, grey);
    no_map_view_ = gpu::create_view(no_map_, {.label = "no map"});
    sampler_ = gpu::create_sampler(gpu, {.label = "linear clamp"});
    set_sky({});
  }

  // Clears the six cube faces (+X, -X, +Y, -Y, +Z, -Z) to the given colours.
  void set_sky(const std::array<WGPUColor, 6>& faces) {
    gpu::CommandEncoder encoder(gpu_, "sky faces");
    for (size_t i = 0; i < 6; ++i) {
      encoder.begin_render_pass("sky face", cube_.face_views[i], faces[i]);
    }
    gpu::submit(gpu_, encoder.finish());
  }

  // RGBA floats of a size x size render of the bodies over a transparent target.
  std::vector<float> draw(const std::vector<BodyInstance>& bodies, const GlobalsUniform& g, uint32_t size) {
    const gpu::Buffer uniform = uniform_buffer(gpu_, g);
    const gpu::Buffer storage = gpu::create_buffer_with_data(gpu_, "bodies", WGPUBufferUsage_Storage,
                                                             std::as_bytes(std::span(bodies)));
    const WGPUBindGroupEntry entries[] = {
        gpu::bind(0, uniform),      gpu::bind(1, storage),      gpu::bind(2, cube_.cube_view),
        gpu::bind(3, sampler_),     gpu::bind(4, no_map_view_), gpu::bind(5, no_map_view_),
        gpu::bind(6, no_map_view_), gpu::bind(7, no_map_view_), gpu::bind(8, sampler_)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu_, "body bg", layout_, entries);
    const Target target = make_target(gpu_, size, size, WGPUTextureFormat_RGBA16Float);
    render(gpu_, target, TRANSPARENT,
           {{.pipeline = &pipeline_, .bind_group = &group, .vertex_count = 6,
             .instance_count = uint32_t(bodies.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu_));
    return read_floats(gpu_, target);
  }

  // The same over the sky cube (times the sky gain) and the star sprites,
  // each star with its far image beside a black hole, as the scene pass
  // draws them.
  std::vector<float> draw_scene(const std::vector<BodyInstance>& bodies, const GlobalsUniform& g, uint32_t size,
                                const std::vector<StarInstance>& stars = {}) {
    if (!sky_pipeline_) {
      sky_module_ = compile(gpu_, "sky", scene_source(module_text("sky")));
      sky_layout_ = sky_layout(gpu_);
      sky_pipeline_ = make_pipeline(gpu_, sky_module_, sky_layout_, {.label = "sky"});
      stars_module_ = compile(gpu_, "stars", scene_source(module_text("stars")));
      stars_layout_ = globals_layout(gpu_);
      stars_pipeline_ = make_pipeline(gpu_, stars_module_, stars_layout_,
                                      {.label = "stars", .vertex_stride = 32, .attribute_count = 2, .blend = ADDITIVE});
    }
    const gpu::Buffer uniform = uniform_buffer(gpu_, g);
    const WGPUBindGroupEntry sky_entries[] = {gpu::bind(0, uniform), gpu::bind(1, cube_.cube_view),
                                              gpu::bind(2, sampler_)};
    const gpu::BindGroup sky_group = gpu::create_bind_group(gpu_, "sky bg", sky_layout_, sky_entries);
    const WGPUBindGroupEntry globals_entries[] = {gpu::bind(0, uniform)};
    const gpu::BindGroup globals_group = gpu::create_bind_group(gpu_, "globals bg", stars_layout_, globals_entries);
    // One stand-in star, not drawn, when there are none.
    const std::vector<StarInstance> listed = stars.empty() ? std::vector<StarInstance>(1) : stars;
    const gpu::Buffer star_buffer = vertex_buffer(gpu_, listed);
    const gpu::Buffer storage = gpu::create_buffer_with_data(gpu_, "bodies", WGPUBufferUsage_Storage,
                                                             std::as_bytes(std::span(bodies)));
    const WGPUBindGroupEntry entries[] = {
        gpu::bind(0, uniform),      gpu::bind(1, storage),      gpu::bind(2, cube_.cube_view),
        gpu::bind(3, sampler_),     gpu::bind(4, no_map_view_), gpu::bind(5, no_map_view_),
        gpu::bind(6, no_map_view_), gpu::bind(7, no_map_view_), gpu::bind(8, sampler_)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu_, "body bg", layout_, entries);
    const Target target = make_target(gpu_, size, size, WGPUTextureFormat_RGBA16Float);
    render(gpu_, target, OPAQUE_BLACK,
           {{.pipeline = &sky_pipeline_, .bind_group = &sky_group},
            {.pipeline = &stars_pipeline_, .bind_group = &globals_group, .vertices = &star_buffer,
             .vertex_count = g.lens.w > 0 ? 12u : 6u, .instance_count = uint32_t(stars.size())},
            {.pipeline = &pipeline_, .bind_group = &group, .vertex_count = 6,
             .instance_count = uint32_t(bodies.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu_));
    return read_floats(gpu_, target);
  }

 private:
  const gpu::Context& gpu_;
  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
  GalaxyCube cube_;
  gpu::Texture no_map_;
  gpu::TextureView no_map_view_;
  gpu::Sampler sampler_;
  gpu::ShaderModule sky_module_, stars_module_;
  gpu::BindGroupLayout sky_layout_, stars_layout_;
  gpu::RenderPipeline sky_pipeline_, stars_pipeline_;
};

// An HDR value as the window shows it (0 to 255): the default tone mapper
// (ACES filmic) and the sRGB encoding.
inline double display_level(double c) {
  const double x = std::clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
  return 255 * (x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055);
}

}  // namespace kc::shader_test
