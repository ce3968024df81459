#pragma once
// The view the program opens with: close to Earth on its sunlit side, looking
// at it.

#include <cstddef>

#include "base/math/quat.h"
#include "sim/system.h"
#include "sim/universe_pos.h"

namespace kc {

struct StartView {
  UniversePos position;
  Quat orientation;
  size_t earth = 0;  // body index of Earth (0, the star, when there is none)
};

// system: the Solar System with its body positions at the start time.
StartView start_view(const StarSystem& system);

}  // namespace kc
