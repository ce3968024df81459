#pragma once
// The one entry point of the interface: rebuilds the whole HUD and menu of a
// frame into a new glyph list and returns the actions of its controls.

#include <vector>

#include "ui/ui_action.h"

namespace kc {

struct App;

// Draws, each over the one before: world labels and the selection marker,
// the HUD overlay, the HUD buttons, the search box and the menu. With the
// menu closed the result is always empty.
std::vector<UiAction> build_ui(App& app);

}  // namespace kc
