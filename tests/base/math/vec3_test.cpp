/*
 * Checks double-precision vector arithmetic, partly at compile time, which also requires those
 * operators to be constexpr.
 */
#include "base/math/vec3.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(Vec3, ArithmeticDotAndCross) {
  constexpr Vec3 a{1, 2, 3}, b{4, -5, 6};
  static_assert(a + b == Vec3{5, -3, 9});
  static_assert(dot(a, b) == 12);
  static_assert(cross(Vec3{1, 0, 0}, Vec3{0, 1, 0}) == Vec3{0, 0, 1});
  // Worked out for x: 2*6 - 3*(-5) = 27.
  EXPECT_EQ(cross(a, b), (Vec3{27, 6, -13}));
  EXPECT_EQ(2.0 * a - b / 2.0, (Vec3{0, 6.5, 3}));
  EXPECT_DOUBLE_EQ(length(Vec3{3, 4, 12}), 13);
}

TEST(Vec3, NormalizeOrZeroKeepsZero) {
  // A zero vector has no direction, and dividing by its length would give NaN.
  EXPECT_EQ(normalize_or_zero(Vec3{}), Vec3{});
  EXPECT_EQ(normalize_or_zero(Vec3{0, -2, 0}), (Vec3{0, -1, 0}));
}

}  // namespace
}  // namespace kc
