/*
 * Double-precision 4x4 product and inverse; each builds its result in a separate matrix, and
 * inverse reduces its own by-value copy of the argument.
 */
#include "base/math/matrix4.h"

#include <cmath>
#include <utility>

namespace kc {

Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

Mat4 inverse(Mat4 a) {
  Mat4 inv{};
  for (int i = 0; i < 4; ++i) inv[i][i] = 1;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    // The largest remaining entry is zero, so no row can serve as pivot.
    if (a[pivot][col] == 0) return MAT4_IDENTITY;
    std::swap(a[col], a[pivot]);
    std::swap(inv[col], inv[pivot]);
    // Kept apart because the loop below overwrites a[col][col] with 1 while later columns still
    // divide by the old pivot.
    double p = a[col][col];
    for (int c = 0; c < 4; ++c) {
      a[col][c] /= p;
      inv[col][c] /= p;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      double f = a[r][col];
      for (int c = 0; c < 4; ++c) {
        a[r][c] -= f * a[col][c];
        inv[r][c] -= f * inv[col][c];
      }
    }
  }
  return inv;
}

}  // namespace kc
