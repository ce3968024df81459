#pragma once
// The double-precision quaternion, stored (x, y, z, w) with the scalar part
// last; a unit quaternion q maps a vector v to q v q*.

#include <algorithm>
#include <cmath>

#include "base/math/vec3.h"

namespace kc {

struct Quat {
  double x = 0, y = 0, z = 0, w = 1;
  constexpr bool operator==(const Quat&) const = default;
};

// Hamilton product a * b (apply b first, then a).
constexpr Quat operator*(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
constexpr Quat conjugate(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }
inline double length(const Quat& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }
// q / |q|, or the identity when |q| is 0 or not finite.
inline Quat normalize(const Quat& q) {
  double l = length(q);
  if (!(l > 0) || !std::isfinite(l)) return {};
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}
// Rotation by angle (radians) about a unit axis.
inline Quat quat_from_axis_angle(const Vec3& axis, double angle) {
  double s = std::sin(angle * 0.5);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5)};
}

// q v q* for a unit quaternion q.
inline Vec3 quat_rotate(const Quat& q, const Vec3& v) {
  // v + 2w(u x v) + 2 u x (u x v), u the vector part.
  Vec3 u{q.x, q.y, q.z};
  Vec3 t = cross(u, v) * 2.0;
  return v + t * q.w + cross(u, t);
}

// The unit quaternion a share t of the way from `from` to `to` along the
// shorter arc; nearly equal rotations are blended linearly.
inline Quat slerp(const Quat& from, Quat to, double t) {
  double d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
  if (d < 0) {
    to = {-to.x, -to.y, -to.z, -to.w};
    d = -d;
  }
  double a, b;
  if (d > 0.9995) {
    a = 1 - t;
    b = t;
  } else {
    double theta = std::acos(std::max(d, -1.0));
    double sin_theta = std::sin(theta);
    a = std::sin((1 - t) * theta) / sin_theta;
    b = std::sin(t * theta) / sin_theta;
  }
  return normalize(Quat{a * from.x + b * to.x, a * from.y + b * to.y, a * from.z + b * to.z, a * from.w + b * to.w});
}

}  // namespace kc
