/*
 * Turns a star record into a StarSystem, with helpers that derive a star's body and a body's
 * terrain values. build_star_system takes the name and bodies from one of three sources, then
 * sizes the per-body lists to match. A star without listed planets falls through to the generated
 * system.
 */
#include "sim/system.h"

#include <algorithm>
#include <cmath>

#include "data/exoplanet_catalogue.h"
#include "sim/exoplanets.h"
#include "sim/procedural_system.h"
#include "sim/solar_system.h"
#include "sim/units.h"

namespace kc {

// Scales solar units to SI. The period grows with the square root of the radius: 4 solar radii
// give 50.8 days, and the floor of 0.1 holds smaller stars at about 8 days.
SystemBody star_body(const StarRecord& star, std::string name, float seed, const Vec3& spin_axis) {
  bool black_hole = star.star_class == StarClass::BlackHole;
  SystemBody b;
  b.name = std::move(name);
  b.radius = star.radius * SOLAR_RADIUS_M;
  b.mass = star.mass * SOLAR_MASS_KG;
  b.temperature = star.temperature;
  b.luminosity = star.luminosity * SOLAR_LUMINOSITY_W;
  b.kind = black_hole ? BodyKind::BlackHole : BodyKind::Star;
  b.spin_axis = spin_axis;
  // 25.4 days at one solar radius, slower for larger stars.
  b.rotation_period = black_hole ? 0.0 : std::sqrt(std::max(star.radius, 0.1)) * 2194560.0;

  BodyAppearance& a = b.appearance;
  a.seed = seed;
  a.color0 = a.color1 = a.color2 = star.colour;
  if (black_hole) a.ring = RingParams{3 * b.radius, 14 * b.radius, 1.0f, star.colour};
  return b;
}

TerrainParams terrain_params(BodyKind kind, const BodyAppearance& a) {
  return {is_rocky(kind) && a.relief > 0 ? 1u : 0u, code(kind), a.seed, a.sea_level, a.craters};
}

TerrainParams terrain_params(const SystemBody& body) { return terrain_params(body.kind, body.appearance); }

namespace {

// The catalogue entry of a catalogue star with at least one listed planet.
std::shared_ptr<const ExoSystem> known_planets(const ObjectId& id) {
  if (id.tag != ObjectId::Catalogue) return nullptr;
  std::shared_ptr<const ExoplanetCatalogue> catalogue = exoplanet_catalogue();
  // Without a catalogue the star is treated like one with no listed planets.
  if (!catalogue) return nullptr;
  auto it = catalogue->find(id.index);
  if (it == catalogue->end() || it->second.planets.empty()) return nullptr;
  // Shares ownership with the catalogue, so the entry outlives a reload.
  return std::shared_ptr<const ExoSystem>(catalogue, &it->second);
}

}  // namespace

StarSystem build_star_system(const StarRecord& star) {
  PlanetarySystem drawn;
  if (star.id.tag == ObjectId::Named && star.id.row == 0) {
    drawn = solar_system(star);
  } else if (std::shared_ptr<const ExoSystem> entry = known_planets(star.id)) {
    drawn = exoplanet_system(star, *entry);
  } else {
    drawn = generate_planetary_system(star);
  }

  StarSystem system;
  system.name = std::move(drawn.name);
  system.bodies = std::move(drawn.bodies);
  // Sized after the bodies are moved in, so both share one index. The zeros are placeholders:
  // start_view needs real positions, as a zero one gives no direction to the Sun.
  system.positions.assign(system.bodies.size(), Vec3{});
  system.terrain.reserve(system.bodies.size());
  for (const SystemBody& body : system.bodies) system.terrain.push_back(terrain_params(body));
  system.star = star.id;
  system.origin = universe_pos_from_ly(star.position);
  return system;
}

}  // namespace kc
