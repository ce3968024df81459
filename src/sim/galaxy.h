#pragma once
// The density model of the galaxy (bar, bulge, spiral arms, disk and halo), in
// stars per cubic light-year at a galactic-frame position in light-years. The
// galaxy cube-map shader follows the same formulas and constants.

#include <vector>

#include "base/math/vec3.h"
#include "sim/star.h"

namespace kc {

// The spiral-arm term at (x, z), in [0, 1].
double arm_strength(double x, double z);

// Star density at (x, y, z); never below 1e-7.
double galaxy_sample(double x, double y, double z);

struct GalaxySample {
  double density;
  double arm;  // the arm term times the inner-disk ramp: how strongly young stars are favoured
};

// galaxy_sample together with the arm weighting of the same point, computed once.
GalaxySample galaxy_sample_with_arm(double x, double y, double z);

// The terms of the density that depend on x and z alone. A vertical column of
// points shares them, and galaxy_sample_in_column finishes each point with the
// same operations in the same order as galaxy_sample_with_arm: the result is
// the same to the last bit.
struct GalaxyColumn {
  double r, r2;           // distance from the axis, and its square
  double arm;             // the arm term times the inner-disk ramp
  double disk_weight;     // 1.7 arm inner + 0.2, the arms' share of the disk
  double radial_disk;     // exp(-r / 9000)
  double scale_height;    // of the disk, ly
  double outer;           // the outer ramp
  double bar_plane;       // the bar's ellipse in the plane, before its height term
};

GalaxyColumn galaxy_column(double x, double z);
GalaxySample galaxy_sample_in_column(const GalaxyColumn& column, double y);

// The light of the galaxy around camera, averaged over all directions: the
// density along each ray from near_radius outward (the stars nearer are
// drawn one by one), the spiral arms brighter, in the sky cube's units before
// its brightness factor. A coarse march that ignores dust.
double galaxy_sky_radiance(const Vec3& camera, double near_radius);

// The radius of the sphere around camera that holds about budget ordinary
// stars, clamped to [12, 320] ly.
double sampling_radius(const Vec3& camera, double budget);

// The population types that make luminous stars, weighted by how often they
// occur and how often they come out at 300 Lsun or more.
struct BrightStarMix {
  struct Entry {
    PopulationType type;
    double weight;
  };
  std::vector<Entry> entries;  // never empty
  double total_weight = 0;
};

BrightStarMix build_bright_star_mix();

}  // namespace kc
