#include "app/location_text.h"

#include <limits>
#include <optional>

#include <fmt/format.h>

#include "app/app.h"
#include "sim/names.h"
#include "sim/units.h"
#include "ui/format.h"

namespace kc {
namespace {

// 1.1 times the galaxy's radius of 52000 ly.
constexpr double INTERGALACTIC_LY = 57200;
// Within this many radii of its surface the camera is "near" a body.
constexpr double NEAR_BODY_RADII = 20;

}  // namespace

std::string location_text(const App& app) {
  const bool imperial = app.settings.imperial;
  if (!app.current_system) {
    double d = length(universe_pos_to_ly(app.camera.position));
    if (d > INTERGALACTIC_LY) {
      return fmt::format("Intergalactic space - {} from the galactic core", fmt_distance_units(d * LIGHT_YEAR_M, imperial));
    }
    if (app.stream.nearest_star && app.stream.nearest_star->index < app.stream.local_stars->size()) {
      return fmt::format("Interstellar space - nearest star {} at {:.2f} ly",
                         star_display_name((*app.stream.local_stars)[app.stream.nearest_star->index]), app.stream.nearest_star->distance_ly);
    }
    return "Interstellar space";
  }
  const StarSystem& system = *app.current_system;
  Vec3 r = universe_pos_delta(app.camera.position, system.origin);
  // The nearest of the bodies the camera is near: a small moon close by does
  // not hide the planet whose 20 radii the camera is within.
  std::optional<size_t> nearest;
  double nearest_surface = std::numeric_limits<double>::infinity();
  size_t count = std::min(system.bodies.size(), system.positions.size());
  for (size_t i = 0; i < count; ++i) {
    double surface = length(system.positions[i] - r) - system.bodies[i].radius;
    if (surface < NEAR_BODY_RADII * system.bodies[i].radius && surface < nearest_surface) {
      nearest_surface = surface;
      nearest = i;
    }
  }
  if (nearest) {
    return fmt::format("{} system - near {} (altitude {})", system.name, system.bodies[*nearest].name,
                       fmt_distance_units(nearest_surface, imperial));
  }
  return fmt::format("{} system - {} from {}", system.name, fmt_distance_units(length(r), imperial), system.name);
}

}  // namespace kc
