/*
 * Turns catalogue objects into float records for drawing, working out each one's plane axes,
 * radiance, detail seed and bar flag.
 */
#include "ui/deep_sky_instances.h"

#include <algorithm>
#include <cmath>

#include "sim/units.h"

namespace kc {
namespace {

Float4 float4(const Vec3& v, double w) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
}

// Relies on the galaxy shapes coming first in the enumeration, up to IrregularGalaxy.
bool is_galaxy(uint8_t shape) { return shape <= IrregularGalaxy; }

}  // namespace

uint32_t dso_seed(const DeepSkyObject& object) {
  if (object.names.empty()) return 1;
  if (object.names[0].empty()) return 7;
  uint32_t h = 7;
  for (unsigned char b : object.names[0]) h = h * 31 + b;
  // The hash wraps in 32 bits; the remainder, below 1000, is exact as a float.
  return h % 1000;
}

bool dso_barred(std::string_view hubble_type) {
  return hubble_type.starts_with("SB") || hubble_type.find("B(") != std::string_view::npos;
}

double dso_radiance(const DeepSkyObject& object) {
  const double surface_brightness =
      dso_surface_brightness(object.magnitude, object.major_axis_arcmin, object.axis_ratio);
  // The power 0.55 compresses the range about 0.04: five magnitudes, a factor of 100, become a
  // factor of about 12.6.
  return 0.04 * std::pow(1.5 * std::pow(10.0, 7.4 - 0.4 * surface_brightness) / 0.04, 0.55);
}

std::vector<DsoInstance> build_dso_instances(const DeepSkyCatalogue& catalogue) {
  std::vector<DsoInstance> out;
  out.reserve(catalogue.size());
  for (const DeepSkyObject& o : catalogue) {
    if (o.shape == OpenCluster) continue;  // the star field already shows them
    Vec3 u2 = o.second_axis;
    if (is_galaxy(o.shape)) {
      // Tilt the disk toward the line of sight so that its outline seen from
      // the Sun has the catalogued axis ratio.
      const double k = std::clamp(o.axis_ratio, 0.08, 1.0);
      // With perpendicular unit axes v has length 1, and seen along view_dir its length is k. A
      // ratio of 0.5 mixes 0.5 of the second axis with 0.866 of the view direction.
      const Vec3 v = k * o.second_axis + std::sqrt(1 - k * k) * o.view_dir;
      const double v2 = length_squared(v);
      u2 = v2 > 0 ? v / std::sqrt(v2) : Vec3{};
    }
    // The Sun's position is subtracted in double precision, before narrowing to float.
    out.push_back(DsoInstance{
        .pos_r = float4(o.position - SUN_POSITION_LY, o.radius),
        .u1_kind = float4(o.first_axis, o.shape),
        .u2_ratio = float4(u2, o.axis_ratio),
        .params = {static_cast<float>(dso_radiance(o)), static_cast<float>(dso_seed(o)),
                   dso_barred(o.hubble_type) ? 1.0f : 0.0f, 0.0f},
    });
  }
  return out;
}

}  // namespace kc
