#include "app/build_ui.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/hud.h"
#include "app/hud_overlay.h"
#include "app/menu_pages.h"
#include "data/release.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace kc {
namespace {

constexpr Float4 PANEL_FILL{0.035f, 0.043f, 0.065f, 0.95f};
constexpr Float4 BACKDROP{0, 0, 0, 0.45f};
constexpr Float4 HEADER{0.05f, 0.07f, 0.11f, 1.0f};
constexpr Float4 RESULT_SELECTED{0.14f, 0.30f, 0.55f, 1.0f};
constexpr Float4 RESULT_UNDER_POINTER{0.09f, 0.12f, 0.19f, 0.95f};

constexpr const char* TAB_LABELS[MENU_TAB_COUNT] = {"Graphics", "Display", "Controls",
                                                     "Simulation", "Bookmarks", "Updates"};

bool inside(const UiInput& in, float x, float y, float w, float h) {
  return x <= in.pointer_x && in.pointer_x < x + w && y <= in.pointer_y && in.pointer_y < y + h;
}

void solid(Ui& ui, float x, float y, float w, float h, Float4 colour) {
  colour.w *= ui.glyphs.opacity;
  push_rect(ui.glyphs, colour, x, y, w, h);
}

// A panel keeps any press, hold or wheel step over it from the scene.
void guard_pointer(Ui& ui, float x, float y, float w, float h) {
  const UiInput& in = ui.input;
  if (inside(in, x, y, w, h) && (in.clicked || in.held || in.wheel != 0)) ui.click_consumed = true;
}

bool release_known(const App& app) { return app.update.release.has_value(); }

// Where this frame's HUD stands, for the pointer's events until the next build.
InterfaceArea drawn_area(const HudLayout& layout, bool buttons, bool search_box) {
  InterfaceArea area;
  if (buttons) {
    area.controls.push_back(layout.menu_button);
    if (layout.update_button) area.controls.push_back(*layout.update_button);
  }
  if (search_box) area.controls.push_back(layout.search->rect);
  area.parts = layout.rects();
  return area;
}

// The buttons stand where the HUD's layout puts them, at its scale.
void hud_buttons(Ui& ui, App& app, const HudLayout& layout) {
  const float hud_scale = ui.scale;
  ui.scale = ui.glyphs.scale = layout.scale;
  const ScreenRect& menu = layout.menu_button;
  if (ui_button(ui, "Menu  (Esc)", false, menu.x, menu.y, menu.w, menu.h)) app.flags.menu_open = true;
  if (const std::optional<ScreenRect>& update = layout.update_button;
      update && ui_button(ui, "Update available", true, update->x, update->y, update->w, update->h)) {
    app.flags.menu_open = true;
    app.ui.menu_tab = static_cast<uint32_t>(MenuTab::Updates);
  }
  ui.scale = ui.glyphs.scale = hud_scale;
}

// The box and its rows stand where the HUD's layout puts them, at its scale:
// a run of the results with the chosen one in it.
void search_box(Ui& ui, App& app, const PlacedSearchBox& box, float layout_scale, bool menu_open) {
  const float hud_scale = ui.scale;
  ui.scale = ui.glyphs.scale = layout_scale;
  const float s = ui.scale;
  const UiInput& in = ui.input;
  const float bw = box.rect.w, x0 = box.rect.x, y0 = box.rect.y, hb = box.rect.h;
  const float row = SEARCH_ROW_HEIGHT * s;
  draw_panel(ui, PANEL_FILL, x0, y0, bw, hb);
  guard_pointer(ui, x0, y0, bw, hb);

  const float qy = y0 + 4 * s + (row - 15 * s) / 2 - s;
  const std::string& query = *app.ui.search_query;
  if (query.empty()) {
    draw_text(ui.glyphs, UI_DIM_TEXT, "Search stars, planets, exoplanets, galaxies, nebulae...", x0 + 12 * s, qy, 15);
  } else {
    const char* cursor = (app.frame.frame_counter / 30) % 2 == 0 ? "_" : " ";
    draw_text(ui.glyphs, UI_TEXT, query + cursor, x0 + 12 * s, qy, 15);
  }

  std::optional<SelectionTarget> clicked;
  for (size_t k = 0; k < box.rows; ++k) {
    const size_t i = box.first + k;
    const float yi = box.row_y(k, s);
    const bool over = inside(in, x0, yi, bw, row);
    if (i == app.ui.search_selected) {
      solid(ui, x0 + 4 * s, yi, bw - 8 * s, row, RESULT_SELECTED);
    } else if (over) {
      solid(ui, x0 + 4 * s, yi, bw - 8 * s, row, RESULT_UNDER_POINTER);
    }
    draw_text(ui.glyphs, UI_TEXT, app.ui.search_results[i].label, x0 + 14 * s, yi + (row - 14 * s) / 2 - s, 14);
    // The menu lies over the results and takes the click itself.
    if (in.clicked && over && !menu_open) {
      clicked = app.ui.search_results[i].target;
      ui.click_consumed = true;
    }
  }
  app.ui.search_first_shown = box.first;
  if (clicked) {
    app.ui.search_query.reset();
    app.targets.selected = *clicked;
    start_autopilot(app, *clicked);
  }
  ui.scale = ui.glyphs.scale = hud_scale;
}

// Every setting the menu can change, to tell whether a frame changed any.
bool settings_differ(const Settings& a, const Settings& b) { return !(a == b); }

constexpr float MENU_MIN_WIDTH = 760;   // the panel width the page rows need, in m
constexpr float MENU_MIN_HEIGHT = 422;  // the tabs and the footer buttons, in m

// The whole rows a wheel movement scrolls: at least one for any movement.
int wheel_rows(float wheel) { return static_cast<int>(std::copysign(std::ceil(std::abs(wheel)), wheel)); }

// How many rows a page of this height must scroll to show its end.
uint32_t scroll_limit(float content_h, float view_h, float step) {
  if (content_h <= view_h + 0.5f) return 0;
  return static_cast<uint32_t>(std::ceil((content_h - view_h - 0.5f) / step));
}

// The scroll bar beside a page taller than its band: a press on it, or a drag
// begun there, puts the thumb under the pointer.
void scroll_bar(Ui& ui, const MenuFrame& f, uint32_t& scroll, uint32_t limit) {
  const float m = f.m;
  const float top = f.page_top(), view_h = f.page_bottom() - top;
  const float x = f.px + f.pw - 14 * m;
  const float thumb_h =
      std::max(view_h * view_h / (view_h + 34 * m * static_cast<float>(limit)), std::min(24 * m, view_h));
  const UiInput& in = ui.input;
  const bool pressed_here = in.clicked && inside(in, f.px + f.pw - 16 * m, top, 16 * m, view_h);
  if (pressed_here) ui.pressed = &scroll;
  // A press and release within one frame counts as well.
  if (pressed_here || (in.held && ui.pressed == &scroll)) {
    const float t = std::clamp((in.pointer_y - top - thumb_h / 2) / std::max(view_h - thumb_h, 1.0f), 0.0f, 1.0f);
    scroll = static_cast<uint32_t>(std::lround(t * static_cast<float>(limit)));
    ui.click_consumed = true;
  }
  const float thumb_y = top + (view_h - thumb_h) * static_cast<float>(scroll) / static_cast<float>(limit);
  solid(ui, x, top, 8 * m, view_h, UI_SLIDER_TRACK);
  solid(ui, x, thumb_y, 8 * m, thumb_h, ui.pressed == &scroll ? UI_ACCENT : UI_DIM_TEXT);
}

void menu(Ui& ui, App& app, float W, float H, std::vector<UiAction>& actions) {
  const Settings before = app.settings;
  const MenuFrame f = menu_frame(ui.scale, W, H);
  const float m = f.m, px = f.px, py = f.py, pw = f.pw, ph = f.ph;
  // Everything of the menu is laid out and drawn at its own scale.
  const float hud_scale = ui.scale;
  ui.scale = m;
  ui.glyphs.scale = m;

  solid(ui, 0, 0, W, H, BACKDROP);
  draw_panel(ui, PANEL_FILL, px, py, pw, ph);
  guard_pointer(ui, px, py, pw, ph);

  solid(ui, px, py, pw, 44 * m, HEADER);
  draw_text(ui.glyphs, UI_ACCENT, "KORVANE COSMOS", px + 18 * m, py + 12 * m, 18);
  const float advance18 = 18 * m * 18 / 34 * 0.92f;
  draw_text(ui.glyphs, UI_DIM_TEXT, fmt::format("v{}", APP_VERSION), px + 18 * m + 20 * advance18, py + 15 * m, 13);
  if (ui_button(ui, "X", false, px + pw - 40 * m, py + 8 * m, 28 * m, 28 * m)) actions.push_back({UiAction::CloseMenu});

  for (uint32_t k = 0; k < MENU_TAB_COUNT; ++k) {
    std::string label = TAB_LABELS[k];
    if (k == static_cast<uint32_t>(MenuTab::Updates) && release_known(app)) label += "  *";
    if (ui_button(ui, label, app.ui.menu_tab == k, px + 12 * m, py + 56 * m + 40 * m * static_cast<float>(k), 150 * m,
                  34 * m)) {
      app.ui.menu_tab = k;
    }
  }

  const float fx = px + 12 * m;
  if (ui_button(ui, "Screenshot (F12)", false, fx, py + ph - 126 * m, 150 * m, 34 * m)) {
    actions.push_back({UiAction::Screenshot});
  }
  if (ui_button(ui, "Resume (Esc)", false, fx, py + ph - 86 * m, 150 * m, 34 * m)) {
    actions.push_back({UiAction::CloseMenu});
  }
  if (ui_button(ui, "Quit", false, fx, py + ph - 46 * m, 150 * m, 34 * m)) actions.push_back({UiAction::Quit});

  // The page: clipped to its band and scrolled by whole rows. While it
  // scrolls, the wheel over it scrolls it rather than moving a slider.
  const uint32_t tab = std::min(app.ui.menu_tab, MENU_TAB_COUNT - 1);
  const float top = f.page_top(), view_h = f.page_bottom() - top, step = 34 * m;
  uint32_t& scroll = app.ui.menu_scroll[tab];
  const uint32_t known_limit = scroll_limit(app.ui.menu_page_height[tab] * m, view_h, step);
  scroll = std::min(scroll, known_limit);
  const float wheel = ui.input.wheel;
  const bool wheel_over_page = wheel != 0 && inside(ui.input, px + 178 * m, top, pw - 178 * m, view_h);
  if (known_limit > 0 && wheel_over_page) ui.input.wheel = 0;
  MenuLayout layout{m, px + 178 * m, pw - 194 * m, 32 * m, top - step * static_cast<float>(scroll), top,
                    f.page_bottom()};
  const float page_h = draw_menu_page(ui, app, layout, actions);
  ui.input.wheel = wheel;
  app.ui.menu_page_height[tab] = page_h / m;
  const uint32_t limit = scroll_limit(page_h, view_h, step);
  if (limit > 0) {
    if (wheel_over_page) {
      scroll = static_cast<uint32_t>(
          std::clamp(static_cast<int>(scroll) - wheel_rows(wheel), 0, static_cast<int>(limit)));
    }
    scroll_bar(ui, f, scroll, limit);
  }
  scroll = std::min(scroll, limit);

  // A reset asks for a second click within a few seconds.
  const bool armed = app.ui.reset_confirm_seconds > 0;
  if (ui_button(ui, armed ? "Click again to reset" : "Reset to defaults", armed, px + pw - 170 * m, py + ph - 38 * m,
                150 * m, 28 * m)) {
    if (armed) {
      actions.push_back({UiAction::ResetDefaults});
      app.ui.reset_confirm_seconds = 0;
    } else {
      app.ui.reset_confirm_seconds = RESET_CONFIRM_SECONDS;
    }
  }

  clamp_settings(app.settings);
  if (settings_differ(app.settings, before)) actions.push_back({UiAction::SettingsChanged});
  ui.scale = hud_scale;
  ui.glyphs.scale = hud_scale;
}

}  // namespace

