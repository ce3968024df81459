/*
 * Checks the basic maths of the simulation: positions split into a whole sector and an offset in
 * metres, the ladder of time rates, the SplitMix64 generator and rotations built from a direction.
 * Bit-exact results are compared with EXPECT_EQ, rounded ones with a tolerance. The position tests
 * rely on each offset staying at or above 0 and below SECTOR_M, with any excess carried into the
 * sector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/orientation.h"
#include "sim/sim_clock.h"
#include "sim/splitmix.h"
#include "sim/units.h"
#include "sim/universe_pos.h"

namespace kc {
namespace {

UniversePos at(int64_t sx, double ox) {
  UniversePos p;
  p.sector[0] = sx;
  p.offset[0] = ox;
  return p;
}

TEST(UniversePos, DeltaAcrossSectorBoundaryIsExact) {
  EXPECT_EQ(universe_pos_delta(at(6, 0.5), at(5, 1e12 - 0.5)).x, 1.0);
  // A billion sectors out, one double in metres would step by 131072 m, so the 1 m gap survives
  // only if sectors and offsets are subtracted separately.
  EXPECT_EQ(universe_pos_delta(at(1'000'000'006, 0.5), at(1'000'000'005, 1e12 - 0.5)).x, 1.0);
}

TEST(UniversePos, FromLyKeepsOffsetsInRange) {
  UniversePos p = universe_pos_from_ly({-1.0 / LIGHT_YEAR_M, std::nan(""), 0});
  EXPECT_EQ(p.sector[0], -1);
  EXPECT_DOUBLE_EQ(p.offset[0], 999999999999.0);
  EXPECT_EQ(p.sector[1], 0);
  // A tiny negative input rounds onto the cell edge; it must land in the next cell.
  UniversePos q = universe_pos_from_ly({-1e-30, 0, 0});
  EXPECT_EQ(q.sector[0], 0);
  EXPECT_EQ(q.offset[0], 0.0);
  UniversePos far = universe_pos_from_ly({1e300, -1e300, 0});
  // No int64_t can hold this sector number, and casting such a double is undefined in C++, so the
  // conversion must stop at the ends of the range.
  EXPECT_EQ(far.sector[0], std::numeric_limits<int64_t>::max());
  EXPECT_EQ(far.sector[1], std::numeric_limits<int64_t>::min());
}

TEST(UniversePos, AddNormalises) {
  UniversePos p = at(3, 250.0);
  UniversePos a = universe_pos_add(p, {-250.0, 0, 0});
  EXPECT_EQ(a.sector[0], 3);
  EXPECT_EQ(a.offset[0], 0.0);
  // 250 - 250.001 leaves -0.001 m, so a sector is borrowed: 3 becomes 2 and the offset about 1e12
  // - 0.001.
  UniversePos b = universe_pos_add(p, {-250.001, 0, 0});
  EXPECT_EQ(b.sector[0], 2);
  EXPECT_LT(b.offset[0], SECTOR_M);
  EXPECT_GT(b.offset[0], SECTOR_M - 0.01);
  Vec3 ly = universe_pos_to_ly(universe_pos_from_ly(SUN_POSITION_LY));
  EXPECT_NEAR(ly.z, 26000.0, 1e-9);
}

TEST(TimeLadder, EndsAndOffRungRates) {
  EXPECT_EQ(ladder_faster(1e7), 1e7);
  EXPECT_EQ(ladder_slower(-1e6), -1e6);
  EXPECT_EQ(ladder_faster(3.0), 10.0);
  // A rate of 3 steps as if it stood on rung 1: up to 10, down to -1, with no rung between -1 and
  // 1.
  EXPECT_EQ(ladder_slower(3.0), -1.0);
  EXPECT_EQ(ladder_faster(-1.0), 1.0);
  SimClock c;
  c.paused = true;
  c.advance(5);
  EXPECT_EQ(c.time, 0.0);
}

TEST(SplitMix, PublishedFirstOutputAndMix) {
  SplitMix64 g{0};
  EXPECT_EQ(g.next_u64(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(mix64(0), 0xE220A8397B1DCDAFull);
  SplitMix64 h{0};
  EXPECT_EQ(h.next_f64(), static_cast<double>(0xE220A8397B1DCDAFull >> 11) * 0x1.0p-53);
}

void expect_unit(const Quat& q) {
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
}

TEST(LookRotation, PointsMinusZAlongDirection) {
  for (Vec3 d : {Vec3{0, 0, -1}, Vec3{1, 0, 0}, Vec3{0.3, -0.2, 0.9}, Vec3{-1, -1, 0.01}, Vec3{0, 0, 1}}) {
    LookRotation lr = look_rotation(d, {0, 1, 0});
    expect_unit(lr.rotation);
    Vec3 f = quat_forward(lr.rotation);
    Vec3 n = normalize_or_zero(d);
    EXPECT_NEAR(f.x, n.x, 1e-12);
    EXPECT_NEAR(f.y, n.y, 1e-12);
    EXPECT_NEAR(f.z, n.z, 1e-12);
    EXPECT_GE(quat_up(lr.rotation).y, -1e-12);  // up stays on the +y side
    EXPECT_TRUE(lr.has_right);
  }
}

TEST(LookRotation, DegenerateInputs) {
  LookRotation parallel = look_rotation({0, 1, 0}, {0, 1, 0});
  expect_unit(parallel.rotation);
  EXPECT_TRUE(parallel.has_right);
  EXPECT_NEAR(quat_forward(parallel.rotation).y, 1.0, 1e-12);
  // A zero direction has no forward axis, yet the rotation must still be a unit quaternion;
  // has_right tells the caller that no right axis was found.
  LookRotation zero = look_rotation({0, 0, 0}, {0, 1, 0});
  expect_unit(zero.rotation);
  EXPECT_FALSE(zero.has_right);
}

TEST(SimNow, IsSecondsSinceJ2000) {
  double now = sim_now();
  EXPECT_GT(now, 8e8);  // after 2025
}

}  // namespace
}  // namespace kc
