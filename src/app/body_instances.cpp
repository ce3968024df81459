#include "app/body_instances.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/frame_block.h"
#include "sim/orbits.h"
#include "sim/orientation.h"
#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc {
namespace {

bool is_planet(BodyKind k) { return code(k) >= 1 && code(k) <= 9; }

double albedo_of(BodyKind k) { return is_giant(k) ? 0.5 : 0.3; }

Float4 f4(const Vec3& v, double w) { return {float(v.x), float(v.y), float(v.z), float(w)}; }
Float4 f4(const Rgb& c, double w) { return {c[0], c[1], c[2], float(w)}; }

// The body's rows turn universe vectors into its local frame.
Vec3 to_local(const BodyBasis& basis, const Vec3& v) {
  return {dot(basis.prime, v), dot(basis.pole, v), dot(basis.third, v)};
}

struct Occluder {
  double angle = 0;  // angular radius seen from the body
  Float4 record;     // local centre and radius, in the body's radii
};

// The two largest bodies that can come between body i and the star.
std::array<Float4, 2> eclipse_occluders(const StarSystem& sys, size_t i, const Vec3& p, const Vec3& s,
                                        const BodyBasis& basis, double bound, double star_angle) {
  const double r = sys.bodies[i].radius;
  std::vector<Occluder> found;
  for (size_t j = 1; j < sys.bodies.size() && j < sys.positions.size(); ++j) {
    const SystemBody& other = sys.bodies[j];
    if (j == i || !is_planet(other.kind)) continue;
    const Vec3 w = (sys.positions[j] - sys.positions[0]) - p;
    const double dist = length(w);
    if (!(dot(w, s) > 0) || !(dist > 0)) continue;
    const double theta = std::acos(std::clamp(dot(w / dist, s), -1.0, 1.0));
    const double rho_j = std::asin(std::min(other.radius / dist, 1.0));
    const double rho_i = std::asin(std::min(r * bound / dist, 1.0));
    if (theta < rho_i + rho_j + star_angle) {
      found.push_back({rho_j, f4(to_local(basis, w) / r, other.radius / r)});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Occluder& a, const Occluder& b) { return a.angle > b.angle; });
  std::array<Float4, 2> out{};
  for (size_t k = 0; k < found.size() && k < 2; ++k) out[k] = found[k].record;
  return out;
}

}  // namespace

