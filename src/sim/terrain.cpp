/*
 * Builds the ground height at a point of the unit sphere out of hashed lattice noise.
 * terrain_height calls terrain_raw, which layers fbm continents, ridged mountains scaled by those
 * continents and two sizes of crater, then raises low ground to the sea. The random numbers come
 * from pcg3d by way of hash_cell, so nothing is stored and equal inputs give equal ground.
 * Constants, operation order and loop order are all part of the result.
 */
#include "sim/terrain.h"

#include <cmath>

#include "base/numeric.h"

// The shader follows this file operation for operation: mix is WGSL's
// a * (1 - t) + b * t, smoothstep and clamp are WGSL's, and the crater loop
// runs x outermost, z innermost. The build turns off multiply-add contraction
// so that the CPU result does not depend on the target's FMA support.

namespace kc {

namespace {

float fract(float x) { return x - std::floor(x); }
// fmax and fmin return the operand that is a number, so a NaN x gives lo.
float clamp(float x, float lo, float hi) { return std::fmin(std::fmax(x, lo), hi); }
float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }
float smoothstep(float e0, float e1, float x) {
  float t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// A floored coordinate as a lattice index; saturates like the shader's conversion.
uint32_t lattice(float v) { return static_cast<uint32_t>(saturating_cast<int32_t>(v)); }

// hash31i on the u32 image of a cell, so that neighbour offsets wrap instead of overflowing.
Float3 hash_cell(uint32_t x, uint32_t y, uint32_t z) {
  std::array<uint32_t, 3> h = pcg3d({x, y, z});
  // As a float this rounds to 2^32, and so do the largest hashes, so a component can be exactly 1.
  constexpr float scale = 4294967295.0f;
  return {static_cast<float>(h[0]) / scale, static_cast<float>(h[1]) / scale, static_cast<float>(h[2]) / scale};
}

}  // namespace

std::array<uint32_t, 3> pcg3d(std::array<uint32_t, 3> v) {
  for (uint32_t& c : v) c = c * 1664525u + 1013904223u;
  // Each line reads components the previous line has just changed, so the order is part of the
  // hash.
  v[0] += v[1] * v[2];
  v[1] += v[2] * v[0];
  v[2] += v[0] * v[1];
  // Sums and products carry only upward; this brings the high bits down to the low ones.
  for (uint32_t& c : v) c ^= c >> 16;
  v[0] += v[1] * v[2];
  v[1] += v[2] * v[0];
  v[2] += v[0] * v[1];
  return v;
}

Float3 hash31i(int32_t x, int32_t y, int32_t z) {
  return hash_cell(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z));
}

float gradient_noise3(Float3 p) {
  Float3 cell = floor3(p);
  Float3 f = p - cell;
  // The slope is zero at 0 and 1, so neighbouring cells join without creases; fade(0.5) is 0.5.
  auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
  Float3 u{fade(f.x), fade(f.y), fade(f.z)};
  uint32_t ix = lattice(cell.x), iy = lattice(cell.y), iz = lattice(cell.z);

  auto corner = [&](uint32_t cx, uint32_t cy, uint32_t cz) {
    Float3 h = hash_cell(ix + cx, iy + cy, iz + cz);
    // Hash components become a gradient in [-1, 1] per axis, not normalised. The offset from a
    // corner is zero at that corner, hence zero noise there.
    Float3 g{h.x * 2.0f - 1.0f, h.y * 2.0f - 1.0f, h.z * 2.0f - 1.0f};
    return dot(g, f - Float3{static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)});
  };
  float x00 = mix(corner(0, 0, 0), corner(1, 0, 0), u.x);
  float x10 = mix(corner(0, 1, 0), corner(1, 1, 0), u.x);
  float x01 = mix(corner(0, 0, 1), corner(1, 0, 1), u.x);
  float x11 = mix(corner(0, 1, 1), corner(1, 1, 1), u.x);
  float y0 = mix(x00, x10, u.y);
  float y1 = mix(x01, x11, u.y);
  return mix(y0, y1, u.z) * 1.6f;
}

float fbm(Float3 p, int octaves) {
  float amplitude = 0.5f, sum = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * gradient_noise3(p);
    // The shift keeps the zeros at lattice points from lining up across octaves.
    p = p * 2.03f + Float3{17.1f, -3.7f, 9.2f};
    amplitude *= 0.5f;
  }
  return sum;
}

