#include "app/build_ui.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/hud.h"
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

void hud_buttons(Ui& ui, App& app, float W, float H) {
  const float s = ui.scale;
  if (ui_button(ui, "Menu  (Esc)", false, W - 108 * s, H - 40 * s, 96 * s, 28 * s)) app.flags.menu_open = true;
  if (release_known(app) &&
      ui_button(ui, "Update available", true, W - 2.6f * 96 * s - 24 * s, H - 40 * s, 1.6f * 96 * s, 28 * s)) {
    app.flags.menu_open = true;
    app.ui.menu_tab = static_cast<uint32_t>(MenuTab::Updates);
  }
}

void search_box(Ui& ui, App& app, float W, bool menu_open) {
  const float s = ui.scale;
  const UiInput& in = ui.input;
  const float bw = std::min(560 * s, W - 40 * s);
  const float x0 = (W - bw) / 2;
  const float y0 = 70 * s;
  const size_t n = app.ui.search_results.size();
  const float hb = static_cast<float>(n + 1) * 30 * s + 12 * s;
  draw_panel(ui, PANEL_FILL, x0, y0, bw, hb);
  guard_pointer(ui, x0, y0, bw, hb);

  const float qy = y0 + 4 * s + (30 * s - 15 * s) / 2 - s;
  const std::string& query = *app.ui.search_query;
  if (query.empty()) {
    draw_text(ui.glyphs, UI_DIM_TEXT, "Search stars, planets, exoplanets, galaxies, nebulae...", x0 + 12 * s, qy, 15);
  } else {
    const char* cursor = (app.frame.frame_counter / 30) % 2 == 0 ? "_" : " ";
    draw_text(ui.glyphs, UI_TEXT, query + cursor, x0 + 12 * s, qy, 15);
  }

  std::optional<SelectionTarget> clicked;
  for (size_t i = 0; i < n; ++i) {
    const float yi = y0 + 6 * s + static_cast<float>(i + 1) * 30 * s;
    const bool over = inside(in, x0, yi, bw, 30 * s);
    if (i == app.ui.search_selected) {
      solid(ui, x0 + 4 * s, yi, bw - 8 * s, 30 * s, RESULT_SELECTED);
    } else if (over) {
      solid(ui, x0 + 4 * s, yi, bw - 8 * s, 30 * s, RESULT_UNDER_POINTER);
    }
    draw_text(ui.glyphs, UI_TEXT, app.ui.search_results[i].label, x0 + 14 * s, yi + (30 * s - 14 * s) / 2 - s, 14);
    // The menu lies over the results and takes the click itself.
    if (in.clicked && over && !menu_open) {
      clicked = app.ui.search_results[i].target;
      ui.click_consumed = true;
    }
  }
  if (clicked) {
    app.ui.search_query.reset();
    app.targets.selected = *clicked;
    start_autopilot(app, *clicked);
  }
}

// Every setting the menu can change, to tell whether a frame changed any.
bool settings_differ(const Settings& a, const Settings& b) { return !(a == b); }

void menu(Ui& ui, App& app, float W, float H, std::vector<UiAction>& actions) {
  const float s = ui.scale;
  const Settings before = app.settings;

  solid(ui, 0, 0, W, H, BACKDROP);
  const float pw = std::min(860 * s, W - 40 * s);
  const float ph = std::min(640 * s, H - 40 * s);
  const float px = (W - pw) / 2;
  const float py = (H - ph) / 2;
  draw_panel(ui, PANEL_FILL, px, py, pw, ph);
  guard_pointer(ui, px, py, pw, ph);

  solid(ui, px, py, pw, 44 * s, HEADER);
  draw_text(ui.glyphs, UI_ACCENT, "KORVANE COSMOS", px + 18 * s, py + 12 * s, 18);
  const float advance18 = 18 * s * 18 / 34 * 0.92f;
  draw_text(ui.glyphs, UI_DIM_TEXT, fmt::format("v{}", APP_VERSION), px + 18 * s + 20 * advance18, py + 15 * s, 13);
  if (ui_button(ui, "X", false, px + pw - 40 * s, py + 8 * s, 28 * s, 28 * s)) actions.push_back({UiAction::CloseMenu});

  for (uint32_t k = 0; k < MENU_TAB_COUNT; ++k) {
    std::string label = TAB_LABELS[k];
    if (k == static_cast<uint32_t>(MenuTab::Updates) && release_known(app)) label += "  *";
    if (ui_button(ui, label, app.ui.menu_tab == k, px + 12 * s, py + 56 * s + 40 * s * static_cast<float>(k), 150 * s,
                  34 * s)) {
      app.ui.menu_tab = k;
    }
  }

  const float fx = px + 12 * s;
  if (ui_button(ui, "Screenshot (F12)", false, fx, py + ph - 126 * s, 150 * s, 34 * s)) {
    actions.push_back({UiAction::Screenshot});
  }
  if (ui_button(ui, "Resume (Esc)", false, fx, py + ph - 86 * s, 150 * s, 34 * s)) {
    actions.push_back({UiAction::CloseMenu});
  }
  if (ui_button(ui, "Quit", false, fx, py + ph - 46 * s, 150 * s, 34 * s)) actions.push_back({UiAction::Quit});

  MenuLayout layout{s, px + 178 * s, pw - 194 * s, 32 * s, py + 58 * s};
  draw_menu_page(ui, app, layout, actions);

  if (ui_button(ui, "Reset to defaults", false, px + pw - 170 * s, py + ph - 44 * s, 150 * s, 32 * s)) {
    actions.push_back({UiAction::ResetDefaults});
  }

  clamp_settings(app.settings);
  if (settings_differ(app.settings, before)) actions.push_back({UiAction::SettingsChanged});
}

}  // namespace

std::vector<UiAction> build_ui(App& app) {
  // Read once: a HUD button that opens the menu this frame must not also
  // press a menu control drawn under the pointer.
  const bool menu_open = app.flags.menu_open;
  const float W = static_cast<float>(app.frame.window_size[0]);
  const float H = static_cast<float>(app.frame.window_size[1]);

  GlyphList list = new_glyph_list(app.lists.glyphs.scale);
  std::swap(app.lists.glyphs, list);
  GlyphList& glyphs = app.lists.glyphs;
  draw_hud_layers(app, glyphs);

  Ui ui = make_ui(glyphs, app.ui.ui_input);
  std::vector<UiAction> actions;
  if (!menu_open) hud_buttons(ui, app, W, H);
  if (app.ui.search_query) search_box(ui, app, W, menu_open);
  if (menu_open) {
    menu(ui, app, W, H, actions);
    ui.click_consumed = true;
  }
  app.flags.ui_has_pointer = ui.pointer_over_ui || ui.click_consumed;
  return actions;
}

}  // namespace kc