void build_body_instances(const BodyScene& scene, std::vector<BodyInstance>& out, std::vector<BodyInstance>* mapped,
                          std::vector<BodyLight>* lights) {
  out.clear();
  if (mapped) mapped->clear();
  if (lights) lights->clear();
  if (scene.system == nullptr || scene.system->bodies.empty()) return;
  const StarSystem& sys = *scene.system;
  const size_t count = std::min(sys.bodies.size(), sys.positions.size());
  if (count == 0) return;

  const SystemBody& star = sys.bodies[0];
  const Rgb starlight = starlight_colour(star.appearance.color0);
  const Vec3 c = scene.camera - sys.positions[0];
  const double wrapped_time = [&] {
    double t = std::fmod(scene.time, 1e6);
    return t < 0 ? t + 1e6 : t;
  }();

  // Where each body is, how it is lit and what light it sends the camera.
  struct Seen {
    Vec3 p, v;       // from the star; from the camera
    double d = 1, alpha = 0;
    BodyBasis basis;
    bool lit_planet = false;
    Vec3 s{0, 1, 0}, light_dir{0, 1, 0};  // toward the star: universe frame, body frame
    double irradiance = 0, star_angle = 0, flux = 0;
    double phase = 0;  // a lit planet's share of the light of its full face it sends the camera
    BodyLight light;
  };
  std::vector<Seen> seen(count);
  for (size_t i = 0; i < count; ++i) {
    const SystemBody& body = sys.bodies[i];
    const bool planet = is_planet(body.kind);
    Seen& e = seen[i];
    e.p = sys.positions[i] - sys.positions[0];
    e.v = e.p - c;
    e.d = std::max(length(e.v), 0.001);
    const double r = body.radius;
    e.alpha = std::asin(std::min(r / e.d, 1.0));
    e.basis = body_orientation(body, scene.time);

    // Light and the irradiance sent toward the camera.
    const double star_dist = length(e.p);
    e.lit_planet = planet && star_dist > 0;
    if (e.lit_planet) {
      e.s = -e.p / star_dist;
      e.light_dir = to_local(e.basis, e.s);
      e.irradiance = star.luminosity / (4 * PI * star_dist * star_dist);
      e.star_angle = star.radius / star_dist;
      const double psi = std::acos(std::clamp(dot(e.s, -e.v / e.d), -1.0, 1.0));
      e.phase = ((PI - psi) * std::cos(psi) + std::sin(psi)) / PI;
      e.flux = (r / e.d) * (r / e.d) * e.irradiance * albedo_of(body.kind) * e.phase;
    } else if (!planet) {
      e.flux = body.luminosity / (4 * PI * e.d * e.d);
    }
    e.light = body_light(body, e.d, e.alpha, e.flux, e.v / e.d, e.basis.pole, scene);
  }
  // Seen from the same place a world never outshines the star that lights it,
  // nor a moon its planet by more than the stars' rule gives two stars of
  // their fluxes. Each parent comes before its children.
  for (size_t i = 1; i < count; ++i) {
    const SystemBody& body = sys.bodies[i];
    if (!is_planet(body.kind)) continue;
    BodyLight& l = seen[i].light;
    limit_total(l, 0.5 * seen[0].light.total);
    if (l.glow.b > 0.5 * seen[0].light.peak) limit_peak(l, 0.5 * seen[0].light.peak);
    if (body.parent && *body.parent > 0 && *body.parent < i && l.glow.b > 0) {
      // Against the planet as it would be seen in the moon's place, as far
      // away and at the same phase, so that the limit changes only as the
      // moon's own light does: the moon shows at most what that planet shows
      // times what a star of the moon's flux shows over what one of the
      // planet's does.
      const Seen& moon = seen[i];
      const SystemBody& parent = sys.bodies[*body.parent];
      const double r = parent.radius, d = moon.d;
      const double flux = (r / d) * (r / d) * moon.irradiance * albedo_of(parent.kind) * moon.phase;
      const BodyLight there = body_light(parent, d, std::asin(std::min(r / d, 1.0)), flux, moon.v / d,
                                         seen[*body.parent].basis.pole, scene);
      BodyLight point = there;
      point.pixels = point.level = point.disk = point.spread = point.quad = 0;
      const double planet_star = shown_light(point, there.rule.b, scene.bloom);
      const double moon_star = shown_light(point, l.rule.b, scene.bloom);
      if (planet_star > 0) {
        limit_shown(l, shown_light(there, there.glow.b, scene.bloom) * moon_star / planet_star, scene.bloom);
      }
    }
  }

  struct Drawn {
    double distance;
    BodyInstance record, mapped;
    const BodyLight* light;
  };
  std::vector<Drawn> drawn;

  for (size_t i = 0; i < count; ++i) {
    const SystemBody& body = sys.bodies[i];
    const bool planet = is_planet(body.kind);
    const PackTexture* map_entry = nullptr;
    if (scene.pack && body.appearance.map_slot && *body.appearance.map_slot < scene.pack->textures.size()) {
      map_entry = &scene.pack->textures[*body.appearance.map_slot];
    }
    const Seen& e = seen[i];
    const Vec3& p = e.p;
    const Vec3& v = e.v;
    const double d = e.d;
    const double r = body.radius;
    const BodyBasis& basis = e.basis;
    const bool lit_planet = e.lit_planet;
    const Vec3& s = e.s;
    const Vec3& light_dir = e.light_dir;
    const double irradiance = e.irradiance, star_angle = e.star_angle;
    const PointBrightness& point = e.light.glow;

    // Only what shows: a resolved disk, a visible dot or glow, or a star.
    const double pixels = e.alpha / scene.pixel_angle;
    const double dot_peak = e.light.disk / point_sprite_light(WORLD_DOT_WIDTH);
    if (planet && !(pixels >= 0.3 || point.b >= 0.003 || dot_peak >= 0.003)) continue;
    if (planet && d > 4 * r && dot(v / d, scene.forward) < -0.2) continue;

    // The record with a given look; `map` is the body's planet-map entry when
    // the record is the one drawn with its maps.
    auto record = [&](const BodyAppearance& a, const PackTexture* map) {
      const double bound = bound_radius(body.kind, a, r);
      double extra_x = 0, extra_y = 0;
      if (body.kind == BodyKind::Star) {
        const double t = body.temperature;
        extra_x = STEFAN_BOLTZMANN * t * t * t * t / PI * scene.exposure * e.light.held;
        extra_y = t;
      } else if (body.kind == BodyKind::BlackHole) {
        extra_y = LENSING_STEPS[std::min<uint32_t>(scene.lensing_quality, 3)];
        if (a.ring) {
          const double in = a.ring->inner_radius, outer = a.ring->outer_radius;
          extra_x = body.luminosity / (2 * PI * PI * (outer * outer - in * in)) * scene.exposure * e.light.held;
        }
      }

      std::array<Float4, 2> occluders{};
      if (lit_planet && scene.eclipses) occluders = eclipse_occluders(sys, i, p, s, basis, bound, star_angle);

      BodyInstance rec{};
      if (map) {
        const double aux = map->aux ? (scene.city_lights ? 1.0 : 0.5) : 0.0;
        rec.col0 = {map->gain, scene.clouds && map->clouds ? 1.0f : 0.0f, float(aux), 0};
      } else {
        rec.col0 = f4(a.color0, a.sea_level);
      }
      rec.center = f4(v / d, d / (r * bound));
      rec.info = {float(bound), float(code(body.kind)), a.seed, float(pixels)};
      rec.rot0 = f4(basis.prime, (d + r) * (d - r) / (r * r));
      rec.rot1 = f4(basis.pole, d / r);
      rec.rot2 = f4(basis.third, wrapped_time);
      rec.cam = f4(to_local(basis, c - p) / r, a.relief / r);
      rec.light = f4(light_dir, irradiance * scene.exposure);
      // A star or black hole shows its own colour; a planet is lit by the
      // star's light as seen by an eye used to sunlight.
      rec.light_col = f4(lit_planet ? starlight : star.appearance.color0, star_angle);
      rec.col1 = f4(a.color1, scene.clouds ? a.cloud_coverage : 0.0f);
      rec.col2 = f4(a.color2, a.ice_caps);
      if (a.atmosphere) {
        const AtmosphereParams& at = *a.atmosphere;
        rec.atmo0 = {float(at.top_height / r), float(at.rayleigh_scale_height / r), float(at.mie_scale_height / r),
                     float(at.mie_beta * r)};
        rec.atmo1 = {float(at.rayleigh_beta[0] * r), float(at.rayleigh_beta[1] * r), float(at.rayleigh_beta[2] * r),
                     0};
        rec.atmo2 = f4(at.mie_color, a.craters);
      } else {
        rec.atmo2 = {1, 1, 1, a.craters};
      }
      rec.atmo1.w = scene.city_lights ? a.city_lights : 0.0f;
      if (a.ring) {
        const double mode = map && map->ring ? 2 : 1;
        rec.ring = {float(a.ring->inner_radius / r), float(a.ring->outer_radius / r), a.ring->opacity, float(mode)};
        rec.ring_col = f4(a.ring->color, 0.6);
      } else {
        rec.ring_col = {0, 0, 0, 0.6f};
      }
      // Both records name the slot: the renderer starts loading a slot only
      // when a body names it, and draws the procedural record meanwhile.
      // A planet's glow is sized against the light its disk is sure to be
      // drawn with, which extra.y carries for the shader to dim the glow of a
      // disk drawn darker still.
      if (planet) extra_y = e.light.disk * e.light.sure;
      rec.extra = {float(extra_x), float(extra_y), float(point.z), map_entry ? float(*a.map_slot + 1) : 0.0f};
      rec.cloud_col = f4(a.cloud_color, point.b);
      rec.occ0 = occluders[0];
      rec.occ1 = occluders[1];
      return rec;
    };
    const BodyInstance procedural = record(body.appearance, nullptr);
    drawn.push_back({d, procedural, map_entry ? record(with_real_map(body.appearance), map_entry) : procedural, &e.light});
  }

  // No depth buffer: nearer bodies are drawn over farther ones.
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& x, const Drawn& y) { return x.distance > y.distance; });
  out.reserve(drawn.size());
  for (const Drawn& d : drawn) out.push_back(d.record);
  if (mapped) {
    mapped->clear();
    mapped->reserve(drawn.size());
    for (const Drawn& d : drawn) mapped->push_back(d.mapped);
  }
  if (lights) {
    lights->reserve(drawn.size());
    for (const Drawn& d : drawn) lights->push_back(*d.light);
  }
}

