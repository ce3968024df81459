#pragma once
// The single-precision 3-vector, for arithmetic that must match a shader's
// 32-bit floats step for step.

#include <cmath>

namespace kc {

struct Float3 {
  float x = 0, y = 0, z = 0;

  constexpr Float3 operator+(const Float3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Float3 operator-(const Float3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Float3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Float3&) const = default;
};

constexpr float dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(const Float3& v) { return std::sqrt(dot(v, v)); }
inline Float3 floor3(const Float3& v) { return {std::floor(v.x), std::floor(v.y), std::floor(v.z)}; }

}  // namespace kc
