#pragma once
// The post module's tone mapping on an HDR image a test has drawn: the colours
// the window would show for it (sRGB-encoded, 0 to 255), without bloom or
// vignette.

#include <span>
#include <vector>

#include "display_colour.h"
#include "shader_gpu_harness.h"

namespace kc::shader_test {

class ToneMapPass {
 public:
  explicit ToneMapPass(const gpu::Context& gpu) : gpu_(gpu) {
    module_ = compile(gpu, "post", module_text("post"));
    layout_ = post_layout(gpu);
    sampler_ = gpu::create_sampler(gpu, {.label = "linear clamp"});
    pipeline_ = make_pipeline(gpu, module_, layout_,
                              {.label = "tonemap", .fragment_entry = "fs_tonemap", .format = WGPUTextureFormat_RGBA8Unorm});
  }

  // rgba: width x height RGBA floats, rows from the top (as read back from an
  // rgba16float target); mapper: the tone-mapper code.
  std::vector<Rgb> display(const std::vector<float>& rgba, uint32_t width, uint32_t height, int mapper) {
    std::vector<uint16_t> halves;
    halves.reserve(rgba.size());
    for (float v : rgba) halves.push_back(float_to_half(v));
    const Target src = make_target(gpu_, width, height, WGPUTextureFormat_RGBA16Float,
                                   WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    gpu::write_texture(gpu_, src.texture, width, height, width * 8, std::as_bytes(std::span(halves)));
    const PostUniform uniform{.texel = {1.0f / width, 1.0f / height, 0, 0}, .params = {1, 0, 0, float(mapper)}};
    const gpu::Buffer buffer = uniform_buffer(gpu_, uniform);
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, buffer), gpu::bind(1, src.view), gpu::bind(2, sampler_),
                                          gpu::bind(3, src.view)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu_, "post bg", layout_, entries);
    const Target target = make_target(gpu_, width, height, WGPUTextureFormat_RGBA8Unorm);
    render(gpu_, target, OPAQUE_BLACK, {{.pipeline = &pipeline_, .bind_group = &group}});
    EXPECT_TRUE(no_gpu_errors(gpu_));
    const std::vector<float> bytes = read_floats(gpu_, target);
    std::vector<Rgb> out;
    out.reserve(size_t{width} * height);
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) out.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return out;
  }

 private:
  const gpu::Context& gpu_;
  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
  gpu::RenderPipeline pipeline_;
};

}  // namespace kc::shader_test
