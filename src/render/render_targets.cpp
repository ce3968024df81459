/*
 * Builds the half-float textures that passes draw into and later passes sample, each returned with
 * its views already made, so that a caller can replace a whole target in one assignment.
 */
#include "render/render_targets.h"

namespace kc {

OffscreenTarget create_offscreen_target(const gpu::Context& gpu, std::string_view label, uint32_t width,
                                        uint32_t height) {
  OffscreenTarget target{.width = width, .height = height};
  target.texture = gpu::create_texture(gpu, {.label = label,
                                             .width = width,
                                             .height = height,
                                             .format = WGPUTextureFormat_RGBA16Float,
                                             .usage = WGPUTextureUsage_TextureBinding |
                                                      WGPUTextureUsage_RenderAttachment});
  // One view serves both uses: the pass that fills the texture and the bind groups that sample it
  // afterwards.
  target.view = gpu::create_view(target.texture, {.label = label});
  return target;
}

// Cube faces must be square, so one size gives both width and height; it must be at least 1, as a
// texture without extent is invalid.
GalaxyCube create_galaxy_cube(const gpu::Context& gpu, uint32_t size) {
  GalaxyCube cube{.size = size};
  cube.texture = gpu::create_texture(gpu, {.label = "galaxy cube",
                                           .width = size,
                                           .height = size,
                                           .layers = 6,
                                           .format = WGPUTextureFormat_RGBA16Float,
                                           .usage = WGPUTextureUsage_TextureBinding |
                                                    WGPUTextureUsage_RenderAttachment,
                                           .binding_view = WGPUTextureViewDimension_Cube});
  // A colour attachment is a single layer, so each face needs a view of its own. The index is the
  // layer: face_views[2] draws into layer 2, the +Y face.
  for (uint32_t face = 0; face < 6; ++face) {
    cube.face_views[face] = gpu::create_view(
        cube.texture,
        {.label = "cube face", .dimension = WGPUTextureViewDimension_2D, .base_layer = face, .layer_count = 1});
  }
  cube.cube_view = gpu::create_view(
      cube.texture, {.label = "cube view", .dimension = WGPUTextureViewDimension_Cube, .base_layer = 0, .layer_count = 6});
  return cube;
}

}  // namespace kc
