/*
 * Creates the textures of the post chain and wires them into steps. All sizes are settled first,
 * then the targets are made, and last the steps, whose bind groups take views of those targets. A
 * change of size therefore calls for new steps as well as new targets.
 */
#include "render/post_targets.h"

#include <fmt/format.h>

namespace kc {

namespace {

PostStep make_step(const gpu::Context& gpu, const gpu::BindGroupLayout& layout, const gpu::Sampler& sampler,
                   const PostUniform& uniform, const OffscreenTarget& source, const OffscreenTarget& second) {
  PostStep step;
  // CopyDst lets the uniform be rewritten later without rebuilding the bind group that refers to
  // it.
  step.uniform = gpu::create_buffer_with_data(gpu, "post uniform", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                              gpu::bytes_of(uniform));
  const WGPUBindGroupEntry entries[] = {gpu::bind(0, step.uniform), gpu::bind(1, source.view),
                                        gpu::bind(2, sampler), gpu::bind(3, second.view)};
  step.bind_group = gpu::create_bind_group(gpu, "post bg", layout, entries);
  return step;
}

}  // namespace

PostTargets create_post_targets(const gpu::Context& gpu, const gpu::BindGroupLayout& post_layout,
                                const gpu::Sampler& linear_clamp, uint32_t width, uint32_t height, float scale,
                                bool manual_srgb) {
  PostTargets post;
  post.sizes = post_sizes(width, height, scale, gpu.limits().maxTextureDimension2D);
  post.hdr = create_offscreen_target(gpu, "hdr", post.sizes.hdr.width, post.sizes.hdr.height);
  for (int k = 0; k < BLOOM_LEVELS; ++k) {
    post.blooms[k] = create_offscreen_target(gpu, fmt::format("bloom{}", k), post.sizes.blooms[k].width,
                                             post.sizes.blooms[k].height);
  }
  // Binding 3 of the bloom steps is unused by their shaders; the layout needs a view there.
  for (int k = 0; k < BLOOM_LEVELS; ++k) {
    const OffscreenTarget& source = k == 0 ? post.hdr : post.blooms[k - 1];
    // hdr can fill the spare binding because the bloom steps draw into blooms; a texture may not
    // be sampled in the pass that renders to it.
    post.down_steps[k] = make_step(gpu, post_layout, linear_clamp, down_step_uniform(post.sizes, k), source, post.hdr);
  }
  // One step fewer than there are blooms: the last, k = 4, reads bloom 5 and adds into bloom 4.
  for (int k = 0; k < BLOOM_LEVELS - 1; ++k) {
    post.up_steps[k] =
        make_step(gpu, post_layout, linear_clamp, up_step_uniform(post.sizes, k), post.blooms[k + 1], post.hdr);
  }
  const PostUniform tonemap = tonemap_uniform(post.sizes, 0.05f, manual_srgb, 0.35f, 0.0f, 0);
  post.output_step = make_step(gpu, post_layout, linear_clamp, tonemap, post.hdr, post.blooms[0]);
  // Same inputs as the output step but a uniform buffer of its own, so the two can hold different
  // values, such as the sRGB flag.
  post.screenshot_step = make_step(gpu, post_layout, linear_clamp, tonemap, post.hdr, post.blooms[0]);
  return post;
}

}  // namespace kc
