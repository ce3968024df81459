#pragma once
// Planetary systems drawn from a star's seed: planets with kinds from
// temperature, frost line and chance, their orbits, spins, rings and moons.
// Equal seeds give equal systems.

#include "base/math/vec3.h"
#include "sim/splitmix.h"
#include "sim/system.h"

namespace kc {

// A unit vector tilted from pole by up to max_tilt_deg (now and then far more).
Vec3 random_orbit_plane(SplitMix64& rng, const Vec3& pole, double max_tilt_deg);

PlanetarySystem generate_planetary_system(const StarRecord& star);

}  // namespace kc
