#pragma once
// The planet surface height: one function shared by the body shader and the
// camera's ground clearance. Everything here is 32-bit float arithmetic, step
// for step as the shader does it, so that both sides draw the same ground.

#include <array>
#include <cstdint>

#include "base/math/float3.h"

namespace kc {

// The terrain inputs of one body of a star system. When has_terrain is 0 the
// other values are not meaningful.
struct TerrainParams {
  uint32_t has_terrain = 0;  // 1 for a rocky kind (1..7) with relief above 0
  uint32_t kind = 0;         // BodyKind code
  float seed = 0;
  float sea_level = 0;
  float craters = 0;
};

// The octave count of the mountains for the CPU ground height.
inline constexpr int GROUND_OCTAVES = 11;

// The PCG3D hash (wrapping u32 arithmetic).
std::array<uint32_t, 3> pcg3d(std::array<uint32_t, 3> v);
// pcg3d of a lattice cell, each component scaled into [0, 1].
Float3 hash31i(int32_t x, int32_t y, int32_t z);
// Gradient noise in about [-1, 1]; exactly 0 at every lattice point.
float gradient_noise3(Float3 p);
float fbm(Float3 p, int octaves);
float ridged(Float3 p, int octaves);
// Bowls with raised rims, in about [-1, 0.3], at cells of edge 1 / scale.
float crater_field(Float3 p, float scale);
Float3 seed_offset(float seed);

// The normalised height at the unit direction p of the body's local frame,
// clamped to [-1.2, 1.2] and without the sea.
float terrain_raw(const TerrainParams& params, Float3 p, int octaves);
// terrain_raw, with oceans and lava lakes flat at sea level.
float terrain_height(const TerrainParams& params, Float3 p, int octaves);

}  // namespace kc
