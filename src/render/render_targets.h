#pragma once
// Render targets the renderer builds more than once: the off-screen HDR and
// bloom targets and the galaxy cube map.

#include "render/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kc {

// A 2-D rgba16float texture drawn into and then sampled, with its default view.
struct OffscreenTarget {
  gpu::Texture texture{};
  gpu::TextureView view{};
  uint32_t width = 0;
  uint32_t height = 0;
};

OffscreenTarget create_offscreen_target(const gpu::Context& gpu, std::string_view label, uint32_t width,
                                        uint32_t height);

// The "galaxy cube": six rgba16float layers in the face order +X, -X, +Y, -Y,
// +Z, -Z, drawn face by face through 2-D single-layer views and sampled through
// one cube view.
struct GalaxyCube {
  gpu::Texture texture{};
  std::array<gpu::TextureView, 6> face_views{};  // "cube face"
  gpu::TextureView cube_view{};                  // "cube view"
  uint32_t size = 0;
};

GalaxyCube create_galaxy_cube(const gpu::Context& gpu, uint32_t size);

}  // namespace kc
