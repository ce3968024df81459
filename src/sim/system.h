#pragma once
// A star system: the star as body 0, then its planets and moons, each with its
// orbit, rotation model, physical values and appearance. build_star_system
// chooses the source from the star's identity: the Solar System table for the
// Sun, the exoplanet catalogue for a catalogue star with known planets, and a
// system drawn from the star's seed for every other star.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/math/matrix3.h"
#include "base/math/vec3.h"
#include "sim/body_appearance.h"
#include "sim/body_kind.h"
#include "sim/star.h"
#include "sim/terrain.h"
#include "sim/universe_pos.h"

namespace kc {

// A 3x3 rotation, row-major: rows[r] is row r.
// A Kepler orbit relative to the parent.
struct OrbitElements {
  double semi_major_axis = 0;     // metres
  double eccentricity = 0;
  double inclination = 0;         // radians, against the frame's reference plane
  double node = 0;                // longitude of the ascending node, radians
  double arg_periapsis = 0;       // radians
  double mean_anomaly_epoch = 0;  // radians at simulated time 0
  double period = 0;              // seconds
  // From the orbit's reference frame to the galactic frame; its columns are the
  // reference direction, the second in-plane axis and the reference pole.
  Matrix3 frame;
};

// The published rotation model of a body (J2000 equatorial pole).
struct PoleRotation {
  double pole_ra_deg = 0;
  double pole_dec_deg = 0;
  double w0_deg = 0;              // rotation angle of longitude zero at simulated time 0
  double w_rate_deg_per_day = 0;
};

struct SystemBody {
  std::optional<size_t> parent;   // always an earlier index; none for body 0
  std::optional<OrbitElements> orbit;
  BodyAppearance appearance;
  std::optional<PoleRotation> rotation;
  std::string name;
  std::string note;               // shown under the body in the information panel
  double radius = 0;              // metres
  double mass = 0;                // kilograms
  Vec3 spin_axis{0, 1, 0};        // unit, galactic frame
  double rotation_period = 0;     // seconds; 0 = no spin, negative = retrograde
  double rotation_phase = 0;      // radians at simulated time 0
  double temperature = 0;         // kelvin
  double luminosity = 0;          // watts
  bool tidally_locked = false;    // longitude zero faces the parent
  bool lunar_series = false;      // placed by the lunar theory, not the Kepler orbit
  BodyKind kind = BodyKind::Star;
};

struct StarSystem {
  std::string name;
  std::vector<SystemBody> bodies;  // body 0 is the star
  std::vector<Vec3> positions;     // metres relative to origin, one per body
  std::vector<TerrainParams> terrain;
  ObjectId star;
  UniversePos origin;              // the star's position
};

// The name and bodies of a system, before positions and terrain are added.
struct PlanetarySystem {
  std::string name;
  std::vector<SystemBody> bodies;
};

StarSystem build_star_system(const StarRecord& star);

// Body 0 of any system: the star itself, with its surface seed and spin axis.
SystemBody star_body(const StarRecord& star, std::string name, float seed, const Vec3& spin_axis);

// The ground of a body with the given look (the body's own look: its entry of
// StarSystem::terrain).
TerrainParams terrain_params(BodyKind kind, const BodyAppearance& a);
TerrainParams terrain_params(const SystemBody& body);

}  // namespace kc
