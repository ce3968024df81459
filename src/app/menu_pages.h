#pragma once
// The six pages of the menu, drawn into the content area beside the tabs.

#include <vector>

#include "ui/ui_action.h"

namespace kc {

struct App;
struct Ui;

// Where a page stands: the UI scale, the content's left edge and width, the
// row height and the top of row 0. Rows are 34 s apart.
struct MenuLayout {
  float s = 1;
  float x = 0, w = 0;
  float h = 32;
  float y0 = 0;

  float row_y(int k) const { return y0 + 34 * s * static_cast<float>(k); }
  // The top of a text line of the given size set in row k.
  float text_y(int k, float size) const { return row_y(k) + (h - size * s) / 2 - s; }
};

// Draws the page of app.menu_tab and appends the actions of its buttons.
void draw_menu_page(Ui& ui, App& app, const MenuLayout& layout, std::vector<UiAction>& actions);

}  // namespace kc
