#pragma once
// Stellar physics: the random draw of a star from its population type, the
// spectral-class text and the perceptual brightness of a point star.

#include <string>

#include "sim/splitmix.h"
#include "sim/star.h"

namespace kc {

struct StarParameters {
  double mass = 0;         // solar
  double radius = 0;       // solar
  double luminosity = 0;   // solar
  double temperature = 0;  // K
  StarClass star_class = StarClass::MainSequence;
};

// Draws a star of the given type from rng, which is left after the last draw
// used (one to four draws, fixed per type). Types above 10 draw as supergiants.
StarParameters draw_star_parameters(SplitMix64& rng, PopulationType kind);

// "G2V", "M0I", "DB", "Black hole", ...
std::string spectral_class(StarClass star_class, double temperature);

// The CPU form of the stars shader's brightness rule: 0 below the magnitude
// limit, growing with flux above it. luminosity in Lsun, distance in ly.
double point_brightness(double luminosity, double distance);

}  // namespace kc
