#include "app/body_instances.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "sim/orbits.h"
#include "sim/orientation.h"
#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr double STEFAN_BOLTZMANN = 5.670374e-08;
// 3.828e26 W / (4 pi (one light-year)^2): the star sprites' flux unit, solar
// luminosities per square light-year.
constexpr double SPRITE_FLUX_UNIT = 3.4033978883049904e-07;
constexpr double STAR_BOUND = 3;
constexpr double BLACK_HOLE_BOUND = 30;

bool is_planet(BodyKind k) { return code(k) >= 1 && code(k) <= 9; }

Float4 f4(const Vec3& v, double w) { return {float(v.x), float(v.y), float(v.z), float(w)}; }
Float4 f4(const Rgb& c, double w) { return {c[0], c[1], c[2], float(w)}; }

// The body's rows turn universe vectors into its local frame.
Vec3 to_local(const BodyBasis& basis, const Vec3& v) {
  return {dot(basis.prime, v), dot(basis.pole, v), dot(basis.third, v)};
}

struct PointBrightness {
  double b = 0;    // the dot's peak (brightest channel) in the scene's linear units
  double z = 0.5;  // the dot's width (Gaussian sigma) in pixels
};

// The dot's width for a peak b, as the star sprites grow.
double dot_width(double b) { return std::min(0.5 * std::log2(2 * b + 1) + 0.6, 8.0); }

// A star or black hole seen as a dot: the star sprites' rule with the
// magnitude limit 8, for flux F in W/m^2.
PointBrightness star_point_brightness(double flux, double sky_gain, double star_brightness) {
  PointBrightness out;
  if (!(flux > 0)) return out;
  const double base = std::max(sky_gain, 0.05) * star_brightness;
  const double m = 2.5 * std::log10(flux / SPRITE_FLUX_UNIT / 0.064) + 8.0;
  if (m > 0) {
    const double intensity = std::pow(10.0, 0.24 * m);
    out.b = base * (intensity - 1) * 0.06;
    out.z = dot_width(out.b);
  }
  return out;
}

// A planet or moon seen as a dot is as wide as its disk where the dot takes
// over from it, however bright: a disk that small lays its light on the same
// few pixels.
constexpr double WORLD_DOT_WIDTH = 0.5;

// A planet or moon seen as a dot: the light its disk would send, the flux F
// (W/m^2) it reflects toward the camera at the exposure over the solid angle
// of a pixel, laid into a dot of the width above. The body shader takes the
// light of its lit disk itself; this peak is the estimate the selection and
// the glare go by.
PointBrightness world_point_brightness(double flux, double exposure, double pixel_angle) {
  PointBrightness out;
  out.z = WORLD_DOT_WIDTH;
  if (flux > 0 && pixel_angle > 0) {
    out.b = flux * exposure / (pixel_angle * pixel_angle) / point_sprite_light(WORLD_DOT_WIDTH);
  }
  return out;
}

