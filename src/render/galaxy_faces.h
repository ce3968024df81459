#pragma once
// The six faces of the galaxy cube map and the scheduling of their redraws,
// free of the GPU. The cube is expensive: a face is redrawn only when marked
// dirty, at most a budget of faces per frame.

#include "render/records.h"

#include <array>
#include <cstdint>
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

inline constexpr uint8_t ALL_FACES = 0x3F;

// Faces redrawn per frame: two, or all six when a jump asks for the whole sky;
// a slow device draws fewer (see the pixel budget below).
inline constexpr int FACE_BUDGET = 2;
inline constexpr int FACE_BUDGET_ALL = 6;

struct DueFaces {
  std::array<int, 6> faces{};
  int count = 0;
};

// Takes up to `budget` dirty faces and clears their bits. The search starts at
// `next_face`, the face after the last one drawn, and `next_face` moves past
// the faces taken: when the sky is marked dirty again every frame while
// flying, every face is still redrawn in turn instead of only the first two.
DueFaces take_dirty_faces(uint8_t& dirty, int& next_face, int budget);

// A face is drawn in square tiles of at most SKY_TILE_SIZE pixels a side, so
// that a slow device (a software rasteriser takes seconds for a large face)
// can spread the sky over frames and the window keeps answering meanwhile. A
// tile is the face's own pass cut down by a scissor: the picture is the same
// however the face is split and over however many frames.
inline constexpr uint32_t SKY_TILE_SIZE = 256;
// Enough for six faces of the largest sky.
inline constexpr uint64_t SKY_MAX_PIXEL_BUDGET = 6ull * 2048 * 2048;
// The frame time the pixel budget aims at while the sky is being drawn: short
// enough that the window answers a close request at once.
inline constexpr double SKY_FRAME_TARGET_SECONDS = 0.4;

// The face being drawn tile by tile; none when `face` is -1.
struct SkyProgress {
  int face = -1;
  uint32_t next_tile = 0;
};

struct FaceTile {
  int face = 0;
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool starts_face = false;  // the face's uniform is written with this tile
  bool ends_face = false;
};

// Tiles of one side of a face of `face_size` pixels cut into tiles of at most
// `tile_size`.
uint32_t tiles_per_side(uint32_t face_size, uint32_t tile_size);

// The tiles to draw this frame. The face in progress goes on first, then
// dirty faces are taken as by take_dirty_faces; at most `face_budget` faces
// are touched and each is begun at most once. Tiles are added, in rows from
// the top, while their pixels fit in `pixel_budget`, but at least one is drawn
// when any work is due. A face's dirty bit is cleared when it is begun, so a
// face marked dirty again while in progress is finished and then drawn again.
std::vector<FaceTile> take_sky_tiles(uint8_t& dirty, int& next_face, SkyProgress& progress, int face_budget,
                                     uint32_t face_size, uint32_t tile_size, uint64_t pixel_budget);

// The next frame's pixel budget after a frame that drew `drawn` pixels of
// faces and took `seconds`: the pixels that would fill the target time at
// this frame's rate, but at most double the budget (and only when the budget
// was used up: no room for one more tile of `tile_pixels`), at least half of
// what was drawn, and never below one tile.
uint64_t next_sky_pixel_budget(uint64_t budget, uint64_t drawn, double seconds, uint64_t tile_pixels);

// The FaceUniform of one face; `face_counter` is the counter after counting
// this face (only its value modulo 997 reaches the shader, as the seed).
FaceUniform face_uniform(int face, const Float4& galaxy_camera, float galaxy_brightness, float galaxy_steps,
                         bool distant_galaxies, bool real_deep_sky, uint32_t face_counter);

}  // namespace kc
