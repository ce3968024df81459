#pragma once
// What the user points at: a star, a body of the current system or a deep-sky
// object; and the state of an autopilot flight toward one. No selection at all
// is an empty std::optional<SelectionTarget>.

#include <cstdint>
#include <optional>

#include "base/math/quat.h"
#include "sim/star.h"

namespace kc {

struct SelectionTarget {
  enum Kind : uint8_t { Star = 0, Body = 1, DeepSky = 2 };

  Kind kind = Star;
  ObjectId star;          // Star: the star; Body: the star of the body's system
  uint64_t body = 0;      // Body: index in that system
  uint32_t deep_sky = 0;  // DeepSky: index in the deep-sky catalogue

  static constexpr SelectionTarget star_target(const ObjectId& id) { return {Star, id, 0, 0}; }
  static constexpr SelectionTarget body_target(const ObjectId& system_star, uint64_t index) {
    return {Body, system_star, index, 0};
  }
  static constexpr SelectionTarget deep_sky_target(uint32_t index) { return {DeepSky, ObjectId::none(), 0, index}; }

  // Equal when the kinds and the fields the kind uses are equal.
  constexpr bool operator==(const SelectionTarget& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case Star: return star == o.star;
      case Body: return star == o.star && body == o.body;
      case DeepSky: return deep_sky == o.deep_sky;
    }
    return false;
  }
};

struct AutopilotState {
  std::optional<SelectionTarget> target;  // empty: no flight
  double elapsed = 0;                     // seconds flown
  double duration = 0;                    // planned flight time, seconds
  double start_distance = 0;              // metres to the target at the start, at least 1
  double standoff = 0;                    // metres from the target's centre where the flight ends
  Vec3 direction;                         // unit direction from the camera toward the target at the start
  Quat start_orientation;                 // camera orientation at the start
};

}  // namespace kc
