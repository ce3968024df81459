#pragma once
// The post-processing targets: the HDR scene target, the six bloom targets and
// the uniform and bind group of every post step.

#include "render/gpu/gpu.h"
#include "render/post_plan.h"
#include "render/render_targets.h"

#include <array>
#include <cstdint>

namespace kc {

// One post step: its "post uniform" and its "post bg" (0 the uniform, 1 the
// sampled source, 2 "linear clamp", 3 the second view).
struct PostStep {
  gpu::Buffer uniform;
  gpu::BindGroup bind_group;
};

struct PostTargets {
  PostSizes sizes;
  OffscreenTarget hdr;
  std::array<OffscreenTarget, BLOOM_LEVELS> blooms;
  std::array<PostStep, BLOOM_LEVELS> down_steps;    // step k produces bloom k
  std::array<PostStep, BLOOM_LEVELS - 1> up_steps;  // step k adds into bloom k
  PostStep output_step;                             // tone mapping into the window
  PostStep screenshot_step;                         // tone mapping into a screenshot
};

// For a window of width x height pixels at render scale `scale`, the targets
// capped at the device's largest 2-D texture.
PostTargets create_post_targets(const gpu::Context& gpu, const gpu::BindGroupLayout& post_layout,
                                const gpu::Sampler& linear_clamp, uint32_t width, uint32_t height, float scale,
                                bool manual_srgb);

}  // namespace kc
