#include "render/galaxy_faces.h"

#include <algorithm>
#include <cmath>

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

uint32_t tiles_per_side(uint32_t face_size, uint32_t tile_size) {
  return std::max<uint32_t>(1, (face_size + tile_size - 1) / tile_size);
}

std::vector<FaceTile> take_sky_tiles(uint8_t& dirty, int& next_face, SkyProgress& progress, int face_budget,
                                     uint32_t face_size, uint32_t tile_size, uint64_t pixel_budget) {
  std::vector<FaceTile> tiles;
  tile_size = std::clamp<uint32_t>(tile_size, 1, std::max<uint32_t>(face_size, 1));
  const uint32_t side = tiles_per_side(face_size, tile_size);
  uint64_t drawn = 0;
  uint8_t touched_faces = 0;  // at most once per frame each
  for (int touched = 0; touched < face_budget; ++touched) {
    if (progress.face < 0) {
      uint8_t candidates = uint8_t(dirty & ~touched_faces);
      const DueFaces due = take_dirty_faces(candidates, next_face, 1);
      if (due.count == 0) break;
      progress = {due.faces[0], 0};
      dirty = uint8_t(dirty & ~(1u << progress.face));
    }
    touched_faces = uint8_t(touched_faces | (1u << progress.face));
    while (progress.next_tile < side * side) {
      const uint32_t tx = progress.next_tile % side, ty = progress.next_tile / side;
      FaceTile t{.face = progress.face,
                 .x = tx * tile_size,
                 .y = ty * tile_size,
                 .width = std::min(tile_size, face_size - tx * tile_size),
                 .height = std::min(tile_size, face_size - ty * tile_size),
                 .starts_face = progress.next_tile == 0};
      const uint64_t pixels = uint64_t{t.width} * t.height;
      if (!tiles.empty() && drawn + pixels > pixel_budget) return tiles;
      drawn += pixels;
      ++progress.next_tile;
      t.ends_face = progress.next_tile == side * side;
      tiles.push_back(t);
    }
    progress = {};
  }
  return tiles;
}

uint64_t next_sky_pixel_budget(uint64_t budget, uint64_t drawn, double seconds, uint64_t tile_pixels) {
  if (drawn == 0) return budget;
  // The whole frame's time is charged to its face pixels, which errs on the
  // side of short frames.
  const double estimate = double(drawn) * SKY_FRAME_TARGET_SECONDS / std::max(seconds, 1e-6);
  const uint64_t low = std::max(tile_pixels, std::min(budget, drawn) / 2);
  // Grows only when the budget was what limited the frame.
  const uint64_t high = drawn + tile_pixels > budget ? std::min(SKY_MAX_PIXEL_BUDGET, budget * 2) : budget;
  return std::clamp<uint64_t>(uint64_t(std::llround(std::min(estimate, double(SKY_MAX_PIXEL_BUDGET)))), low, std::max(low, high));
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
