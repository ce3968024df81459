#pragma once
// The six pages of the menu, drawn into the content area beside the tabs.

#include <vector>

#include "ui/ui_action.h"

namespace kc {

struct App;
struct Ui;

// Where a page stands: the UI scale, the content's left edge and width, the
// row height and the top of row 0 (above the page's top when it is scrolled).
// Rows are 34 s apart. Only what lies wholly between clip_top and clip_bottom
// is drawn, and only what is drawn takes the pointer.
struct MenuLayout {
  float s = 1;
  float x = 0, w = 0;
  float h = 32;
  float y0 = 0;
  float clip_top = -1e30f, clip_bottom = 1e30f;

  float row_y(int k) const { return y0 + 34 * s * static_cast<float>(k); }
  // The top of a text line of the given size set in row k.
  float text_y(int k, float size) const { return row_y(k) + (h - size * s) / 2 - s; }
  // Whether a band from y, height band_h, lies on the visible part of the page.
  bool shows(float y, float band_h) const { return y >= clip_top - 0.5f && y + band_h <= clip_bottom + 0.5f; }
  bool shows_row(int k) const { return shows(row_y(k), h); }
};

// Draws the page of app.menu_tab and appends the actions of its buttons.
// Returns the height of the page's content from the top of row 0.
float draw_menu_page(Ui& ui, App& app, const MenuLayout& layout, std::vector<UiAction>& actions);

}  // namespace kc
