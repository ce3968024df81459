/*
 * Checks the terrain functions from the bottom up: exact hash words first, then the zeros and
 * range of the noise and crater fields, then whole heights with and without a sea, and last two
 * heights pinned to their exact bits. Sample points come from generators with fixed seeds, so a
 * failing direction comes back on the next run. The sea tests pair terrain_raw with terrain_height
 * for the same direction, which isolates what the sea adds.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "sim/splitmix.h"
#include "sim/terrain.h"

namespace kc {
namespace {

// Directions spread over the sphere, the same on every run.
std::vector<Float3> sample_directions(int count, uint64_t seed) {
  SplitMix64 rng{seed};
  std::vector<Float3> out;
  for (int i = 0; i < count; ++i) {
    // A uniform height z with a uniform angle phi covers the sphere evenly by area; two uniform
    // angles would crowd the poles. z is drawn before phi, and swapping the two would change every
    // sample.
    double z = 2 * rng.next_f64() - 1, phi = 6.283185307179586 * rng.next_f64();
    double r = std::sqrt(1 - z * z);
    // z goes into the y component, so y is the axis that phi turns around. The result has unit
    // length up to float rounding.
    out.push_back({static_cast<float>(r * std::cos(phi)), static_cast<float>(z), static_cast<float>(r * std::sin(phi))});
  }
  return out;
}

TerrainParams params(uint32_t kind, float seed, float sea_level, float craters) {
  return {1, kind, seed, sea_level, craters};
}

TEST(Terrain, Pcg3dIsThePublishedHash) {
  using V = std::array<uint32_t, 3>;
  EXPECT_EQ(pcg3d({0, 0, 0}), (V{0x9bafd7c6, 0xa8e88a6b, 0x3f15482c}));
  EXPECT_EQ(pcg3d({1, 2, 3}), (V{0xfa9f79a6, 0x48f2f44c, 0x596f5ab1}));
  // 0xffffffff and 0xfffffffb are the bits of -1 and -5, so this is the same cell as hash31i(-1,
  // 7, -5) below, and its first word is used again there.
  EXPECT_EQ(pcg3d({0xffffffff, 7, 0xfffffffb}), (V{0x58f64442, 0xd3e8f9e2, 0x1b9b77e1}));
  // Negative cells hash as their two's-complement bits.
  Float3 h = hash31i(-1, 7, -5);
  // The word is scaled to the unit range: 0x58f64442 is 1492534338, which gives about 0.3475.
  EXPECT_FLOAT_EQ(h.x, static_cast<float>(0x58f64442u) / 4294967295.0f);
}

TEST(Terrain, GradientNoiseVanishesAtLatticePoints) {
  for (Float3 p : {Float3{0, 0, 0}, Float3{1, 2, 3}, Float3{-4, 17, -9}, Float3{1000, -2000, 77}}) {
    EXPECT_EQ(gradient_noise3(p), 0.0f) << p.x << " " << p.y << " " << p.z;
  }
  // ... and only there.
  EXPECT_NE(gradient_noise3({0.5f, 0.25f, 0.75f}), 0.0f);
}

TEST(Terrain, GradientNoiseStaysNearUnitRange) {
  SplitMix64 rng{42};
  float lo = 0, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    Float3 p{static_cast<float>(rng.next_f64() * 200 - 100), static_cast<float>(rng.next_f64() * 200 - 100),
             static_cast<float>(rng.next_f64() * 200 - 100)};
    float n = gradient_noise3(p);
    lo = std::min(lo, n);
    hi = std::max(hi, n);
  }
  // The outer bounds cap the noise, while the inner ones fail if it shrinks towards zero. lo and
  // hi start at 0, so they can only widen.
  EXPECT_GT(lo, -1.3f);
  EXPECT_LT(hi, 1.3f);
  EXPECT_LT(lo, -0.5f);
  EXPECT_GT(hi, 0.5f);
}

TEST(Terrain, CraterFieldRange) {
  float lo = 0, hi = 0;
  for (Float3 p : sample_directions(4000, 3)) {
    float h = crater_field(p, 23.0f);
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 0.3f);
  EXPECT_LT(lo, -0.2f);  // bowls are there at all
}

TEST(Terrain, HeightsStayWithinClamp) {
  for (uint32_t kind = 1; kind <= 7; ++kind) {
    for (float craters : {0.0f, 1.0f}) {
      TerrainParams tp = params(kind, 13.7f * static_cast<float>(kind), 0.0f, craters);
      for (Float3 p : sample_directions(400, kind)) {
        float h = terrain_raw(tp, p, GROUND_OCTAVES);
        // ASSERT leaves the test at the first bad height instead of reporting up to 5600 of them.
        ASSERT_GE(h, -1.2f);
        ASSERT_LE(h, 1.2f);
      }
    }
  }
}

TEST(Terrain, SeaFloorsOnlyOnSeaKinds) {
  std::vector<Float3> dirs = sample_directions(1500, 9);
  for (uint32_t kind = 1; kind <= 7; ++kind) {
    TerrainParams tp = params(kind, 5.5f, 0.9f, 0.0f);
    bool sea_kind = kind == 3 || kind == 4 || kind == 6;
    bool below_sea = false;
    for (Float3 p : dirs) {
      float raw = terrain_raw(tp, p, GROUND_OCTAVES);
      float h = terrain_height(tp, p, GROUND_OCTAVES);
      // 0.64 is the sea floor for level 0.9, from (2 * 0.9 - 1) * 0.8.
      below_sea |= raw < 0.64f;
      if (sea_kind) {
        ASSERT_GE(h, (2.0f * 0.9f - 1.0f) * 0.8f) << kind;
      } else {
        ASSERT_EQ(h, raw) << kind;
      }
    }
    EXPECT_TRUE(below_sea) << "the samples must reach below the sea for the test to mean anything";
  }
  // Sea level 0 is no sea at all.
  TerrainParams dry = params(4, 5.5f, 0.0f, 0.0f);
  for (Float3 p : dirs) ASSERT_EQ(terrain_height(dry, p, GROUND_OCTAVES), terrain_raw(dry, p, GROUND_OCTAVES));
}

TEST(Terrain, LavaWorldsAreFlattened) {
  TerrainParams lava = params(6, 2.0f, 0.0f, 0.0f);
  TerrainParams desert = params(2, 2.0f, 0.0f, 0.0f);
  for (Float3 p : sample_directions(50, 4)) {
    EXPECT_FLOAT_EQ(terrain_raw(lava, p, 8), 0.6f * terrain_raw(desert, p, 8));
  }
}

TEST(Terrain, NoOctavesMeansNoMountains) {
  EXPECT_EQ(ridged({0.3f, 0.2f, 0.1f}, 0), 0.0f);
  EXPECT_TRUE(std::isfinite(terrain_raw(params(1, 1.0f, 0, 0.5f), {0, 1, 0}, 0)));
}

TEST(Terrain, SeedOffsetStaysInItsBox) {
  // The negative seed matters: a plain fmod would keep its minus sign and leave the box.
  for (float seed : {0.0f, 0.37f, 42.5f, 99.99f, -3.0f}) {
    Float3 so = seed_offset(seed);
    EXPECT_GE(so.x, 0.0f);
    EXPECT_LT(so.x, 97.0f);
    EXPECT_GE(so.y, 0.0f);
    EXPECT_LT(so.y, 89.0f);
    EXPECT_GE(so.z, 0.0f);
    EXPECT_LT(so.z, 83.0f);
  }
}

// The ground under the camera must not move between builds: the value is pinned
// bit for bit (a change of evaluation order or a fused multiply-add shows here).
TEST(Terrain, GroundHeightIsReproducible) {
  TerrainParams desert = params(2, 0.758f, 0.0f, 0.4f);
  TerrainParams moonlike = params(1, 2.95f, 0.0f, 1.0f);
  // This point has unit length: 0.2304 + 0.36 + 0.4096 = 1.
  Float3 p{0.48f, 0.6f, 0.64f};
  float a = terrain_height(desert, p, GROUND_OCTAVES), b = terrain_height(moonlike, p, GROUND_OCTAVES);
  EXPECT_EQ(std::bit_cast<uint32_t>(a), 0xbd1c1cf2u) << std::hexfloat << a;
  EXPECT_EQ(std::bit_cast<uint32_t>(b), 0x3de406d0u) << std::hexfloat << b;
}

}  // namespace
}  // namespace kc
