/*
 * Pure arithmetic that turns a window size and render scale into target sizes, and those sizes
 * into the sampling steps of the passes. The texel steps are derived from the source a pass reads,
 * not the target it writes.
 */
#include "render/post_plan.h"

#include "base/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kc {

namespace {

uint32_t scaled(uint32_t size, double scale) {
  return static_cast<uint32_t>(std::clamp<int64_t>(saturating_cast<int64_t>(std::round(size * scale)), 1,
                                                    std::numeric_limits<uint32_t>::max()));
}

TargetSize half(TargetSize s) { return {std::max(1u, s.width / 2), std::max(1u, s.height / 2)}; }

}  // namespace

PostSizes post_sizes(uint32_t width, uint32_t height, float scale, uint32_t max_dimension) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  const uint32_t limit = std::max(max_dimension, 1u);
  double s = scale;
  // For 3840 x 2160 at scale 2 with a limit of 4096, the width allows 1.067 and the height 1.896;
  // the smaller wins and hdr becomes 4096 x 2304.
  s = std::min({s, double(limit) / width, double(limit) / height});
  PostSizes sizes;
  sizes.hdr = {std::min(scaled(width, s), limit), std::min(scaled(height, s), limit)};
  TargetSize level = sizes.hdr;
  // An hdr of 1920 x 1080 gives 960 x 540, 480 x 270, 240 x 135, 120 x 67, 60 x 33 and 30 x 16.
  for (TargetSize& bloom : sizes.blooms) bloom = level = half(level);
  return sizes;
}

PostUniform down_step_uniform(const PostSizes& sizes, int k) {
  const TargetSize source = k == 0 ? sizes.hdr : sizes.blooms[k - 1];
  // Half a source texel: the outer taps land one texel out, the inner ones half.
  return {.texel = {0.5f / source.width, 0.5f / source.height, 0.0f, k == 0 ? 1.0f : 0.0f}, .params = {}};
}

PostUniform up_step_uniform(const PostSizes& sizes, int k) {
  // k must stay below BLOOM_LEVELS - 1, as the smallest bloom has no source beneath it.
  const TargetSize source = sizes.blooms[k + 1];
  return {.texel = {1.0f / source.width, 1.0f / source.height, 0.0f, 0.0f}, .params = {}};
}

PostUniform tonemap_uniform(const PostSizes& sizes, float bloom, bool encode_srgb, float vignette, float time,
                            uint32_t tonemapper) {
  return {.texel = {1.0f / sizes.hdr.width, 1.0f / sizes.hdr.height, bloom, 0.0f},
          .params = {encode_srgb ? 1.0f : 0.0f, vignette, time - std::floor(time), static_cast<float>(tonemapper)}};
}

}  // namespace kc
