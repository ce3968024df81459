/*
 * Spreads the drawing of galaxy skies over frames by handing out face tiles within a work and a
 * face budget. take_sky_frame asks next_pass what to draw, cuts tiles from that pass while moving
 * its position on, and calls show once the sixth face is complete. Progress between calls lives in
 * the caller's SkySchedule, so a pass stopped by a budget resumes at its next tile. pass_work_left
 * walks the same tile grid as the drawing loop, and its result helps decide whether a coarse sky
 * stands in.
 */
#include "render/galaxy_faces.h"

#include <algorithm>
#include <cmath>

namespace kc {

namespace {

// As the shader counts them: the whole part of the step count.
uint64_t march_steps(const SkyView& view) { return uint64_t(std::max(view.steps, 1.0f)); }

uint32_t face_size(const SkyView& view) { return std::max<uint32_t>(view.size, 1); }

// The size must be at least 1, as face_size ensures; the result is then never 0 and can be divided
// by.
uint32_t clamped_tile_size(uint32_t tile_size, uint32_t size) { return std::clamp<uint32_t>(tile_size, 1, size); }

// Tile `index` of a face, counted in rows from the top.
FaceTile tile_at(const SkyPass& pass, uint32_t tile_size, uint32_t index) {
  const uint32_t size = face_size(pass.view);
  const uint32_t side = tiles_per_side(size, tile_size);
  // A face of 1000 pixels in tiles of 256 has 4 a side: tile 7 is column 3, row 1, at x 768, y
  // 256, and its width is cut to the 232 pixels left.
  const uint32_t tx = index % side, ty = index / side;
  return {.cube = pass.cube,
          .face = pass.face,
          .x = tx * tile_size,
          .y = ty * tile_size,
          .width = std::min(tile_size, size - tx * tile_size),
          .height = std::min(tile_size, size - ty * tile_size),
          .starts_face = index == 0,
          .ends_face = index + 1 == side * side,
          .view = pass.view};
}

// Frames a pass still needs at this budget and FACE_BUDGET faces a frame.
uint64_t frames_to_finish(const SkyPass& pass, const SkyLimits& limits) {
  const uint64_t budget = std::max<uint64_t>(limits.work_budget, 1);
  // Rounded up, since a partly filled last frame is still a frame.
  const uint64_t by_work = (pass_work_left(pass, limits.tile_size) + budget - 1) / budget;
  const uint64_t by_faces = (uint64_t(6 - pass.face) + FACE_BUDGET - 1) / FACE_BUDGET;
  return std::max(by_work, by_faces);
}

SkyPass& begin(SkyPass& pass, int cube, const SkyView& view) {
  // The fields not named here return to their defaults, so the pass starts at face 0, tile 0.
  pass = {.cube = cube, .view = view};
  return pass;
}

// The cube of a kind that is not shown.
int free_cube(const SkySchedule& s, bool coarse) {
  const int first = coarse ? FIRST_COARSE_CUBE : 0;
  return s.shown == first ? first + 1 : first;
}

// The pass to draw next, begun when due; none when nothing is to be drawn.
// `work_left` and `faces_left` are what this frame has room for.
SkyPass* next_pass(SkySchedule& s, const SkyView& wanted, const SkyLimits& limits, uint64_t work_left,
                   int faces_left) {
  // A coarse pass goes before a full one in progress, which keeps its position and resumes later
  // unless show drops it.
  if (s.coarse.active()) return &s.coarse;
  const std::optional<SkyView> coarse = coarse_view(wanted, limits.coarse_size);
  const bool shown_elsewhere = !s.shown_view || !same_scene(*s.shown_view, wanted);
  if (s.full.active()) {
    if (s.due && coarse && shown_elsewhere && !same_scene(s.full.view, wanted) &&
        frames_to_finish(s.full, limits) > STAND_IN_AFTER_FRAMES) {
      // The due flag stays set, so a full sky of the new scene can still follow the coarse one.
      return &begin(s.coarse, free_cube(s, true), *coarse);
    }
    return &s.full;
  }
  if (!s.due) return nullptr;
  // Compares size and steps too, so a coarse sky on show does not count as the wanted full one.
  if (s.shown_view == wanted) {
    s.due = false;  // nothing the faces depend on changed
    return nullptr;
  }
  if (s.jumped && coarse && shown_elsewhere) {
    // Never drawn: it only measures a whole sky, and its cube is set because an inactive pass
    // counts as no work.
    const SkyPass fresh{.cube = 0, .view = wanted};
    if (pass_work_left(fresh, limits.tile_size) > work_left || faces_left < 6) {
      return &begin(s.coarse, free_cube(s, true), *coarse);
    }
  }
  s.due = false;
  return &begin(s.full, free_cube(s, false), wanted);
}

void show(SkySchedule& s, SkyPass& pass, SkyFrame& frame) {
  s.shown = pass.cube;
  s.shown_view = pass.view;
  s.jumped = false;
  // A full sky of another scene would come later than the coarse one shown.
  if (&pass == &s.coarse && s.full.active() && !same_scene(s.full.view, pass.view)) s.full = {};
  // The pass is copied out before it is cleared, as it refers to the schedule's own full or coarse
  // slot.
  frame.finished.push_back(pass);
  pass = {};
}

}  // namespace

// A new SkyView field that changes what is seen, not just its quality, must be compared here too.
bool same_scene(const SkyView& a, const SkyView& b) {
  return a.camera == b.camera && a.brightness == b.brightness && a.distant_galaxies == b.distant_galaxies &&
         a.real_deep_sky == b.real_deep_sky;
}

std::optional<SkyView> coarse_view(const SkyView& full, uint32_t coarse_size) {
  if (coarse_size == 0) return std::nullopt;
  SkyView coarse = full;
  coarse.size = std::min(coarse_size, full.size);
  coarse.steps = std::min(COARSE_SKY_STEPS, full.steps);
  // Steps are compared as whole numbers, so 48.5 against 48 counts as no saving.
  if (coarse.size == full.size && march_steps(coarse) == march_steps(full)) return std::nullopt;
  return coarse;
}

// The shown cube and its view stay, so there is still a sky to sample until a new one is done.
void jump_sky(SkySchedule& s) {
  s.due = true;
  s.jumped = true;
  s.full = {};
  s.coarse = {};
}

uint32_t tiles_per_side(uint32_t face_size, uint32_t tile_size) {
  return std::max<uint32_t>(1, (face_size + tile_size - 1) / tile_size);
}

// The tile size must be the one the pass is drawn with, as next_tile counts in that grid. At face
// 4, tile 3, with size 1024, tiles of 256 and 128 steps, two faces less three tiles leave 1900544
// pixels, times 128.
uint64_t pass_work_left(const SkyPass& pass, uint32_t tile_size) {
  if (!pass.active()) return 0;
  const uint32_t size = face_size(pass.view);
  tile_size = clamped_tile_size(tile_size, size);
  uint64_t done = 0;
  for (uint32_t i = 0; i < pass.next_tile; ++i) {
    const FaceTile t = tile_at(pass, tile_size, i);
    done += uint64_t{t.width} * t.height;
  }
  return (uint64_t(6 - pass.face) * size * size - done) * march_steps(pass.view);
}

SkyFrame take_sky_frame(SkySchedule& s, const SkyView& wanted, const SkyLimits& limits) {
  SkyFrame frame;
  std::array<uint8_t, SKY_CUBES> touched{};  // faces drawn this frame, per cube
  int faces_touched = 0;
  // Stops at 0 instead of wrapping, because the first tile may cost more than the whole budget.
  auto room = [&] { return frame.work < limits.work_budget ? limits.work_budget - frame.work : 0; };
  for (;;) {
    if (!frame.tiles.empty() && (room() == 0 || faces_touched >= limits.face_budget)) break;
    SkyPass* pass = next_pass(s, wanted, limits, room(), limits.face_budget - faces_touched);
    if (pass == nullptr) break;
    const uint32_t tile_size = clamped_tile_size(limits.tile_size, face_size(pass->view));
    bool drew = false;
    while (pass->face < 6) {
      FaceTile t = tile_at(*pass, tile_size, pass->next_tile);
      const uint64_t work = uint64_t{t.width} * t.height * march_steps(pass->view);
      // Further tiles of a face already touched this frame use up work but no more of the face
      // budget.
      const bool new_face = (touched[pass->cube] & (1u << t.face)) == 0;
      // The first tile of a frame skips both limits, so a sky advances even when one tile exceeds
      // the budget.
      if (!frame.tiles.empty() && (work > room() || (new_face && faces_touched >= limits.face_budget))) break;
      if (new_face) {
        touched[pass->cube] = uint8_t(touched[pass->cube] | (1u << t.face));
        ++faces_touched;
      }
      frame.work += work;
      frame.tiles.push_back(t);
      drew = true;
      if (t.ends_face) {
        ++pass->face;
        pass->next_tile = 0;
      } else {
        ++pass->next_tile;
      }
    }
    if (drew) ++pass->frames;
    // Otherwise the pass is complete, and the loop goes on so that leftover budget can start the
    // next one.
    if (pass->face < 6) break;  // out of budget
    show(s, *pass, frame);
  }
  return frame;
}

uint64_t next_sky_work_budget(uint64_t budget, uint64_t drawn, double seconds, uint64_t tile_work) {
  // A frame that drew no sky says nothing about the drawing rate.
  if (drawn == 0) return budget;
  // The whole frame's time is charged to its faces, which errs on the side of
  // short frames.
  const double estimate = double(drawn) * SKY_FRAME_TARGET_SECONDS / std::max(seconds, 1e-6);
  const uint64_t low = std::max(tile_work, std::min(budget, drawn) / 2);
  // Grows only when the budget was what limited the frame.
  const uint64_t high = drawn + tile_work > budget ? std::min(SKY_MAX_WORK_BUDGET, budget * 2) : budget;
  // With budget 1000, 900 drawn in 0.1 s and tiles of 200, the estimate is 3600, low 450 and high
  // 2000, giving 2000. The upper bound is raised to low because clamp needs ordered bounds, and a
  // large tile can exceed the budget.
  return std::clamp<uint64_t>(uint64_t(std::llround(std::min(estimate, double(SKY_MAX_WORK_BUDGET)))), low,
                              std::max(low, high));
}

// The face must be 0 to 5. The two sky switches travel as 1 or 0 in the fourth components of right
// and up.
FaceUniform face_uniform(int face, const SkyView& view, uint32_t face_counter) {
  const CubeFace& f = CUBE_FACES[face];
  return {.right = {f.right[0], f.right[1], f.right[2], view.distant_galaxies ? 1.0f : 0.0f},
          .up = {f.up[0], f.up[1], f.up[2], view.real_deep_sky ? 1.0f : 0.0f},
          .fwd = {f.fwd[0], f.fwd[1], f.fwd[2], 0.0f},
          .cam = view.camera,
          .params = {view.brightness, 1.0f, view.steps, static_cast<float>(face_counter % 997)}};
}

}  // namespace kc
