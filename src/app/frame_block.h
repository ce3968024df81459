#pragma once
// The per-frame values the shaders read, computed on the CPU after the camera
// has moved: the light at the camera and the eye-adapted exposure, the
// matrices, the global and deep-sky uniforms and the star instance list.

#include <array>

#include "base/math/matrix4.h"
#include "base/math/vec3.h"
#include "render/records.h"

namespace kc {

struct App;

// The light at the camera, for the exposure.
struct CameraLight {
  double irradiance = 0;        // W/m^2, after eclipses and the 0.3 scale
  double hole_disk_pixels = 0;  // radius on screen of a black hole's accretion disk; 0 without one
  double sky_radiance = 0;      // mean radiance of the galaxy's sky around the camera, as drawn
  double star_flux = 0;         // W/m^2 from the system's star where it shows (not a black hole, not hidden)
  Vec3 star_direction;          // unit vector from the camera to the star
  double star_angle = 0;        // the star's angular radius (radians)
};

// How the star's glare veils the sky in the camera's view (Globals veil),
// where the eye adapts.
Float4 sky_veil(const CameraLight& light, const Vec3& forward, double view_corner);

// The angle (radians) a render-target pixel spans at the middle of the view.
double render_pixel_angle(const App& app);

// The light at the camera; a black hole's disk size from the render size.
CameraLight light_at_camera(const App& app);

// One frame of eye adaptation: eases adapted toward the light's target in
// log space with a time constant of 0.4 s.
double adapt_exposure(double adapted, const CameraLight& light, double dt);

// The gain of the sky and the stars, (adapted / 250)^0.35, held by the disk
// of a nearby black hole; `adapting`: the exposure follows the eye.
double sky_gain(double adapted, const CameraLight& light, bool adapting);

// Infinite far plane, reversed depth, near 0.001.
Mat4 projection_matrix(double fov_y, double aspect);

// Fills the App's frame block (and the star instances when the stars changed).
void prepare_frame_block(App& app, double dt);

}  // namespace kc
