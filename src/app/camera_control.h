#pragma once
// Moving the camera once per frame: follow, look and roll, orbit drag, wheel,
// keyboard flight with inertia, the autopilot flight and the ground clamp.

#include "app/input.h"
#include "base/math/vec3.h"

namespace kc {

struct App;

// Radians of turn per pixel of drag: 0.0022 at a 60 degree view and
// sensitivity 1, slower for a narrower view.
double look_factor(double fov_y, double mouse_sensitivity);

// The smootherstep 6t^5 - 15t^4 + 10t^3.
double smootherstep(double t);

// The distance scale of flight speed, metres: to the nearest surface of the
// current system or the nearest streamed star, else a share of the distance
// to the galactic centre.
double speed_scale(const App& app);

// The farthest the camera goes from the galactic centre, light-years: the
// whole galaxy stays in view from out there, and the coordinates and the
// star streaming stay far inside what they can hold.
inline constexpr double CAMERA_BOUND_LY = 1e7;

// One frame of camera movement; input is already gated.
void update_camera(App& app, const InputSnapshot& input, double dt);

}  // namespace kc
