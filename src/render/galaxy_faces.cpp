#include "render/galaxy_faces.h"

namespace kc {

DueFaces take_dirty_faces(uint8_t& dirty, int& next_face, int budget) {
  DueFaces due;
  const int start = ((next_face % 6) + 6) % 6;
  for (int step = 0; step < 6 && due.count < budget; ++step) {
    const int face = (start + step) % 6;
    const uint8_t bit = uint8_t(1u << face);
    if ((dirty & bit) == 0) continue;
    dirty = uint8_t(dirty & ~bit);
    due.faces[due.count++] = face;
    next_face = (face + 1) % 6;
  }
  return due;
}

FaceUniform face_uniform(int face, const Float4& galaxy_camera, float galaxy_brightness, float galaxy_steps,
                         bool distant_galaxies, bool real_deep_sky, uint32_t face_counter) {
  const CubeFace& f = CUBE_FACES[face];
  return {.right = {f.right[0], f.right[1], f.right[2], distant_galaxies ? 1.0f : 0.0f},
          .up = {f.up[0], f.up[1], f.up[2], real_deep_sky ? 1.0f : 0.0f},
          .fwd = {f.fwd[0], f.fwd[1], f.fwd[2], 0.0f},
          .cam = galaxy_camera,
          .params = {galaxy_brightness, 1.0f, galaxy_steps, static_cast<float>(face_counter % 997)}};
}

}  // namespace kc
