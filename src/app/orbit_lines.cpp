/*
 * Rebuilds the whole vertex list on each call, walking the bodies that have both an orbit and a
 * parent. Each orbit first gets a fade from its apparent size and the camera's distance to the
 * body, and is dropped when too faint to see. The rest get a colour and are sampled around the
 * ellipse. Positions stay in double precision until to_au narrows them.
 */
#include "app/orbit_lines.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/orbits.h"
#include "sim/units.h"

namespace kc {

namespace {

constexpr std::array<float, 3> SELECTED_COLOUR{1.0f, 0.75f, 0.3f};
constexpr std::array<float, 3> PLANET_COLOUR{0.25f, 0.5f, 1.0f};
constexpr std::array<float, 3> MOON_COLOUR{0.55f, 0.55f, 0.7f};

double smoothstep01(double u) { return u * u * (3 - 2 * u); }

Float4 to_au(const Vec3& metres) {
  Vec3 au = metres / ASTRONOMICAL_UNIT_M;
  return {static_cast<float>(au.x), static_cast<float>(au.y), static_cast<float>(au.z), 1.0f};
}

}  // namespace

void build_orbit_lines(std::vector<LineVertex>& lines, const StarSystem* system, const Vec3& camera, double t,
                       const std::optional<SelectionTarget>& selected, bool orbits) {
  lines.clear();
  if (!orbits || !system) return;

  std::optional<size_t> selected_body;
  // Body indices repeat between systems, so the star must match too, or another system's selection
  // would highlight an orbit here.
  if (selected && selected->kind == SelectionTarget::Body && selected->star == system->star) {
    selected_body = selected->body;
  }

  const std::vector<SystemBody>& bodies = system->bodies;
  auto position = [&](size_t i) { return i < system->positions.size() ? system->positions[i] : Vec3{}; };
  std::array<Float4, ORBIT_SEGMENTS + 1> points;

  for (size_t i = 0; i < bodies.size(); ++i) {
    const SystemBody& body = bodies[i];
    if (!body.orbit || !body.parent) continue;
    const OrbitElements& orbit = *body.orbit;

    Vec3 parent = position(*body.parent);
    double parent_distance = std::max(length(parent - camera), 1.0);
    double apparent = orbit.semi_major_axis / parent_distance;
    if (apparent < 0.004) continue;
    // Fades in rather than popping: a ratio of 0.004 gives 0, 0.024 gives 0.5, and 0.044 or more
    // gives 1.
    double size_fade = std::clamp((apparent - 0.004) * 25, 0.0, 1.0);

    // Gone within 2 radii of the body itself, full beyond 30.
    double r = body.radius;
    double u = std::clamp((length(position(i) - camera) - 2 * r) / (30 * r - 2 * r), 0.0, 1.0);
    double fade = size_fade * smoothstep01(u);
    if (fade <= 0.01) continue;

    const std::array<float, 3>& rgb = selected_body == i         ? SELECTED_COLOUR
                                      : *body.parent == 0 ? PLANET_COLOUR
                                                          : MOON_COLOUR;
    float alpha = static_cast<float>(0.3 * fade);
    // The colour is premultiplied by alpha, which is at most 0.3.
    Float4 colour{rgb[0] * alpha, rgb[1] * alpha, rgb[2] * alpha, alpha};

    double M = mean_anomaly_at(orbit, t);
    // Subtracting the camera in doubles keeps nearby points precise once they become floats.
    Vec3 offset = parent - camera;
    for (int k = 0; k < ORBIT_SEGMENTS; ++k) {
      // Sampling starts at the mean anomaly for t, so point 0 lies where the body is now.
      points[k] = to_au(kepler_position(orbit, M + k * TWO_PI / ORBIT_SEGMENTS) + offset);
    }
    points[ORBIT_SEGMENTS] = points[0];  // closed exactly
    for (int k = 1; k <= ORBIT_SEGMENTS; ++k) {
      lines.push_back({points[k - 1], colour});
      lines.push_back({points[k], colour});
    }
  }
}

}  // namespace kc
