#pragma once
// The six faces of the galaxy cube map and the schedule by which whole skies
// are drawn into the renderer's cubes, free of the GPU. The cube is expensive:
// a sky is drawn only when what it shows changed, a budget of faces and of
// march work per frame at most, and it is shown only once all six of its faces
// are done, so the sky never joins faces drawn for two camera positions. On a
// slow device a coarse sky, cheap enough for the first frames, stands in while
// the full one is drawn.

#include "render/records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kc {

struct CubeFace {
  std::array<float, 3> right;
  std::array<float, 3> up;
  std::array<float, 3> fwd;
};

// In layer order +X, -X, +Y, -Y, +Z, -Z; the galaxy shader looks along
// fwd + x right + y up for x, y in -1 to 1.
inline constexpr std::array<CubeFace, 6> CUBE_FACES = {{
    {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
}};

// Faces touched per frame: two, or all six when a jump asks for the whole sky;
// a slow device draws fewer (see the work budget below).
inline constexpr int FACE_BUDGET = 2;
inline constexpr int FACE_BUDGET_ALL = 6;

// A face is drawn in square tiles of at most SKY_TILE_SIZE pixels a side, so
// that a slow device (a software rasteriser takes seconds for a large face)
// can spread the sky over frames and the window keeps answering meanwhile. A
// tile is the face's own pass cut down by a scissor: the picture is the same
// however the face is split and over however many frames.
inline constexpr uint32_t SKY_TILE_SIZE = 256;

// The coarse sky: faces of at most this size, marched with at most this many
// steps (those of the lowest galaxy quality). At the default sky it is about
// a fortieth of the work of the full one.
inline constexpr uint32_t COARSE_SKY_SIZE = 256;
inline constexpr float COARSE_SKY_STEPS = 48.0f;

// The work budget counts face pixels times march steps, which is what a face
// costs. Enough for six faces of the largest sky at the highest quality.
inline constexpr uint64_t SKY_MAX_WORK_BUDGET = 6ull * 2048 * 2048 * 200;
// The first frame's budget: one tile of the coarse sky.
inline constexpr uint64_t SKY_FIRST_WORK_BUDGET =
    uint64_t{SKY_TILE_SIZE} * SKY_TILE_SIZE * uint64_t(COARSE_SKY_STEPS);
// The frame time the work budget aims at while a sky is being drawn: short
// enough that the window answers a close request at once.
inline constexpr double SKY_FRAME_TARGET_SECONDS = 0.4;
// A device that keeps up draws a sky in three frames of FACE_BUDGET faces.
// When the sky in progress needs more frames than this while the scene has
// already changed again, a coarse sky of the new scene stands in.
inline constexpr int STAND_IN_AFTER_FRAMES = 3;

// Everything the faces of one sky depend on.
struct SkyView {
  Float4 camera{0, 0, 0, 100};  // position (ly) and the radius where diffuse starlight starts
  float brightness = 1.0f;
  float steps = 128.0f;  // ray-march steps
  bool distant_galaxies = true;
  bool real_deep_sky = false;
  uint32_t size = 1024;  // face edge in texels
  constexpr bool operator==(const SkyView&) const = default;
};

// The same scene, whatever the resolution and the step count: a coarse sky
// and the full one it stands in for.
bool same_scene(const SkyView& a, const SkyView& b);

// The coarse sky standing in for `full`, with faces of at most `coarse_size`
// (0: no coarse sky); none when it would not be cheaper than `full` itself.
std::optional<SkyView> coarse_view(const SkyView& full, uint32_t coarse_size);

// The renderer's cubes: two of full size, so that a new sky is drawn into the
// one not shown and shown whole once done, and two coarse ones, for the same
// reason. Until a sky is done a blank coarse cube is shown.
inline constexpr int SKY_CUBES = 4;
inline constexpr int FIRST_COARSE_CUBE = 2;
inline constexpr bool is_coarse_cube(int cube) { return cube >= FIRST_COARSE_CUBE; }

// A sky being drawn into a cube, face by face in layer order and each face in
// tiles in rows from the top.
struct SkyPass {
  int cube = -1;  // -1: none in progress
  SkyView view;
  int face = 0;
  uint32_t next_tile = 0;  // of `face`
  uint32_t frames = 0;     // frames that drew some of it
  bool active() const { return cube >= 0; }
};

struct SkySchedule {
  bool due = true;     // the sky changed since the last full sky was begun
  bool jumped = true;  // a jump: the shown sky is of another place
  SkyPass full;
  SkyPass coarse;
  int shown = SKY_CUBES - 1;          // the cube the sky and the bodies sample
  std::optional<SkyView> shown_view;  // none while that is the blank cube
  bool settled() const { return !due && !full.active() && !coarse.active(); }
};

// A jump: the passes in progress and the shown sky belong to another place.
void jump_sky(SkySchedule& schedule);

struct FaceTile {
  int cube = 0;
  int face = 0;
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool starts_face = false;  // the face's uniform is written with this tile
  bool ends_face = false;
  SkyView view;  // of the pass
};

struct SkyLimits {
  int face_budget = FACE_BUDGET;
  uint32_t tile_size = SKY_TILE_SIZE;
  uint64_t work_budget = SKY_FIRST_WORK_BUDGET;
  uint32_t coarse_size = COARSE_SKY_SIZE;  // 0: no coarse sky
};

struct SkyFrame {
  std::vector<FaceTile> tiles;  // in drawing order
  uint64_t work = 0;            // pixels times steps of the tiles
  std::vector<SkyPass> finished;  // skies done this frame, each shown when done
};

// Tiles of one side of a face of `face_size` pixels cut into tiles of at most
// `tile_size`.
uint32_t tiles_per_side(uint32_t face_size, uint32_t tile_size);

// Face pixels times march steps still to draw in a pass.
uint64_t pass_work_left(const SkyPass& pass, uint32_t tile_size);

// The tiles to draw this frame, for the sky `wanted`. Passes go on where they
// stopped. When the sky is due, a full sky is begun into the full cube not
// shown, unless `wanted` is the sky shown already. A coarse sky of `wanted`
// stands in first when the shown sky is of another scene and either a jump
// asked for the sky and the full one cannot be done in this frame, or a full
// sky of another scene is in progress and would take more than
// STAND_IN_AFTER_FRAMES more frames (the scene changes faster than the device
// draws). A coarse sky, once shown, ends a full sky in progress of another
// scene. Tiles are added while their work fits `work_budget` and their faces
// `face_budget`, but at least one is drawn when any work is due. A pass is
// shown in the frame its last tile is drawn.
SkyFrame take_sky_frame(SkySchedule& schedule, const SkyView& wanted, const SkyLimits& limits);

// The next frame's work budget after a frame that drew `drawn` and took
// `seconds`: the work that would fill the target time at this frame's rate,
// but at most double the budget (and only when the budget was used up: no room
// for one more tile of `tile_work`), at least half of what was drawn, and
// never below one tile.
uint64_t next_sky_work_budget(uint64_t budget, uint64_t drawn, double seconds, uint64_t tile_work);

// The FaceUniform of one face of a sky; only the counter's value modulo 997
// reaches the shader, as the seed.
FaceUniform face_uniform(int face, const SkyView& view, uint32_t face_counter);

}  // namespace kc
