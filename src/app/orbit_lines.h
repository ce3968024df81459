#pragma once
// The orbit lines of the current star system: a closed line of 180 segments
// around each orbit's parent, faded out when the orbit is too small to read or
// the camera is close to the body, the selected body's orbit highlighted.

#include <optional>
#include <vector>

#include "base/math/vec3.h"
#include "render/records.h"
#include "sim/selection.h"
#include "sim/system.h"

namespace kc {

inline constexpr int ORBIT_SEGMENTS = 180;

// Fills lines (cleared first) with a line list, two vertices per segment,
// positions in astronomical units relative to the camera. camera: the camera
// offset from the system's star in metres; t: simulated time.
void build_orbit_lines(std::vector<LineVertex>& lines, const StarSystem* system, const Vec3& camera, double t,
                       const std::optional<SelectionTarget>& selected, bool orbits);

}  // namespace kc
