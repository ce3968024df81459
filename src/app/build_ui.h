#pragma once
// The one entry point of the interface: rebuilds the whole HUD and menu of a
// frame into a new glyph list and returns the actions of its controls.

#include <cstddef>
#include <vector>

#include "ui/text_layout.h"
#include "ui/ui_action.h"

namespace kc {

struct App;

// The time a first click on "Reset to defaults" waits for the second.
inline constexpr double RESET_CONFIRM_SECONDS = 3;

// The menu panel in a W x H window at UI scale s. The menu is laid out at its
// own scale m: s, or less where the window cannot hold the tab column with its
// footer (422 m high) or the 760 m wide panel the page rows need.
struct MenuFrame {
  float m = 1;
  float px = 0, py = 0, pw = 0, ph = 0;
  // The visible band of the page: from the top of row 0 to above the reset button.
  float page_top() const { return py + 58 * m; }
  float page_bottom() const { return py + ph - 40 * m; }
};
MenuFrame menu_frame(float s, float W, float H);

// Draws, each over the one before: world labels and the selection marker,
// the HUD overlay, the HUD buttons, the search box and the menu. With the
// menu closed the result is always empty.
std::vector<UiAction> build_ui(App& app);

}  // namespace kc
