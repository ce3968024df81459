#include "sim/galaxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/units.h"

namespace kc {
namespace {

TEST(GalaxyDensity, AtTheSunTheCentreAndFarOut) {
  EXPECT_NEAR(galaxy_sample(0, 65, 26000), 0.002056, 5e-7);
  EXPECT_NEAR(galaxy_sample(0, 0, 0), 1.42005, 5e-6);
  EXPECT_EQ(galaxy_sample(0, 0, 200000), 1e-7);
  EXPECT_EQ(galaxy_sample(0, 120000, 0), 1e-7);  // far above the centre, beyond the halo
  // So far out that squares overflow: still the floor, never NaN.
  EXPECT_EQ(galaxy_sample(1e300, -1e300, 1e300), 1e-7);
  EXPECT_EQ(galaxy_sample(std::numeric_limits<double>::infinity(), 0, 0), 1e-7);
}

TEST(GalaxyDensity, DiskThinsAwayFromThePlane) {
  EXPECT_GT(galaxy_sample(0, 0, 26000), galaxy_sample(0, 500, 26000));
  EXPECT_NEAR(galaxy_sample(0, 300, 26000), galaxy_sample(0, -300, 26000), 1e-15);
  EXPECT_GT(galaxy_sample(0, 0, 10000), galaxy_sample(0, 0, 30000));
}

TEST(GalaxyDensity, ArmTermAndItsWeighting) {
  double lo = 1, hi = 0;
  for (double angle = 0; angle < 2 * PI; angle += 0.01) {
    double a = arm_strength(20000 * std::cos(angle), 20000 * std::sin(angle));
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  EXPECT_GE(lo, 0);
  EXPECT_LT(lo, 0.05);  // between the arms
  EXPECT_LE(hi, 1);
  EXPECT_GT(hi, 0.95);  // on an arm
  // Inside 1500 ly the spiral stops winding: the term depends on the angle only.
  EXPECT_DOUBLE_EQ(arm_strength(100, 100), arm_strength(1000, 1000));

  GalaxySample sun = galaxy_sample_with_arm(0, 65, 26000);
  EXPECT_EQ(sun.density, galaxy_sample(0, 65, 26000));
  EXPECT_DOUBLE_EQ(sun.arm, arm_strength(0, 26000));  // the inner ramp is 1 at the Sun
  EXPECT_EQ(galaxy_sample_with_arm(0, 0, 2000).arm, 0);  // the ramp is 0 inside 3500 ly
}

TEST(GalaxyDensity, PinnedToTheLastBit) {
  // Star counts are drawn from these values: a change in the last bit can
  // move a star. The column form the streamer uses gives the same bits.
  struct Pinned {
    double x, y, z, density, arm;
  } pinned[] = {
      {0, 65, 26000, 0x1.0d8009dc5bad2p-9, 0x1.ae97635a1e368p-4},
      {0, 0, 0, 0x1.6b886594af4f1p+0, 0x0p+0},
      {3000, -120, 1500, 0x1.2c3b4e113430fp-1, 0x0p+0},
      {-8000, 400, -2000, 0x1.08c355f738a2cp-3, 0x1.e218b6511f5dbp-14},
      {20000, 3000, -15000, 0x1.f889cd968fad5p-12, 0x1.aafe875705e5ep-4},
      {0, -20000, 50000, 0x1.7782d9098b138p-20, 0x1.0d3819b93a22fp-8},
      {12.5, 2.5, -7.5, 0x1.69d30a53944ccp+0, 0x0p+0},
      {-30000, 10, 30000, 0x1.5bcf7e951fb5p-11, 0x1.44f0ccb386e1ap-2},
  };
  for (const Pinned& p : pinned) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
    const GalaxySample s = galaxy_sample_with_arm(p.x, p.y, p.z);
    EXPECT_EQ(s.density, p.density);
    EXPECT_EQ(s.arm, p.arm);
    const GalaxySample column = galaxy_sample_in_column(galaxy_column(p.x, p.z), p.y);
    EXPECT_EQ(column.density, p.density);
    EXPECT_EQ(column.arm, p.arm);
  }
}

// The same mean by a fine latitude-longitude grid and a fine logarithmic march.
double fine_sky(const Vec3& camera, double near_radius) {
  constexpr int LAT = 60, LON = 120, STEPS = 240;
  double sum = 0, weight = 0;
  for (int i = 0; i < LAT; ++i) {
    const double lat = -PI / 2 + PI * (i + 0.5) / LAT;
    for (int j = 0; j < LON; ++j) {
      const double lon = 2 * PI * (j + 0.5) / LON;
      const Vec3 dir{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
      double ray = 0;
      for (int k = 0; k < STEPS; ++k) {
        const double a = near_radius * std::pow(120000 / near_radius, double(k) / STEPS);
        const double b = near_radius * std::pow(120000 / near_radius, double(k + 1) / STEPS);
        const Vec3 p = camera + dir * (0.5 * (a + b));
        const GalaxySample s = galaxy_sample_with_arm(p.x, p.y, p.z);
        ray += s.density * (1 + 1.2 * s.arm) * (b - a);
      }
      sum += ray * std::cos(lat);
      weight += std::cos(lat);
    }
  }
  return sum / weight;
}

TEST(GalaxySky, BrightInsideTheBulgeFaintBeyondTheDisk) {
  const double sun = galaxy_sky_radiance(SUN_POSITION_LY, 185);
  const double centre = galaxy_sky_radiance({0, 0, 0}, 21);
  const double outside = galaxy_sky_radiance({0, 0, 200000}, 270);
  EXPECT_GT(centre, 20 * sun);
  EXPECT_LT(outside, 0.01 * sun);
  // The coarse march keeps close to a fine one, closest where the bright bulge
  // fills the sky and the exposure follows it.
  EXPECT_NEAR(sun, fine_sky(SUN_POSITION_LY, 185), 0.25 * sun);
  EXPECT_NEAR(centre, fine_sky({0, 0, 0}, 21), 0.05 * centre);
  // The light from nearer than the near radius is left out.
  EXPECT_LT(galaxy_sky_radiance({0, 0, 0}, 2000), 0.7 * centre);
}

TEST(SamplingRadius, HoldsTheBudgetWithinItsClamp) {
  EXPECT_NEAR(sampling_radius(SUN_POSITION_LY, 90000), 218.6, 0.05);
  EXPECT_NEAR(sampling_radius({0, 0, 0}, 90000), 24.7, 0.05);
  EXPECT_NEAR(sampling_radius({0, 0, 0}, 20000), 15.0, 0.05);
  EXPECT_NEAR(sampling_radius({0, 0, 0}, 400000), 40.7, 0.05);
  EXPECT_EQ(sampling_radius({0, 0, 200000}, 90000), 320);
  EXPECT_EQ(sampling_radius({0, 0, 0}, 1), 12);
}

TEST(BrightStarMix, CountsOfLuminousDraws) {
  BrightStarMix mix = build_bright_star_mix();
  ASSERT_EQ(mix.entries.size(), 4u);
  const PopulationType types[] = {PopulationType::O, PopulationType::B, PopulationType::Giant,
                                  PopulationType::Supergiant};
  const int counts[] = {4000, 1231, 293, 4000};
  const double weights[] = {0.00003, 0.000400075, 0.000476125, 0.00006};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(mix.entries[n].type, types[n]);
    EXPECT_EQ(mix.entries[n].weight, counts[n] * POPULATION_SHARES[static_cast<int>(types[n])] / 4000);
    EXPECT_DOUBLE_EQ(mix.entries[n].weight, weights[n]);
  }
  EXPECT_NEAR(mix.total_weight, 0.0009662, 1e-15);
}

}  // namespace
}  // namespace kc
