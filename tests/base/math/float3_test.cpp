/*
 * Checks single-precision vector arithmetic, with floor3 rounding towards minus infinity, so that
 * -0.5 becomes -1.
 */
#include "base/math/float3.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(Float3, SingleArithmeticAndFloor) {
  Float3 a{1.5f, -0.5f, 2.0f};
  EXPECT_EQ((a + a * 2.0f - Float3{0.5f, 0, 0}), (Float3{4.0f, -1.5f, 6.0f}));
  EXPECT_EQ(floor3(a), (Float3{1, -1, 2}));
  EXPECT_FLOAT_EQ(dot(a, a), 6.5f);
  EXPECT_FLOAT_EQ(length(Float3{2, 3, 6}), 7.0f);
}

}  // namespace
}  // namespace kc
