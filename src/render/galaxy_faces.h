#pragma once
// The six faces of the galaxy cube map and the scheduling of their redraws,
// free of the GPU. The cube is expensive: a face is redrawn only when marked
// dirty, at most a budget of faces per frame.

#include "render/records.h"

#include <array>
#include <cstdint>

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

// Faces redrawn per frame: two, or all six when a jump asks for the whole sky.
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

// The FaceUniform of one face; `face_counter` is the counter after counting
// this face (only its value modulo 997 reaches the shader, as the seed).
FaceUniform face_uniform(int face, const Float4& galaxy_camera, float galaxy_brightness, float galaxy_steps,
                         bool distant_galaxies, bool real_deep_sky, uint32_t face_counter);

}  // namespace kc
