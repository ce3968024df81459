#pragma once
// A position in the galactic frame with millimetre precision anywhere in the
// galaxy: a cube index (edge SECTOR_M) and metres inside the cube.

#include <cstdint>

#include "base/math/vec3.h"

namespace kc {

struct UniversePos {
  int64_t sector[3] = {0, 0, 0};
  double offset[3] = {0, 0, 0};  // each in [0, SECTOR_M)

  bool operator==(const UniversePos&) const = default;
};

UniversePos universe_pos_from_ly(const Vec3& ly);
Vec3 universe_pos_to_ly(const UniversePos& p);
// a - b in metres; sectors are subtracted first so short distances stay exact.
Vec3 universe_pos_delta(const UniversePos& a, const UniversePos& b);
// p moved by d metres, normalised.
UniversePos universe_pos_add(const UniversePos& p, const Vec3& d);

}  // namespace kc
