/*
 * Plans an autopilot flight without moving the camera. start_autopilot resolves the target to a
 * place and radius, derives the stand-off from the radius and the duration from distance and
 * stand-off, and stores them with the starting view in app.targets.autopilot. A target that does
 * not resolve returns before anything is changed, so a flight under way, the selection and
 * following all stay.
 */
#include "app/autopilot.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/target_position.h"
#include "base/log.h"
#include "sim/orientation.h"

namespace kc {

double autopilot_standoff(const App& app, const SelectionTarget& target, double radius) {
  switch (target.kind) {
    case SelectionTarget::Star: {
      bool black_hole = false;
      const std::optional<StarSystem>& system = app.current_system;
      // The current system is asked first, the streamed stars otherwise; a star found in neither
      // gets the ordinary 6 radii.
      if (system && system->star == target.star && !system->bodies.empty()) {
        black_hole = system->bodies[0].kind == BodyKind::BlackHole;
      } else if (std::optional<StarRecord> star = resolve_object(*app.stream.local_stars, app.stream.star_index, target.star)) {
        black_hole = star->star_class == StarClass::BlackHole;
      }
      return (black_hole ? 32 : 6) * radius;
    }
    case SelectionTarget::Body: {
      double standoff = 3.2 * radius;
      const std::optional<StarSystem>& system = app.current_system;
      if (system && system->star == target.star && target.body < system->bodies.size()) {
        const std::optional<RingParams>& ring = system->bodies[target.body].appearance.ring;
        // Rings decide once they reach past about 1.45 body radii: an outer radius of 2 gives 4.4
        // instead of 3.2.
        if (ring) standoff = std::max(standoff, 2.2 * ring->outer_radius);
      }
      return standoff;
    }
    case SelectionTarget::DeepSky:
      return 2.6 * radius;
  }
  return radius;
}

double autopilot_duration(double w, double standoff, double autopilot_speed) {
  // Starting inside the stand-off counts as ratio 1, which gives the 2 s minimum. A ratio of
  // 1,000,000 gives 0.9 * 6 + 1.5 = 6.9 s, or 3.45 s at speed 2, as the speed divides after the
  // clamp.
  double ratio = std::max(w / standoff, 1.0);
  return std::clamp(0.9 * std::log10(ratio) + 1.5, 2.0, 14.0) / autopilot_speed;
}

void start_autopilot(App& app, SelectionTarget target) {
  // Otherwise the star would get a body's 3.2 radii.
  if (target.kind == SelectionTarget::Body && target.body == 0) target = SelectionTarget::star_target(target.star);
  std::optional<TargetPlace> place = target_position(app, target);
  if (!place) {
    show_toast(app, "Target not reachable");
    return;
  }
  double standoff = autopilot_standoff(app, target, place->radius);
  Vec3 delta = universe_pos_delta(place->position, app.camera.position);
  double distance = length(delta);
  double w = std::max(distance, 1.0);
  // The flight starts where the camera is, within the stand-off too (it then
  // backs out to it); only at the target's very centre is there no line to
  // fly along, and the view gives one.
  Vec3 direction = distance > 1.0 ? delta / distance : quat_forward(app.camera.orientation);

  AutopilotState& ap = app.targets.autopilot;
  ap.target = target;
  ap.elapsed = 0;
  ap.duration = autopilot_duration(w, standoff, app.settings.autopilot_speed);
  ap.start_distance = w;
  ap.standoff = standoff;
  ap.direction = direction;
  ap.start_orientation = app.camera.orientation;
  // A new flight replaces whatever Home was waiting for.
  app.follow.pending_home = false;
  app.targets.followed.reset();
  app.follow.follow_anchor.reset();
  app.targets.selected = target;
  std::string name = target_name(app, target);
  KC_DEBUG(target::APP, "autopilot: flying to {} from {:.0f} m, stand-off {:.0f} m, {:.2f} s", name, w, standoff,
           ap.duration);
  show_toast(app, fmt::format("Autopilot: flying to {}", name));
}

}  // namespace kc
