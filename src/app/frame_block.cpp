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

constexpr double STEFAN_BOLTZMANN = 5.670374e-08;
// A resolved star's disk centre at this radiance times exposure: just below
// white after tone mapping, so its limb, granulation and spots show.
constexpr double STAR_DISK_WHITE = 2;
// Between these angular radii (pixels) the star's disk takes over the exposure.
constexpr double STAR_DISK_FROM_PX = 4, STAR_DISK_TO_PX = 12;
// The brightest the galaxy's sky is drawn on average: a brighter sky (the
// bulge seen from inside) lowers the exposure until it shows at this level.
// It lies just above the brightest sky outside the bulge (the disk seen from
// a few thousand light-years above it), and low enough that the bulge stays
// out of the curve's shoulder, where its dust lanes would flatten out.
constexpr double SKY_LIMIT = 0.35;

double smoothstep01(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The angular radius in pixels of a sphere of radius r at offset v from the
// camera, or 0 when it lies out of view; a sphere around the camera fills it.
double pixels_on_screen(const App& app, const Vec3& v, double r) {
  const double d = length(v);
  if (d <= r) return 1e9;
  const double alpha = std::asin(r / d);
  const double tan_half = std::tan(app.camera.fov_y / 2);
  const double pix = 2 * tan_half / std::max(app.display.render_size[1], 1.0);
  const Vec3 c = quat_rotate(conjugate(app.camera.orientation), v);
  const double depth = -c.z;
  if (depth <= 0) return 0;
  const double ux = c.x / depth, uy = c.y / depth;
  const double margin = std::tan(alpha) * (1 + ux * ux + uy * uy);
  const double aspect = static_cast<double>(app.frame.window_size[0]) / std::max<double>(app.frame.window_size[1], 1);
  if (std::abs(ux) > tan_half * aspect + margin || std::abs(uy) > tan_half + margin) return 0;
  return alpha / pix;
}

// The exposure the eye adapts toward.
double exposure_target(const CameraLight& light) {
  double target = 0.25 / (light.irradiance / PI + 0.001);
  if (light.near_black_hole && light.disk_radiance > 0) target = std::min(target, 1.2 / light.disk_radiance);
  // A star's disk resolved on screen is kept in range like a black hole's:
  // eased in, in log space, as it grows from a few pixels.
  if (light.star_radiance > 0 && light.star_pixels > STAR_DISK_FROM_PX) {
    const double disk = STAR_DISK_WHITE / light.star_radiance;
    const double w = smoothstep01((light.star_pixels - STAR_DISK_FROM_PX) / (STAR_DISK_TO_PX - STAR_DISK_FROM_PX));
    if (disk < target) target = std::exp(std::log(target) + w * (std::log(disk) - std::log(target)));
  }
  // The sky's gain is (exposure / 250)^0.35: this keeps a bright sky at the limit.
  if (light.sky_radiance > SKY_LIMIT) {
    target = std::min(target, 250 * std::pow(SKY_LIMIT / light.sky_radiance, 1 / 0.35));
  }
  return target;
}

}  // namespace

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
    const double t = star.temperature;
    light.star_radiance = STEFAN_BOLTZMANN * t * t * t * t / PI;
    light.star_pixels = pixels_on_screen(app, -c, star.radius);
  } else {
    light.near_black_hole = std::sqrt(dist2) < 2000 * star.radius;
    if (star.appearance.ring) {
      double a = star.appearance.ring->inner_radius, b = star.appearance.ring->outer_radius;
      light.disk_radiance = star.luminosity / (2 * PI * PI * (b * b - a * a));
    }
  }
  if (sys.bodies.size() >= 2) {
    double dist = std::sqrt(dist2);
    Vec3 u = dist > 0 ? (-c) / dist : Vec3{};
    size_t count = std::min(sys.bodies.size(), sys.positions.size());
    for (size_t i = 1; i < count; ++i) {
      Vec3 w = sys.positions[i] - c;
      double s = dot(w, u);
      double r = 1.002 * sys.bodies[i].radius;
      if (s > 0 && s <= dist && length_squared(w) - s * s < r * r) {
        e *= 0.03;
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

double sky_gain(double adapted, bool near_black_hole, double sky_radiance) {
  double g = std::pow(std::clamp(adapted / 250, 0.0, 1.0), 0.35);
  if (!near_black_hole) return g;
  // The lensed sky stays visible by a black hole, but at no more than 0.4 of
  // the limit: the bright disk beside it holds the eye.
  const double floor = std::min(0.7, 0.4 * SKY_LIMIT / std::max(sky_radiance, 1e-9));
  return std::max(g, floor);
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
  double gain = sky_gain(app.block.exposure, light.near_black_hole, light.sky_radiance);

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

  app.block.deep_sky_uniform.cam = to_float4(camera_ly - SUN_POSITION_LY, s.deep_sky ? s.dso_brightness : 0.0);
  app.block.deep_sky_uniform.params = {1.5f, 0, 0, 0};

}

}  // namespace kc
