/*
 * Checks rotations by their effect on vectors, since q and -q turn a vector alike though their
 * components differ. Also covers the identity fallback and interpolation.
 */
#include "base/math/quat.h"

#include <gtest/gtest.h>

#include <numbers>

namespace kc {
namespace {

// Pi / 2 radians, which turns a vector by 90 degrees.
constexpr double HALF_TURN = std::numbers::pi / 2;

void expect_near(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(Quat, AxisAngleRotatesAndComposes) {
  // Traced for the product below: z90 takes x to y, then x90 takes y to z.
  Quat z90 = quat_from_axis_angle({0, 0, 1}, HALF_TURN);
  Quat x90 = quat_from_axis_angle({1, 0, 0}, HALF_TURN);
  expect_near(quat_rotate(z90, {1, 0, 0}), {0, 1, 0});
  // b first, then a.
  expect_near(quat_rotate(x90 * z90, {1, 0, 0}), {0, 0, 1});
  expect_near(quat_rotate(conjugate(z90), {0, 1, 0}), {1, 0, 0});
}

TEST(Quat, NormalizeFallsBackToIdentity) {
  EXPECT_EQ(normalize(Quat{0, 0, 0, 0}), Quat{});
  // An infinite length cannot be scaled to 1, so it is treated like zero length.
  EXPECT_EQ(normalize(Quat{0, 0, 0, INFINITY}), Quat{});
  EXPECT_DOUBLE_EQ(length(normalize(Quat{1, 2, 3, 4})), 1);
}

TEST(Quat, SlerpEndsMiddleAndShorterArc) {
  Quat from{};
  Quat to = quat_from_axis_angle({0, 1, 0}, HALF_TURN);
  // The start is compared exactly, the later points only within 1e-12.
  EXPECT_EQ(slerp(from, to, 0), from);
  expect_near(quat_rotate(slerp(from, to, 1), {1, 0, 0}), quat_rotate(to, {1, 0, 0}));
  expect_near(quat_rotate(slerp(from, to, 0.5), {1, 0, 0}),
              quat_rotate(quat_from_axis_angle({0, 1, 0}, HALF_TURN / 2), {1, 0, 0}));
  // -to is the same rotation: the path still takes the short way.
  Quat neg{-to.x, -to.y, -to.z, -to.w};
  expect_near(quat_rotate(slerp(from, neg, 0.5), {1, 0, 0}), quat_rotate(slerp(from, to, 0.5), {1, 0, 0}));
}

}  // namespace
}  // namespace kc
