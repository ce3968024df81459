#pragma once
// A saved place: name, position, orientation and simulated time.

#include <string>

#include "base/math/quat.h"
#include "sim/universe_pos.h"

namespace kc {

struct Bookmark {
  std::string name;
  UniversePos position;
  Quat orientation;  // (x, y, z, w); normalised only when the bookmark is used
  double time = 0;   // simulated seconds since J2000

  bool operator==(const Bookmark&) const = default;
};

}  // namespace kc
