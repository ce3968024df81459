#pragma once
// The facts about the selected object that the HUD shows in its top-right
// panel: a star, a black hole, a body of the current system or a deep-sky
// object, each with its own fixed sequence of lines.

#include <vector>

#include "sim/selection.h"
#include "ui/text_layout.h"

namespace kc {

struct App;

inline constexpr Float4 INFO_TITLE_COLOR{0.45f, 0.78f, 1.0f, 1.0f};
inline constexpr Float4 INFO_KIND_COLOR{0.92f, 0.95f, 1.0f, 1.0f};
inline constexpr Float4 INFO_TEXT_COLOR{0.62f, 0.68f, 0.78f, 1.0f};

// Empty when the target cannot be placed or resolved.
std::vector<HudLine> build_info_panel(const App& app, const SelectionTarget& target);

}  // namespace kc
