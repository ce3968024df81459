#pragma once
// The per-frame values the shaders read, computed on the CPU after the camera
// has moved: the light at the camera and the eye-adapted exposure, the
// matrices, the global and deep-sky uniforms and the star instance list.

#include <array>

#include "base/math/matrix4.h"
#include "render/records.h"

namespace kc {

struct App;

// The light at the camera, for the exposure.
struct CameraLight {
  double irradiance = 0;  // W/m^2, after eclipses and the 0.3 scale
  bool near_black_hole = false;
  double disk_radiance = 0;  // of a nearby black hole's accretion disk; 0 without one
  double star_radiance = 0;  // surface radiance of the system's star (W/m^2/sr); 0 for a black hole
  double star_pixels = 0;    // the star's angular radius on screen in pixels; 0 when it is out of view
  double sky_radiance = 0;   // mean radiance of the galaxy's sky around the camera, as drawn
};

// The light at the camera; the star's size on screen from the camera's view
// and the render size.
CameraLight light_at_camera(const App& app);

// One frame of eye adaptation: eases adapted toward the light's target in
// log space with a time constant of 0.4 s.
double adapt_exposure(double adapted, const CameraLight& light, double dt);

double sky_gain(double adapted, bool near_black_hole, double sky_radiance);

// Infinite far plane, reversed depth, near 0.001.
Mat4 projection_matrix(double fov_y, double aspect);

// Fills the App's frame block (and the star instances when the stars changed).
void prepare_frame_block(App& app, double dt);

}  // namespace kc