MenuFrame menu_frame(float s, float W, float H) {
  MenuFrame f;
  f.m = std::max(std::min({s, W / (MENU_MIN_WIDTH + 40), H / (MENU_MIN_HEIGHT + 40)}), 0.05f);
  f.pw = std::min(860 * f.m, W - 40 * f.m);
  f.ph = std::min(640 * f.m, H - 40 * f.m);
  f.px = (W - f.pw) / 2;
  f.py = (H - f.ph) / 2;
  return f;
}

std::vector<UiAction> build_ui(App& app) {
  // Read once: a HUD button that opens the menu this frame must not also
  // press a menu control drawn under the pointer.
  const bool menu_open = app.flags.menu_open;
  const float W = static_cast<float>(app.frame.window_size[0]);
  const float H = static_cast<float>(app.frame.window_size[1]);

  GlyphList list = new_glyph_list(app.lists.glyphs.scale);
  std::swap(app.lists.glyphs, list);
  GlyphList& glyphs = app.lists.glyphs;
  const HudLayout layout = draw_hud_layers(app, glyphs);

  Ui ui = make_ui(glyphs, app.ui.ui_input, app.ui.pressed_control);
  std::vector<UiAction> actions;
  if (!menu_open) hud_buttons(ui, app, layout);
  if (app.ui.search_query && layout.search) search_box(ui, app, *layout.search, layout.scale, menu_open);
  if (menu_open) {
    menu(ui, app, W, H, actions);
    ui.click_consumed = true;
  } else {
    app.ui.reset_confirm_seconds = 0;
  }
  app.flags.ui_has_pointer = ui.pointer_over_ui || ui.click_consumed;
  app.ui.interface_area = drawn_area(layout, !menu_open, app.ui.search_query && layout.search);
  app.ui.pressed_control = ui.input.held ? ui.pressed : nullptr;
  return actions;
}

}  // namespace kc
