#pragma once
// Where a selection target is (its position and radius) and what it is
// called, when it resolves.

#include <optional>
#include <string>

#include "sim/selection.h"
#include "sim/universe_pos.h"

namespace kc {

struct App;

struct TargetPlace {
  UniversePos position;
  double radius = 0;  // metres
};

// A star resolves through the current system or the streamed list; a body only
// when it belongs to the current system; a deep-sky object through the loaded
// deep-sky catalogue (none while there is none).
std::optional<TargetPlace> target_position(const App& app, const SelectionTarget& target);

// The display name of a target; "?" when it does not resolve.
std::string target_name(const App& app, const SelectionTarget& target);

}  // namespace kc
