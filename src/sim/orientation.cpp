/*
 * Builds a camera attitude from a view direction and an up hint: three perpendicular axes are
 * formed, written as a rotation matrix and converted to a unit quaternion.
 */
#include "sim/orientation.h"

#include <cmath>

namespace kc {

LookRotation look_rotation(const Vec3& direction, const Vec3& up) {
  double d2 = length_squared(direction);
  Vec3 f = d2 > 0 ? direction / std::sqrt(d2) : Vec3{};
  Vec3 r = cross(f, up);
  // Up parallel to the view gives no cross product, so another axis stands in for it; a zero
  // direction stays zero here and ends with has_right false.
  if (length_squared(r) < 1e-12) {
    Vec3 fallback = std::abs(f.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    r = normalize_or_zero(cross(f, fallback));
  }
  double rl = length(r);
  bool has_right = rl > 0;
  r = has_right ? r / rl : Vec3{};
  Vec3 u = cross(r, f);

  // Columns of the rotation: r (+X), u (+Y), -f (+Z).
  double m00 = r.x, m10 = r.y, m20 = r.z;
  double m01 = u.x, m11 = u.y, m21 = u.z;
  double m02 = -f.x, m12 = -f.y, m22 = -f.z;
  Quat q;
  double trace = m00 + m11 + m22;
  // A half turn has trace -1, which would make s zero here, so the other branches take their root
  // from the largest diagonal entry.
  if (trace > 0) {
    double s = std::sqrt(trace + 1.0) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25 * s};
  } else if (m00 > m22 && m00 > m11) {
    double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
    q = {0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s};
  }
  return {normalize(q), has_right};
}

}  // namespace kc
