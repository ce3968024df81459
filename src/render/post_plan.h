#pragma once
// Sizes and uniforms of the post-processing targets, free of the GPU: the HDR
// scene target at render scale, the chain of six bloom targets each half the
// one before, and the PostUniform every step is created with.

#include "render/records.h"

#include <array>
#include <cstdint>

namespace kc {

inline constexpr int BLOOM_LEVELS = 6;

struct TargetSize {
  uint32_t width = 1;
  uint32_t height = 1;
  constexpr bool operator==(const TargetSize&) const = default;
};

struct PostSizes {
  TargetSize hdr;
  std::array<TargetSize, BLOOM_LEVELS> blooms;
};

// For a window of width x height pixels at render scale `scale`: hdr is
// round(W s) x round(H s) (halves away from zero), each at least 1; bloom 0 is
// half of hdr and each bloom half the one before (rounded down, at least 1).
// A scale that would need a target larger than `max_dimension` is lowered so
// that the larger side equals it, keeping the aspect.
PostSizes post_sizes(uint32_t width, uint32_t height, float scale, uint32_t max_dimension);

// The uniform of downsample step k (k = 0 reads hdr, with the Karis average).
PostUniform down_step_uniform(const PostSizes& sizes, int k);
// The uniform of upsample step k (adds bloom k + 1 into bloom k).
PostUniform up_step_uniform(const PostSizes& sizes, int k);
// The uniform of a tone-mapping step: hdr texel, bloom strength, whether the
// shader encodes sRGB, vignette, the fractional part of `time` (dither seed)
// and the tone-mapper code.
PostUniform tonemap_uniform(const PostSizes& sizes, float bloom, bool encode_srgb, float vignette, float time,
                            uint32_t tonemapper);

}  // namespace kc
