#pragma once
// The double-precision 3x3 matrix, stored as rows.

#include <array>

#include "base/math/vec3.h"

namespace kc {

struct Matrix3 {
  std::array<Vec3, 3> rows{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};

  constexpr Vec3 operator*(const Vec3& v) const { return {dot(rows[0], v), dot(rows[1], v), dot(rows[2], v)}; }
  constexpr Vec3 column(int c) const { return {rows[0][c], rows[1][c], rows[2][c]}; }
};

}  // namespace kc
