#pragma once
// The camera backed away from a body of the App's current system one wheel
// notch at a time (its height above the surface 1.25 times larger each), the
// view turned to the body, the clock held and the eye settled at each notch.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/frame_update.h"
#include "render/records.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc::test {

// Nothing selected or followed, the orbits off, and the clock held at a
// fixed time: 1999-12-21 15:30 UTC.
inline void hold_still(App& app, uint32_t width, uint32_t height) {
  app.settings.orbits = false;
  app.display.render_size[0] = width;
  app.display.render_size[1] = height;
  app.clock.time = 945790200.0 - J2000_UNIX_SECONDS;
  app.clock.paused = true;
  app.targets.selected.reset();
  app.targets.followed.reset();
  app.follow.follow_anchor.reset();
}

// Two long frames: the eye, where it adapts, settles in the first.
inline void settle(App& app, uint32_t width, uint32_t height) {
  for (int i = 0; i < 2; ++i) update_frame(app, {}, width, height, 10.0, 1.0f);
}

// The exposure follows the eye, or stays at 0.002.
inline void set_exposure(App& app, bool adapting) {
  app.settings.auto_exposure = adapting;
  if (!adapting) app.block.exposure = 0.002;
}

inline size_t body_index(const App& app, std::string_view name) {
  const StarSystem& sys = *app.current_system;
  for (size_t i = 0; i < sys.bodies.size(); ++i)
    if (sys.bodies[i].name == name) return i;
  ADD_FAILURE() << "no " << name;
  return 0;
}

// The camera at `at` (from the system's origin) looking at body `index`.
inline void look_from(App& app, const Vec3& at, size_t index, uint32_t width, uint32_t height) {
  const StarSystem& sys = *app.current_system;
  app.camera.position = universe_pos_add(sys.origin, at);
  app.camera.orientation = look_rotation(sys.positions[index] - at, {0, 0, 1}).rotation;
  app.camera.velocity = {};
  settle(app, width, height);
}

// The camera's way out from body `index`: the height above its surface at
// the first notch and the direction out.
struct WayOut {
  double height;
  Vec3 out;
};

inline WayOut way_out(const App& app, size_t index, uint32_t height_px) {
  const StarSystem& sys = *app.current_system;
  const double r = sys.bodies[index].radius;
  const double pixel = 2 * std::tan(app.camera.fov_y / 2) / height_px;
  if (sys.bodies[index].kind == BodyKind::BlackHole) {
    // From the lensing sphere's edge, toward the Sun.
    return {31 * r, normalize_or_zero(universe_pos_delta(universe_pos_from_ly(SUN_POSITION_LY), sys.origin))};
  }
  if (index == 0) {
    // From 6 radii, where a flight to a star ends, a little off Earth's line
    // so that Earth never hides the Sun.
    const Vec3 earth = normalize_or_zero(sys.positions[body_index(app, "Earth")] - sys.positions[0]);
    return {5 * r, normalize_or_zero(earth + normalize_or_zero(cross(earth, {0, 1, 0})) * 0.1)};
  }
  // From a disk 12 px in radius: a planet 30 degrees off its sunward side; a
  // moon from its planet's side, 15 degrees off the line to it toward the
  // Sun, as a flight from the planet ends.
  const Vec3 sun = normalize_or_zero(sys.positions[0] - sys.positions[index]);
  Vec3 out = normalize_or_zero(sun * std::cos(PI / 6) + normalize_or_zero(cross(sun, {0, 1, 0})) * std::sin(PI / 6));
  if (const auto parent = sys.bodies[index].parent; parent && *parent > 0) {
    const Vec3 to = normalize_or_zero(sys.positions[*parent] - sys.positions[index]);
    out = normalize_or_zero(to * std::cos(PI / 12) + normalize_or_zero(sun - to * dot(sun, to)) * std::sin(PI / 12));
  }
  return {r / std::sin(12 * pixel) - r, out};
}

// The camera at notch n of the way out from body `index`.
inline void back_to_notch(App& app, size_t index, const WayOut& way, int n, uint32_t width, uint32_t height) {
  const StarSystem& sys = *app.current_system;
  const double h = way.height * std::pow(1.25, n);
  look_from(app, sys.positions[index] + way.out * (sys.bodies[index].radius + h), index, width, height);
}

// The index of body's record in `records`, if it has one.
inline std::optional<size_t> record_of(const std::vector<BodyInstance>& records, const SystemBody& body) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].info.z == body.appearance.seed && records[i].info.y == float(code(body.kind))) return i;
  }
  return std::nullopt;
}

}  // namespace kc::test
