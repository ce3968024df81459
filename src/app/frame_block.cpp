#include "app/frame_block.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "sim/galaxy.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc {
namespace {

Float4x4 to_gpu(const Mat4& m) {
  Float4x4 out;
  for (int c = 0; c < 4; ++c) {
    out.columns[c] = {static_cast<float>(m[0][c]), static_cast<float>(m[1][c]), static_cast<float>(m[2][c]),
                      static_cast<float>(m[3][c])};
  }
  return out;
}

// The rotation from the universe frame into camera space: the inverse of the
// camera's orientation, whose columns are the camera's axes in the world.
Mat4 view_matrix(const Quat& orientation) {
  Vec3 x = quat_rotate(orientation, {1, 0, 0});
  Vec3 y = quat_rotate(orientation, {0, 1, 0});
  Vec3 z = quat_rotate(orientation, {0, 0, 1});
  return Mat4{{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {0, 0, 0, 1}}};
}

Float4 to_float4(const Vec3& v, double w) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
}

// The brightest the galaxy's sky is drawn on average: a brighter sky (the
// bulge seen from inside) lowers the exposure until it shows at this level.
// It lies just above the brightest sky outside the bulge (the disk seen from
// a few thousand light-years above it), and low enough that the bulge stays
// out of the curve's shoulder, where its dust lanes would flatten out.
constexpr double SKY_LIMIT = 0.35;

// By a black hole the bright disk beside it holds the eye: the lensed sky is
// kept at this share of the limit, easing off in log space as the disk
// shrinks on screen from NEAR_HOLE_PX to FAR_HOLE_PX in radius.
constexpr double NEAR_HOLE_SKY = 0.4;
constexpr double NEAR_HOLE_PX = 12, FAR_HOLE_PX = 0.5;

// The glare of a star in view veils the sky around it from the eye adapted
// to it: at VEIL_ANGLE from a star of flux VEIL_FLUX (W/m^2) half the sky's
// light shows, and the veil falls off with the square of the angle. So
// inside a planetary system the Milky Way beside the Sun is hidden, and the
// Sun's glow, not the galaxy's bulge behind it, is what shows there; from a
// thousand astronomical units it shows but for a few degrees around it.
constexpr double VEIL_FLUX = 2e-6, VEIL_ANGLE = 0.01745;
constexpr double VEIL_EASE = 0.2;

// The exposure the eye adapts toward.
double exposure_target(const CameraLight& light) {
  double target = 0.25 / (light.irradiance / PI + 0.001);
  // The sky's gain is (exposure / 250)^0.35: this keeps a bright sky at the limit.
  if (light.sky_radiance > SKY_LIMIT) {
    target = std::min(target, 250 * std::pow(SKY_LIMIT / light.sky_radiance, 1 / 0.35));
  }
  return target;
}

}  // namespace

double render_pixel_angle(const App& app) {
  return 2 * std::tan(app.camera.fov_y / 2) / std::max(app.display.render_size[1], 1.0);
}

CameraLight light_at_camera(const App& app) {
  CameraLight light;
  light.sky_radiance = app.block.galaxy_sky * app.block.galaxy_brightness_factor;
  if (!app.current_system || app.current_system->bodies.empty() || app.current_system->positions.empty()) {
    return light;
  }
  const StarSystem& sys = *app.current_system;
  const SystemBody& star = sys.bodies[0];
  Vec3 c = universe_pos_delta(app.camera.position, sys.origin);
  double dist2 = length_squared(c);
  double e = 0;
  if (star.kind != BodyKind::BlackHole) {
    e = star.luminosity / (4 * PI * std::max(dist2, 1.0));
    const double dist = std::sqrt(dist2);
    if (dist > star.radius) {
      light.star_flux = e;
      light.star_direction = -c / dist;
      light.star_angle = std::asin(star.radius / dist);
    }
  } else if (star.appearance.ring) {
    // The accretion disk's radius on screen, in view or not.
    const double d = std::sqrt(dist2), outer = star.appearance.ring->outer_radius;
    light.hole_disk_pixels = d > outer ? std::asin(outer / d) / render_pixel_angle(app) : 1e9;
  }
  if (sys.bodies.size() >= 2) {
    double dist = std::sqrt(dist2);
    Vec3 u = dist > 0 ? (-c) / dist : Vec3{};
    size_t count = std::min(sys.bodies.size(), sys.positions.size());
    for (size_t i = 1; i < count; ++i) {
      Vec3 w = sys.positions[i] - c;
      double s = dot(w, u);
      double r = 1.002 * sys.bodies[i].radius;
      // In its shadow only where it looks as large as the star: farther
      // behind it the body covers a speck of the star's disk.
      if (s > 0 && s <= dist && length_squared(w) - s * s < r * r && r * dist >= star.radius * s) {
        e *= 0.03;
        light.star_flux = 0;
        break;
      }
    }
  }
  light.irradiance = e * 0.3;
  return light;
}

double adapt_exposure(double adapted, const CameraLight& light, double dt) {
  double target = exposure_target(light);
  double k = std::exp(-2.5 * dt);
  return std::exp(std::log(adapted) + (std::log(target) - std::log(adapted)) * (1 - k));
}

