/*
 * Moves the camera once per frame by passing it through a fixed chain of steps that read and write
 * the same position, orientation and velocity in App. Steps tied to a target look its place up
 * afresh, so a moving planet is met where it is now, and they do nothing or let go of it when it
 * has no place. Manual motion comes first, then a running autopilot flight overrides it, and the
 * ground and the outer bound have the last word on where the camera ends. Positions are subtracted
 * into vectors in metres before any arithmetic is done on them.
 */
#include "app/camera_control.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.h"
#include "app/target_position.h"
#include "base/log.h"
#include "render/map_slot_state.h"
#include "sim/orbits.h"
#include "sim/orientation.h"
#include "sim/terrain.h"
#include "sim/units.h"

namespace kc {
namespace {

// Turns a camera-frame quaternion q by angle about its own axis (q * R).
Quat turn_local(const Quat& q, const Vec3& axis, double angle) { return q * quat_from_axis_angle(axis, angle); }

// Moves the camera by what the target itself moved since the last frame, so the offset between
// them, and any flying or orbiting done meanwhile, is kept. Without an anchor the first frame only
// records one. The anchor is dropped together with a lost target, since a stale one would make the
// camera jump when following starts again.
void follow(App& app) {
  if (!app.targets.followed) return;
  std::optional<TargetPlace> place = target_position(app, *app.targets.followed);
  if (!place) {
    app.targets.followed.reset();
    app.follow.follow_anchor.reset();
    return;
  }
  if (app.follow.follow_anchor) {
    app.camera.position =
        universe_pos_add(app.camera.position, universe_pos_delta(place->position, *app.follow.follow_anchor));
  }
  app.follow.follow_anchor = place->position;
}

void look_and_roll(CameraState& camera, AutopilotState& autopilot, const InputSnapshot& in, double k, double s,
                   double roll_speed, double dt) {
  // Drag is a distance in pixels and needs no dt; roll is a held rate and does.
  double dx = in.look_drag[0], dy = in.look_drag[1];
  if (dx == 0 && dy == 0 && in.roll == 0) return;
  Quat q = camera.orientation;
  q = turn_local(q, {0, 1, 0}, -dx * k);
  q = turn_local(q, {1, 0, 0}, -dy * k * s);
  q = turn_local(q, {0, 0, 1}, -1.4 * roll_speed * in.roll * dt);
  camera.orientation = normalize(q);
  // The autopilot runs later in the frame and blends from start_orientation, so a drag during a
  // flight must move that start or it would be overwritten at once.
  if (autopilot.target && std::abs(dx) + std::abs(dy) > 0) autopilot.start_orientation = camera.orientation;
}

// Turns the camera's offset from the pivot and its orientation by one and the same world-space
// rotation, so the distance stays the same and the pivot keeps its place in the view. A flight
// sets the position itself, so the drag is ignored then.
void orbit_drag(App& app, const InputSnapshot& in, double k, double s) {
  double dx = in.orbit_drag[0], dy = in.orbit_drag[1];
  if ((dx == 0 && dy == 0) || app.targets.autopilot.target) return;
  const std::optional<SelectionTarget>& pivot_target =
      app.targets.selected ? app.targets.selected : app.targets.followed;
  if (!pivot_target) return;
  std::optional<TargetPlace> pivot = target_position(app, *pivot_target);
  if (!pivot) return;
  Vec3 up = normalize_or_zero(quat_up(app.camera.orientation));
  Vec3 right = normalize_or_zero(quat_right(app.camera.orientation));
  Quat yaw = length_squared(up) > 0 ? quat_from_axis_angle(up, -dx * k) : Quat{};
  Quat pitch = length_squared(right) > 0 ? quat_from_axis_angle(right, -dy * k * s) : Quat{};
  Quat r = yaw * pitch;
  Vec3 offset = universe_pos_delta(app.camera.position, pivot->position);
  app.camera.position = universe_pos_add(pivot->position, quat_rotate(r, offset));
  // A world-space rotation multiplies from the left, unlike turn_local, which multiplies from the
  // right.
  app.camera.orientation = normalize(r * app.camera.orientation);
}

// In free flight or under the autopilot a step changes the cruise factor by 1.3. While following
// it scales the height above the surface by 0.8 instead: one step in from 1000 m leaves 800 m.
void wheel(App& app, const InputSnapshot& in) {
  if (in.wheel == 0) return;
  if (!app.targets.followed || app.targets.autopilot.target) {
    app.camera.cruise_factor = std::clamp(app.camera.cruise_factor * std::pow(1.3, in.wheel), 0.0001, 10000.0);
    return;
  }
  std::optional<TargetPlace> place = target_position(app, *app.targets.followed);
  if (!place) return;
  Vec3 offset = universe_pos_delta(app.camera.position, place->position);
  double d = length(offset);
  // At or below the surface there would be no height to scale, and scrolling out would have no
  // effect; 1 m gives it something to grow from.
  double h = std::max(d - place->radius, 1.0);
  double wanted = place->radius + std::pow(0.8, in.wheel) * h;
  // Exactly at the centre there is no outward direction, so the camera backs away against its
  // view.
  Vec3 dir = d > 0 ? offset / d : quat_forward(app.camera.orientation) * -1.0;
  app.camera.position = universe_pos_add(place->position, dir * wanted);
}

void fly(App& app, const InputSnapshot& in, double dt) {
  double v_max = speed_scale(app) * app.camera.cruise_factor;
  if (in.boost) v_max *= 8;
  if (in.slow) v_max *= 0.1;
  Vec3 wanted = quat_rotate(app.camera.orientation, {in.strafe, in.vertical, -in.forward}) * v_max;
  // The exponential gives the same approach to the wanted velocity at any frame rate. Inertia 0
  // means a rate of 24 per second, inertia 1 a rate of 2: at 1/60 s that closes about 33% or 3% of
  // the gap.
  double f = 1 - std::exp(-dt * ((1 - app.settings.camera_inertia) * 22 + 2));
  app.camera.velocity = app.camera.velocity + (wanted - app.camera.velocity) * f;
  app.camera.position = universe_pos_add(app.camera.position, app.camera.velocity * dt);
  app.camera.speed = length(app.camera.velocity);
}

void autopilot(App& app, double dt) {
  AutopilotState& ap = app.targets.autopilot;
  if (!ap.target) return;
  ap.elapsed += dt;
  std::optional<TargetPlace> place = target_position(app, *ap.target);
  if (!place) {
    ap.target.reset();
    return;
  }
  double t = std::clamp(ap.elapsed / ap.duration, 0.0, 1.0);
  double e = smootherstep(t);
  // Distance is blended by its logarithm, so equal progress covers equal ratios: halfway from 1e12
  // m to 1e6 m is 1e9 m. Both distances must be above zero.
  double d0 = std::log(ap.start_distance), d1 = std::log(ap.standoff);
  double d = std::exp(d0 + (d1 - d0) * e);
  // direction points from the camera's start toward the target: the camera
  // stays on the start side and faces along it.
  app.camera.position = universe_pos_add(place->position, ap.direction * -d);
  // The turn ends well before the flight: after 30% of it, but not in under 0.8 s. A 10 s flight
  // turns for 3 s, a 2 s flight for 0.8 s.
  double tr = std::clamp(ap.elapsed / std::max(0.3 * ap.duration, 0.8), 0.0, 1.0);
  Quat goal = look_rotation(ap.direction, quat_up(ap.start_orientation)).rotation;
  app.camera.orientation = slerp(ap.start_orientation, goal, smootherstep(tr));
  app.camera.velocity = {};
  if (ap.elapsed >= ap.duration) {
    // Copied first, because the reset destroys the target that the lines below still need.
    SelectionTarget arrived = *ap.target;
    ap.target.reset();
    KC_DEBUG(target::APP, "autopilot: arrived at {}, {:.0f} m from its centre", target_name(app, arrived), d);
    if (arrived.kind == SelectionTarget::Body && app.current_system && app.current_system->star == arrived.star) {
      app.targets.followed = arrived;
      // Anchored at the place used in this frame, so the next follow step adds just the body's
      // movement from here.
      app.follow.follow_anchor = place->position;
    }
  }
}

// The least distance from the body's centre the camera may have in the unit direction n. Bodies
// without terrain get a margin by kind; otherwise n is turned into the body's rotating frame at
// time t and the height is sampled there, plus 2 m.
double clearance_radius(const SystemBody& body, double relief, const TerrainParams& terrain, const Vec3& n,
                        double t) {
  double r = body.radius;
  if (terrain.has_terrain == 0) {
    switch (body.kind) {
      case BodyKind::GasGiant:
      case BodyKind::IceGiant: return r + 5000;
      case BodyKind::Star: return r * 1.02;
      case BodyKind::BlackHole: return r * 1.05;
      default: return r + 2;
    }
  }
  BodyBasis basis = body_orientation(body, t);
  Float3 local{static_cast<float>(dot(n, basis.prime)), static_cast<float>(dot(n, basis.pole)),
               static_cast<float>(dot(n, basis.third))};
  double h = terrain_height(terrain, local, GROUND_OCTAVES);
  return r + h * relief + 2;
}

void ground_clamp(App& app) {
  if (!app.current_system) return;
  const StarSystem& sys = *app.current_system;
  Vec3 camera = universe_pos_delta(app.camera.position, sys.origin);
  // Pushes from all bodies are summed against the same camera position and applied once, so the
  // order of bodies doesn't matter.
  Vec3 push;
  size_t count = std::min({sys.bodies.size(), sys.positions.size(), sys.terrain.size()});
  for (size_t i = 0; i < count; ++i) {
    const SystemBody& body = sys.bodies[i];
    Vec3 c = camera - sys.positions[i];
    double d = length(c);
    // Skips distant bodies before the costly terrain sampling. With no relief, a radius of 6000 km
    // is looked at from 7210 km inward.
    if (d > 2 * body.appearance.relief + 1.2 * body.radius + 10000) continue;
    Vec3 n = c / std::max(d, 1e-9);
    // The ground as it is drawn: with the real map's look once its maps are loaded.
    const std::optional<uint32_t> slot = body.appearance.map_slot;
    const Renderer* renderer = app.display.renderer.get();
    double clearance;
    if (slot && renderer && map_slot_loaded(*renderer, *slot)) {
      const BodyAppearance look = with_real_map(body.appearance);
      clearance = clearance_radius(body, look.relief, terrain_params(body.kind, look), n, app.clock.time);
    } else {
      clearance = clearance_radius(body, body.appearance.relief, sys.terrain[i], n, app.clock.time);
    }
    if (d < clearance) push += n * (clearance - d);
  }
  double p = length(push);
  if (!(p > 0)) return;
  app.camera.position = universe_pos_add(app.camera.position, push);
  Vec3 n = push / p;
  double into = dot(app.camera.velocity, n);
  // Removes just the part of the velocity that points into the ground, so the camera can slide
  // along it.
  if (into < 0) app.camera.velocity -= n * into;
}

// Whatever moved the camera past the bound, it goes back onto it and stops
// moving outward; it can still move along the bound and back in. True when it
// was held.
bool hold_within_bound(CameraState& camera) {
  const Vec3 ly = universe_pos_to_ly(camera.position);
  const double d = length(ly);
  if (!(d > CAMERA_BOUND_LY)) return false;
  const Vec3 n = ly / d;
  camera.position = universe_pos_from_ly(n * CAMERA_BOUND_LY);
  const double outward = dot(camera.velocity, n);
  if (outward > 0) camera.velocity -= n * outward;
  return true;
}

}  // namespace

double look_factor(double fov_y, double mouse_sensitivity) { return fov_y / (PI / 3) * 0.0022 * mouse_sensitivity; }

// Slope and curvature are zero at both ends, so a flight starts and stops without a jerk. The
// caller must clamp t to 0..1.
double smootherstep(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double speed_scale(const App& app) {
  double m = std::numeric_limits<double>::infinity();
  if (app.current_system) {
    const StarSystem& sys = *app.current_system;
    Vec3 camera = universe_pos_delta(app.camera.position, sys.origin);
    size_t count = std::min(sys.bodies.size(), sys.positions.size());
    for (size_t i = 0; i < count; ++i) {
      // The floor of 1 m keeps the speed above zero at a surface, so the camera can leave it
      // again.
      m = std::min(m, std::max(length(camera - sys.positions[i]) - sys.bodies[i].radius, 1.0));
    }
  }
  if (app.stream.nearest_star && app.stream.nearest_star->index < app.stream.local_stars->size()) {
    const StarRecord star = (*app.stream.local_stars)[app.stream.nearest_star->index];
    double d = length(universe_pos_delta(universe_pos_from_ly(star.position), app.camera.position));
    m = std::min(m, std::max(d - star.radius * SOLAR_RADIUS_M, 1.0));
  }
  if (std::isinf(m)) {
    double from_centre = length(universe_pos_to_ly(app.camera.position));
    // Nothing is near: 5% of the distance to the centre, at least 10 light-years. At 26,000
    // light-years that is 1300.
    m = std::max(0.05 * from_centre, 10.0) * LIGHT_YEAR_M;
  }
  return m;
}

void update_camera(App& app, const InputSnapshot& in, double dt) {
  double k = look_factor(app.camera.fov_y, app.settings.mouse_sensitivity);
  double s = app.settings.invert_y ? -1.0 : 1.0;
  follow(app);
  look_and_roll(app.camera, app.targets.autopilot, in, k, s, app.settings.roll_speed, dt);
  orbit_drag(app, in, k, s);
  wheel(app, in);
  // Cancelled before fly and autopilot run, so the key already moves the camera in this frame.
  if (in.forward * in.forward + in.strafe * in.strafe + in.vertical * in.vertical > 0 && app.targets.autopilot.target) {
    // Taking manual control also drops a Home flight's second leg.
    app.targets.autopilot.target.reset();
    app.follow.pending_home = false;
  }
  fly(app, in, dt);
  // A flight places the camera instead of giving it a velocity; its speed is
  // what the camera covered in this frame.
  const bool flight = app.targets.autopilot.target.has_value();
  // Like the flag above, taken before autopilot runs: arrival clears the target, yet that last
  // frame still counts as flight.
  const UniversePos before_flight = app.camera.position;
  autopilot(app, dt);
  ground_clamp(app);
  const bool held = hold_within_bound(app.camera);
  if (flight && dt > 0) {
    app.camera.speed = length(universe_pos_delta(app.camera.position, before_flight)) / dt;
  } else if (held) {
    // fly stored the speed before the bound took away the outward velocity.
    app.camera.speed = length(app.camera.velocity);
  }
}

}  // namespace kc