double bound_radius(BodyKind kind, const BodyAppearance& a, double r) {
  if (kind == BodyKind::Star) return STAR_BOUND;
  if (kind == BodyKind::BlackHole) return BLACK_HOLE_BOUND;
  double bound = 1 + 1.3 * a.relief / r;
  if (a.atmosphere) bound = std::max(bound, 1 + a.atmosphere->top_height / r);
  if (a.ring) bound = std::max(bound, 1.02 * a.ring->outer_radius / r);
  return bound;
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

double point_sprite_light(double sigma) {
  const double s = std::max(sigma, 0.5);
  const double edge = std::max(4.0, 5 * s + 2);
  const double s2 = s * s;
  return TWO_PI * s2 * (1 - std::exp(-edge * edge / (2 * s2))) + 0.08 * PI * s2 * std::log(1 + edge * edge / (4 * s2));
}

void build_body_instances(const BodyScene& scene, std::vector<BodyInstance>& out, std::vector<BodyInstance>* mapped) {
  out.clear();
  if (mapped) mapped->clear();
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

  struct Drawn {
    double distance;
    BodyInstance record, mapped;
  };
  std::vector<Drawn> drawn;

  for (size_t i = 0; i < count; ++i) {
    const SystemBody& body = sys.bodies[i];
    const bool planet = is_planet(body.kind);
    const PackTexture* map_entry = nullptr;
    if (scene.pack && body.appearance.map_slot && *body.appearance.map_slot < scene.pack->textures.size()) {
      map_entry = &scene.pack->textures[*body.appearance.map_slot];
    }
    const Vec3 p = sys.positions[i] - sys.positions[0];
    const Vec3 v = p - c;
    const double d = std::max(length(v), 0.001);
    const double r = body.radius;
    const double alpha = std::asin(std::min(r / d, 1.0));
    const BodyBasis basis = body_orientation(body, scene.time);

    // Light and the irradiance sent toward the camera.
    const double star_dist = length(p);
    const bool lit_planet = planet && star_dist > 0;
    Vec3 s{0, 1, 0};
    Vec3 light_dir{0, 1, 0};
    double irradiance = 0, star_angle = 0, flux = 0;
    if (lit_planet) {
      s = -p / star_dist;
      light_dir = to_local(basis, s);
      irradiance = star.luminosity / (4 * PI * star_dist * star_dist);
      star_angle = star.radius / star_dist;
      const double psi = std::acos(std::clamp(dot(s, -v / d), -1.0, 1.0));
      const double albedo = is_giant(body.kind) ? 0.5 : 0.3;
      flux = (r / d) * (r / d) * irradiance * albedo * ((PI - psi) * std::cos(psi) + std::sin(psi)) / PI;
    } else if (!planet) {
      flux = body.luminosity / (4 * PI * d * d);
    }
    const PointBrightness point = planet ? world_point_brightness(flux, scene.exposure, scene.pixel_angle)
                                         : star_point_brightness(flux, scene.sky_gain, scene.star_brightness);

    // Only what shows: a resolved disk, a visible dot, or a star.
    const double pixels = alpha / scene.pixel_angle;
    if (planet && !(pixels >= 0.3 || point.b >= 0.003)) continue;
    if (planet && d > 4 * r && dot(v / d, scene.forward) < -0.2) continue;

    // The record with a given look; `map` is the body's planet-map entry when
    // the record is the one drawn with its maps.
    auto record = [&](const BodyAppearance& a, const PackTexture* map) {
      const double bound = bound_radius(body.kind, a, r);
      double extra_x = 0, extra_y = 0;
      if (body.kind == BodyKind::Star) {
        const double t = body.temperature;
        extra_x = STEFAN_BOLTZMANN * t * t * t * t / PI * scene.exposure;
        extra_y = t;
      } else if (body.kind == BodyKind::BlackHole) {
        extra_y = LENSING_STEPS[std::min<uint32_t>(scene.lensing_quality, 3)];
        if (a.ring) {
          const double in = a.ring->inner_radius, outer = a.ring->outer_radius;
          extra_x = body.luminosity / (2 * PI * PI * (outer * outer - in * in)) * scene.exposure;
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
      rec.extra = {float(extra_x), float(extra_y), float(point.z), map_entry ? float(*a.map_slot + 1) : 0.0f};
      rec.cloud_col = f4(a.cloud_color, point.b);
      rec.occ0 = occluders[0];
      rec.occ1 = occluders[1];
      return rec;
    };
    const BodyInstance procedural = record(body.appearance, nullptr);
    drawn.push_back({d, procedural, map_entry ? record(with_real_map(body.appearance), map_entry) : procedural});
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

void prepare_body_instances(App& app) {
  const Settings& s = app.settings;
  const std::shared_ptr<const DataPackInfo> pack = data_pack_info();
  BodyScene scene;
  if (app.current_system) {
    scene.system = &*app.current_system;
    scene.camera = universe_pos_delta(app.camera.position, app.current_system->origin);
  }
  scene.forward = quat_forward(app.camera.orientation);
  scene.time = app.clock.time;
  scene.exposure = std::exp2(s.exposure_bias) * app.block.exposure;
  scene.sky_gain = app.block.globals.params.z;
  scene.star_brightness = s.star_brightness;
  scene.pixel_angle = 2 * std::tan(app.camera.fov_y / 2) / std::max(app.display.render_size[1], 1.0);
  scene.clouds = s.clouds;
  scene.city_lights = s.city_lights;
  scene.eclipses = s.eclipses;
  scene.lensing_quality = s.lensing_quality;
  scene.pack = pack.get();
  build_body_instances(scene, app.lists.body_instances, &app.lists.mapped_body_instances);
  app.block.globals.lens = black_hole_lens(scene);
}

}  // namespace kc