double sky_gain(double adapted, const CameraLight& light, bool adapting) {
  const double g = std::pow(std::clamp(adapted / 250, 0.0, 1.0), 0.35);
  if (!(light.hole_disk_pixels > FAR_HOLE_PX)) return g;
  // The lensed sky stays visible by a black hole, at 0.4 of the limit (at
  // most 0.7): at least that much where the view is locked, no more where
  // the eye adapts.
  const double held = std::min(0.7, NEAR_HOLE_SKY * SKY_LIMIT / std::max(light.sky_radiance, 1e-9));
  const double near = adapting ? held : std::max(g, held);
  const double w = std::min(std::log(light.hole_disk_pixels / FAR_HOLE_PX) / std::log(NEAR_HOLE_PX / FAR_HOLE_PX), 1.0);
  return std::exp(std::log(g) + w * (std::log(near) - std::log(g)));
}

Float4 sky_veil(const CameraLight& light, const Vec3& forward, double view_corner) {
  if (!(light.star_flux > 0)) return {};
  // The star in view veils it all; out of view by VEIL_EASE past the view's
  // corners, nothing.
  const double off = std::acos(std::clamp(dot(light.star_direction, forward), -1.0, 1.0)) - light.star_angle;
  const double t = std::clamp((off - view_corner) / VEIL_EASE, 0.0, 1.0);
  const double share = 1 - t * t * (3 - 2 * t);
  const Vec3 d = light.star_direction * share;
  return {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z),
          static_cast<float>(light.star_flux / VEIL_FLUX * VEIL_ANGLE * VEIL_ANGLE)};
}

Mat4 projection_matrix(double fov_y, double aspect) {
  double f = static_cast<double>(1.0f / std::tan(static_cast<float>(fov_y) / 2.0f));
  return Mat4{{{f / aspect, 0, 0, 0}, {0, f, 0, 0}, {0, 0, 0, 0.001}, {0, 0, -1, 0}}};
}

void prepare_frame_block(App& app, double dt) {
  const Settings& s = app.settings;
  const Float4& gc = app.block.galaxy_camera;
  const Float4& at = app.block.galaxy_sky_at;
  if (gc.x != at.x || gc.y != at.y || gc.z != at.z || gc.w != at.w) {
    // The sky cube is drawn from the galaxy camera, its near stars fading out
    // from 0.6 to 1.1 stream radii.
    app.block.galaxy_sky = galaxy_sky_radiance({gc.x, gc.y, gc.z}, 0.85 * gc.w);
    app.block.galaxy_sky_at = gc;
  }
  CameraLight light = light_at_camera(app);
  if (s.auto_exposure) app.block.exposure = adapt_exposure(app.block.exposure, light, dt);
  double gain = sky_gain(app.block.exposure, light, s.auto_exposure);
  const double view_aspect = app.display.render_size[0] / std::max(app.display.render_size[1], 1.0);
  const double view_corner = std::atan(std::tan(app.camera.fov_y / 2) * std::hypot(1.0, view_aspect));
  const Float4 veil = s.auto_exposure ? sky_veil(light, quat_forward(app.camera.orientation), view_corner) : Float4{};

  Vec3 camera_ly = universe_pos_to_ly(app.camera.position);
  Vec3 galaxy_camera{app.block.galaxy_camera.x, app.block.galaxy_camera.y, app.block.galaxy_camera.z};
  double refresh_at = std::max({0.02 * app.stream.stream_radius, 0.001 * length(camera_ly), 0.5});
  if (length(camera_ly - galaxy_camera) > refresh_at) app.flags.sky_refresh = true;

  double aspect = static_cast<double>(app.frame.window_size[0]) / app.frame.window_size[1];
  Mat4 view_proj = multiply(projection_matrix(app.camera.fov_y, aspect), view_matrix(app.camera.orientation));
  app.block.hud_view_proj = to_gpu(view_proj);

  GlobalsUniform& g = app.block.globals;
  g.view_proj = app.block.hud_view_proj;
  g.inv_view_proj = to_gpu(inverse(view_proj));
  double hidden = -1;
  if (app.current_system) {
    const std::optional<uint32_t> at = app.stream.star_index.find(*app.stream.local_stars, app.current_system->star);
    if (at) hidden = *at;
  }
  g.cam_stars = to_float4(camera_ly - app.stream.stream_centre, hidden);
  double w = app.display.render_size[0], h = app.display.render_size[1];
  g.screen = {static_cast<float>(w), static_cast<float>(h), static_cast<float>(1 / w), static_cast<float>(1 / h)};
  double wrapped = std::fmod(app.clock.time, 3600.0);
  if (wrapped < 0) wrapped += 3600.0;
  double tan_half = std::tan(app.camera.fov_y / 2);
  g.params = {static_cast<float>(wrapped), static_cast<float>(std::exp2(s.exposure_bias) * app.block.exposure),
              static_cast<float>(gain), static_cast<float>(s.star_brightness)};
  g.params2 = {8.0f, static_cast<float>(2 * tan_half / h), static_cast<float>(tan_half),
               static_cast<float>(s.terrain_quality + 4 * s.atmo_quality)};
  double window_h = std::max<double>(app.frame.window_size[1], 1);
  g.window = {static_cast<float>(app.frame.window_size[0]), static_cast<float>(window_h), static_cast<float>(h / window_h),
              0.0f};
  g.veil = veil;

  app.block.deep_sky_uniform.cam = to_float4(camera_ly - SUN_POSITION_LY, s.deep_sky ? s.dso_brightness : 0.0);
  app.block.deep_sky_uniform.params = {1.5f, 0, 0, 0};

}

}  // namespace kc
