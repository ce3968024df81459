#pragma once
// The double-precision 4x4 matrix as rows: m[row][column].

#include <array>

namespace kc {

using Mat4 = std::array<std::array<double, 4>, 4>;

inline constexpr Mat4 MAT4_IDENTITY{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// a * b.
Mat4 multiply(const Mat4& a, const Mat4& b);

// Gauss-Jordan elimination with partial pivoting; the identity for a singular
// matrix.
Mat4 inverse(Mat4 a);

}  // namespace kc
