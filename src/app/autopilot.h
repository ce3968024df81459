#pragma once
// Starting an autopilot flight toward a selection target; the flight itself is
// the camera's.

#include "sim/selection.h"

namespace kc {

struct App;

// Starts an autopilot flight toward target (the star itself for body 0), or
// shows "Target not reachable" when it does not resolve. Selects the target
// and stops following.
void start_autopilot(App& app, SelectionTarget target);

// The distance from a target's centre at which a flight toward it ends: 6
// radii for a star (32 for a black hole), 3.2 for a body (and clear of its
// rings), 2.6 for a deep-sky object.
double autopilot_standoff(const App& app, const SelectionTarget& target, double radius);

// The planned flight time in seconds for a start distance w and a stand-off.
double autopilot_duration(double w, double standoff, double autopilot_speed);

}  // namespace kc
