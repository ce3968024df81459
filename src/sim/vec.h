#pragma once
// Small double-precision vector and quaternion types. Quaternions are stored
// (x, y, z, w) with the scalar part last.

#include <cmath>

namespace kc {

struct Vec3 {
  double x = 0, y = 0, z = 0;

  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;

  constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr Vec3 operator*(double s, const Vec3& v) { return v * s; }
constexpr double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr double length_squared(const Vec3& v) { return dot(v, v); }
inline double length(const Vec3& v) { return std::sqrt(dot(v, v)); }
// v / |v|, or zero for a zero vector.
inline Vec3 normalize_or_zero(const Vec3& v) {
  double l = length(v);
  return l > 0 ? v / l : Vec3{};
}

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

}  // namespace kc
