/*
 * Finds the body named Earth and places the camera near it, on the side facing the system's origin
 * and looking back at it.
 */
#include "sim/start_view.h"

#include "sim/orientation.h"

namespace kc {

StartView start_view(const StarSystem& system) {
  StartView view;
  for (size_t i = 0; i < system.bodies.size(); ++i) {
    if (system.bodies[i].name == "Earth") {
      view.earth = i;
      break;
    }
  }
  Vec3 e = view.earth < system.positions.size() ? system.positions[view.earth] : Vec3{};
  double radius = view.earth < system.bodies.size() ? system.bodies[view.earth].radius : 0.0;

  // From Earth toward the Sun, turned a little sideways and raised toward +y.
  Vec3 d = normalize_or_zero(-e);
  Vec3 side = normalize_or_zero(cross(d, {0, 1, 0})) * 0.55;
  // For a level d the sum is already about unit length, which puts the camera some 37 degrees off
  // the line to the Sun.
  Vec3 v = normalize_or_zero(d * 0.8 + side + Vec3{0, 0.25, 0});

  view.position = universe_pos_add(system.origin, e + v * (3.4 * radius));
  view.orientation = look_rotation(-v, {0, 1, 0}).rotation;
  return view;
}

}  // namespace kc