float ridged(Float3 p, int octaves) {
  float amplitude = 0.5f, sum = 0.0f, weight = 1.0f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    // Ridges form where the noise crosses zero, since 1 - |n| peaks there.
    float r = 1.0f - std::fabs(gradient_noise3(p));
    r = r * r;
    sum += amplitude * r * weight;
    norm += amplitude;
    // The next octave counts fully only near ridges: r = 0.5 gives weight 0.8, and r of 0.625 or
    // more gives 1. norm leaves the weight out, so smooth areas stay low.
    weight = clamp(1.6f * r, 0.0f, 1.0f);
    p = p * 2.11f + Float3{-7.3f, 4.1f, 2.9f};
    amplitude *= 0.5f;
  }
  // No octaves means no mountains, not 0 / 0.
  return norm > 0.0f ? sum / norm : 0.0f;
}

float crater_field(Float3 p, float scale) {
  Float3 q = p * scale;
  Float3 base = floor3(q);
  uint32_t bx = lattice(base.x), by = lattice(base.y), bz = lattice(base.z);
  float h = 0.0f;
  // The radius is at most 0.5 and a crater reaches 1.6 radii, so 0.8 of a cell; one neighbour on
  // each side is enough.
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      for (int z = -1; z <= 1; ++z) {
        uint32_t cx = bx + static_cast<uint32_t>(x), cy = by + static_cast<uint32_t>(y),
                 cz = bz + static_cast<uint32_t>(z);
        Float3 r = hash_cell(cx, cy, cz);
        if (r.x > 0.55f) continue;
        // Going through int32_t restores negative indices: 0xFFFFFFFF becomes cell -1.
        Float3 cell{static_cast<float>(static_cast<int32_t>(cx)), static_cast<float>(static_cast<int32_t>(cy)),
                    static_cast<float>(static_cast<int32_t>(cz))};
        float d = length(q - (cell + r));
        float rad = 0.18f + 0.32f * (r.y * r.y);
        float t = d / rad;
        if (t >= 1.6f) continue;
        float bowl = t * t - 1.0f;
        float rim = 0.35f * std::exp(-18.0f * ((t - 1.0f) * (t - 1.0f)));
        // The bowl is 0 at t = 1, so both branches meet at the rim height 0.35; the outer side
        // fades to 0 at t = 1.6.
        float shape = t < 1.0f ? 0.6f * bowl + rim : rim * (1.0f - smoothstep(1.0f, 1.6f, t));
        h += shape * rad;
      }
    }
  }
  return h;
}

Float3 seed_offset(float seed) {
  // fract keeps the offsets below about 97, 89 and 83 even for a large seed, which saves float
  // precision for p.
  return {fract(seed * 0.1731f) * 97.0f, fract(seed * 0.2713f) * 89.0f, fract(seed * 0.3917f) * 83.0f};
}

float terrain_raw(const TerrainParams& params, Float3 p, int octaves) {
  Float3 so = seed_offset(params.seed);
  // The continents use a fixed five octaves, so the octaves argument changes only the mountain
  // detail.
  float cont = fbm(p * 1.4f + so, 5);
  float h = 1.25f * cont;
  float mask = smoothstep(-0.15f, 0.35f, cont);
  float mountains = ridged(p * 4.0f + Float3{so.z, so.x, so.y}, octaves);
  // Subtracting 0.35 lets valleys cut below the continent. Mountains keep a quarter of their
  // strength where the mask is 0.
  h += (mountains - 0.35f) * 0.9f * mix(0.25f, 1.0f, mask);
  if (params.craters > 0.0f) {
    h += params.craters * (0.9f * crater_field(p + so * 0.01f, 6.0f) + 0.35f * crater_field(p + so * 0.02f, 23.0f));
  }
  if (params.kind == 6) h *= 0.6f;
  return clamp(h, -1.2f, 1.2f);
}

float terrain_height(const TerrainParams& params, Float3 p, int octaves) {
  float h = terrain_raw(params, p, octaves);
  bool has_sea = (params.kind == 3 || params.kind == 4 || params.kind == 6) && params.sea_level > 0.0f;
  // Sea level maps to height linearly: 0.5 gives 0 and 0.75 gives 0.4. A sea level of 0 means no
  // sea, not one at -0.8.
  if (has_sea) return std::fmax(h, (2.0f * params.sea_level - 1.0f) * 0.8f);
  return h;
}

}  // namespace kc
