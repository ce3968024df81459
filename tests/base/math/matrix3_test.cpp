/*
 * Checks that a default matrix is the identity and that the constructor takes rows, making column
 * 1 (2, 5, 8).
 */
#include "base/math/matrix3.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(Matrix3, IdentityByDefaultRowsTimesVectorAndColumns) {
  static_assert(Matrix3{} * Vec3{1, 2, 3} == Vec3{1, 2, 3});
  Matrix3 m{{Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{7, 8, 9}}};
  EXPECT_EQ((m * Vec3{1, 0, -1}), (Vec3{-2, -2, -2}));
  EXPECT_EQ(m.column(1), (Vec3{2, 5, 8}));
}

}  // namespace
}  // namespace kc
