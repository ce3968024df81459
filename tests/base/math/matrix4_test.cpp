/*
 * Checks 4x4 products and inverses, including a matrix that cannot be inverted.
 */
#include "base/math/matrix4.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(Matrix4, MultiplyRowsByColumns) {
  Mat4 a{{{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 3}, {0, 0, 0, 1}}};
  Mat4 b{{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
  // The top left entry is row 0 of a times column 0 of b: 1*0 + 2*1 = 2.
  Mat4 want{{{2, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 3}, {0, 0, 0, 1}}};
  EXPECT_EQ(multiply(a, b), want);
  EXPECT_EQ(multiply(MAT4_IDENTITY, a), a);
}

TEST(Matrix4, InverseNeedsPivotingAndSingularGivesIdentity) {
  // A zero on the diagonal forces a row swap.
  Mat4 m{{{0, 2, 0, 0}, {1, 0, 0, 5}, {0, 0, 4, 0}, {0, 0, 0, 1}}};
  Mat4 product = multiply(m, inverse(m));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product[r][c], r == c ? 1 : 0, 1e-12) << r << ", " << c;
  // Row 1 is twice row 0, so no inverse exists and the identity comes back instead.
  Mat4 singular{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  EXPECT_EQ(inverse(singular), MAT4_IDENTITY);
}

}  // namespace
}  // namespace kc
