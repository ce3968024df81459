#pragma once
// Orientation helpers. The camera looks along its local -Z axis with +Y up and
// +X right; an orientation q maps a local vector v to the world as q v q*.

#include "base/math/quat.h"

namespace kc {

struct LookRotation {
  Quat rotation;
  bool has_right = false;  // false only for a zero direction
};

// The orientation whose -Z axis points along direction and whose +Y axis lies
// in the plane of direction and up.
LookRotation look_rotation(const Vec3& direction, const Vec3& up);

inline Vec3 quat_up(const Quat& q) { return quat_rotate(q, {0, 1, 0}); }
inline Vec3 quat_forward(const Quat& q) { return quat_rotate(q, {0, 0, -1}); }
inline Vec3 quat_right(const Quat& q) { return quat_rotate(q, {1, 0, 0}); }

}  // namespace kc