Float4 black_hole_lens(const BodyScene& scene) {
  if (scene.system == nullptr || scene.system->bodies.empty() || scene.system->positions.empty()) return {};
  const SystemBody& hole = scene.system->bodies[0];
  if (hole.kind != BodyKind::BlackHole || !(hole.radius > 0)) return {};
  const Vec3 v = scene.system->positions[0] - scene.camera;
  const double d = std::max(length(v), 0.001);
  // As the body shader: a lensing sphere under a pixel is drawn as a dot.
  if (std::asin(std::min(hole.radius / d, 1.0)) / scene.pixel_angle * BLACK_HOLE_BOUND < 1) return {};
  return f4(v / hole.radius, BLACK_HOLE_BOUND);
}

BodyScene body_scene(const App& app, const DataPackInfo* pack) {
  const Settings& s = app.settings;
  BodyScene scene;
  if (app.current_system) {
    scene.system = &*app.current_system;
    scene.camera = universe_pos_delta(app.camera.position, app.current_system->origin);
  }
  scene.forward = quat_forward(app.camera.orientation);
  scene.time = app.clock.time;
  scene.exposure = std::exp2(s.exposure_bias) * app.block.exposure;
  scene.adapting = s.auto_exposure;
  scene.sky_gain = app.block.globals.params.z;
  scene.star_brightness = s.star_brightness;
  scene.bloom = s.bloom;
  scene.pixel_angle = render_pixel_angle(app);
  scene.clouds = s.clouds;
  scene.city_lights = s.city_lights;
  scene.eclipses = s.eclipses;
  scene.lensing_quality = s.lensing_quality;
  scene.pack = pack;
  return scene;
}

void prepare_body_instances(App& app) {
  const std::shared_ptr<const DataPackInfo> pack = data_pack_info();
  const BodyScene scene = body_scene(app, pack.get());
  build_body_instances(scene, app.lists.body_instances, &app.lists.mapped_body_instances);
  app.block.globals.lens = black_hole_lens(scene);
}

}  // namespace kc
