#pragma once
// Where the bodies of a star system are and how they are turned at a simulated
// time: Kepler ellipses in their reference frames, a truncated lunar theory for
// the Moon, and the rotation of each body.

#include <array>
#include <span>
#include <vector>

#include "base/math/vec3.h"
#include "sim/system.h"

namespace kc {

// One row of the Moon's periodic terms: multipliers of D, M, M', F; longitude
// (1e-6 degree, sine terms) and distance (1e-3 km, cosine terms) coefficients.
struct LunarTerm {
  double d, m, m_prime, f;
  double longitude, distance;
};

extern const std::array<LunarTerm, 28> LUNAR_LONGITUDE_DISTANCE_TERMS;

// The orientation of a body, unit vectors in the galactic frame: longitude zero
// on the equator, the north rotation axis, and prime x pole.
struct BodyBasis {
  Vec3 prime;
  Vec3 pole;
  Vec3 third;
};

// The frame whose z axis is the pole and whose x axis is reference made
// perpendicular to it.
Matrix3 build_orbit_frame(const Vec3& pole, const Vec3& reference);

// E of Kepler's equation E - e sin E = M by Newton's method, at most 30 steps.
double eccentric_anomaly(double mean_anomaly, double eccentricity);
// The position relative to the parent in metres (galactic axes) at mean anomaly M.
Vec3 kepler_position(const OrbitElements& orbit, double mean_anomaly);
// The mean anomaly at time t, in [0, 2 pi].
double mean_anomaly_at(const OrbitElements& orbit, double t);
// The Moon's geocentric position in metres (galactic axes) from the lunar series.
Vec3 lunar_position(double t);

Vec3 body_relative_position(const SystemBody& body, double t);
// One position per body, metres relative to the system origin.
std::vector<Vec3> body_positions(std::span<const SystemBody> bodies, double t);
BodyBasis body_orientation(const SystemBody& body, double t);

}  // namespace kc
