/*
 * Draws the content of the open menu tab and gathers what its buttons ask for. draw_menu_page
 * picks the page from app.ui.menu_tab, and the page places its rows through MenuLayout, which also
 * tells what lies on the visible part. Setting rows work on app.settings directly, while buttons
 * such as Delete append a UiAction for the caller, so the bookmark list keeps its order while it
 * is drawn. Page heights come from positions, whether or not a line was drawn, so scrolling does
 * not change them.
 */
#include "app/menu_pages.h"

#include <fmt/format.h>

#include "app/app.h"
#include "app/menu_rows.h"
#include "data/release.h"
#include "data/deep_sky_catalogue.h"
#include "data/exoplanet_catalogue.h"
#include "data/star_catalogue.h"
#include "ui/data_status_text.h"
#include "ui/menu_text.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace kc {
namespace {


// Bookmarks past this many are kept but not listed.
constexpr size_t BOOKMARKS_LISTED = 14;

// Joins several lambdas into one callable, so that std::visit picks the one whose parameter
// matches the member pointer held by the row.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Draws row k with the control that fits the type of row.field: double gives a slider, uint32_t a
// choice, bool a toggle. A new field type in the variant needs a lambda here, or the visit does
// not compile.
void setting_row(Ui& ui, Settings& settings, const SettingRow& row, const MenuLayout& l, int k) {
  if (!l.shows_row(k)) return;
  const float x = l.x, y = l.row_y(k), w = l.w, h = l.h;
  std::visit(Overloaded{
                 [&](double Settings::*f) {
                   ui_slider(ui, row.label, settings.*f, row.log, row.format, x, y, w, h, row.min, row.max);
                 },
                 [&](uint32_t Settings::*f) {
                   uint32_t index = choice_index(row, settings.*f);
                   // The field is written only when ui_choice returns true. A stored value missing
                   // from the row's table is shown as the last option, and drawing alone must not
                   // overwrite it.
                   if (ui_choice(ui, row.label, index, row.options, x, y, w, h)) settings.*f = choice_value(row, index);
                 },
                 [&](bool Settings::*f) { ui_toggle(ui, row.label, settings.*f, x, y, w, h); },
             },
             row.field);
}

// rows[i] lands in page row first + i, so a page can keep the rows above for its own text and
// buttons.
void setting_rows(Ui& ui, Settings& settings, std::span<const SettingRow> rows, const MenuLayout& l, int first) {
  for (size_t i = 0; i < rows.size(); ++i) setting_row(ui, settings, rows[i], l, first + static_cast<int>(i));
}

// The height of the rows up to and including row k, from the top of row 0.
float rows_height(const MenuLayout& l, int k) { return l.row_y(k) + l.h - l.y0; }

// A line of text with its top at y, drawn when it lies on the visible page;
// returns the bottom of the line.
float page_text(Ui& ui, const MenuLayout& l, Float4 colour, std::string_view text, float x, float y, float size) {
  // The visibility test needs the height in pixels, size * l.s, while draw_text is given the
  // unscaled size.
  if (l.shows(y, size * l.s)) draw_text(ui.glyphs, colour, text, x, y, size);
  return y + size * l.s;
}

// With s = 1 and h = 32, a line of size 14 starts (32 - 14) / 2 - 1 = 8 below the row's top.
void text_in_row(Ui& ui, const MenuLayout& l, int k, float size, Float4 colour, std::string_view text) {
  page_text(ui, l, colour, text, l.x + 10 * l.s, l.text_y(k, size), size);
}

// Lines of dim text below the rows, from the top of row k plus 8 s; returns
// the bottom of the last line.
float notes_from_row(Ui& ui, const MenuLayout& l, int k, std::span<const std::string_view> lines) {
  // bottom starts at y, so an empty list still gives a usable height.
  float y = l.row_y(k) + 8 * l.s, bottom = y;
  for (std::string_view line : lines) {
    bottom = page_text(ui, l, UI_DIM_TEXT, line, l.x + 10 * l.s, y, 13);
    // The step is 22 s but the last line adds only its own 13 s: at s = 1 three lines start 8, 30
    // and 52 below the row's top and end at 65.
    y += 22 * l.s;
  }
  return bottom;
}

// A button of the page, drawn and clickable only on the visible page.
bool page_button(Ui& ui, const MenuLayout& l, std::string_view label, bool highlighted, float x, float y, float w,
                 float h) {
  // The order matters: ui_button draws and reports the click in one call, so it must not run for a
  // button outside the visible part.
  return l.shows(y, h) && ui_button(ui, label, highlighted, x, y, w, h);
}

float simulation_page(Ui& ui, App& app, const MenuLayout& l, std::vector<UiAction>& actions) {
  const float s = l.s, y = l.row_y(0);
  text_in_row(ui, l, 0, 14, UI_TEXT, fmt::format("Universe seed: {}", app.settings.universe_seed));
  // Both buttons are 160 s wide and set from the right edge: this one ends 10 s before it, the
  // next one 10 s before this one begins.
  if (page_button(ui, l, "New random seed", false, l.x + l.w - 170 * s, y, 160 * s, l.h - 4 * s)) {
    actions.push_back({UiAction::NewSeed});
  }
  // The seed change itself is reported by the menu's closing comparison.
  if (page_button(ui, l, "Milky Way (0)", app.settings.universe_seed == 0, l.x + l.w - 340 * s, y, 160 * s,
                  l.h - 4 * s)) {
    app.settings.universe_seed = 0;
  }
  setting_rows(ui, app.settings, simulation_rows(), l, SIMULATION_FIRST_SETTING_ROW);
  // The notes start at row 3 whatever the length of simulation_rows, so the two have to be kept in
  // step.
  return notes_from_row(ui, l, 3, simulation_notes()) - l.y0;
}

// Row 0 holds the add button, so bookmark i stands in row i + 1. Only the first BOOKMARKS_LISTED
// are reachable from here.
float bookmarks_page(Ui& ui, App& app, const MenuLayout& l, std::vector<UiAction>& actions) {
  const float s = l.s;
  if (page_button(ui, l, "Bookmark this place (F5)", false, l.x, l.row_y(0), 220 * s, l.h)) {
    actions.push_back({UiAction::AddBookmark});
  }
  if (app.bookmarks.empty()) {
    return page_text(ui, l, UI_DIM_TEXT, "No bookmarks yet.", l.x + 10 * s, l.row_y(1) + 8 * s, 13) - l.y0;
  }
  const size_t listed = std::min(app.bookmarks.size(), BOOKMARKS_LISTED);
  for (size_t i = 0; i < listed; ++i) {
    const int k = static_cast<int>(i) + 1;
    // Skips rather than stops: on a scrolled page the first rows may be hidden while later ones
    // show.
    if (!l.shows_row(k)) continue;
    const float y = l.row_y(k);
    const UiInput& in = ui.input;
    if (l.x <= in.pointer_x && in.pointer_x < l.x + l.w && y <= in.pointer_y && in.pointer_y < y + l.h) {
      Float4 c = UI_ROW_HOVER;
      // Scales the alpha of the local copy only; the shared hover colour stays as it is.
      c.w *= ui.glyphs.opacity;
      push_rect(ui.glyphs, c, l.x, y, l.w, l.h);
    }
    text_in_row(ui, l, k, 14, UI_TEXT, app.bookmarks[i].name);
    // The actions carry a position in app.bookmarks, which holds only until an entry before it is
    // removed.
    const auto index = static_cast<uint32_t>(i);
    if (ui_button(ui, "Go", false, l.x + l.w - 180 * s, y + 3 * s, 80 * s, l.h - 6 * s)) {
      actions.push_back({UiAction::GoToBookmark, index});
    }
    if (ui_button(ui, "Delete", false, l.x + l.w - 92 * s, y + 3 * s, 80 * s, l.h - 6 * s)) {
      actions.push_back({UiAction::DeleteBookmark, index});
    }
  }
  // Row 0 counts too: two bookmarks at s = 1 and h = 32 give 2 * 34 + 32 = 100.
  return rows_height(l, static_cast<int>(listed));
}

// Rows at fixed places come first; from row 6 down a running y takes over, because the number of
// status lines and the download button vary.
float updates_page(Ui& ui, App& app, const MenuLayout& l, std::vector<UiAction>& actions) {
  const float s = l.s;
  text_in_row(ui, l, 0, 14, UI_TEXT, fmt::format("Installed version: {}", APP_VERSION));
  const bool release_known = app.update.release.has_value();
  text_in_row(ui, l, 1, 14, release_known ? UI_ACCENT : UI_DIM_TEXT, app.update.status);
  text_in_row(ui, l, 2, 13, UI_DIM_TEXT, fmt::format("Update channel: {}", update_channel_text(RELEASE_URL)));
  if (page_button(ui, l, "Check for updates", false, l.x, l.row_y(3), 200 * s, l.h)) {
    actions.push_back({UiAction::CheckUpdates});
  }
  if (release_known &&
      page_button(ui, l, "Install update & restart", true, l.x + 210 * s, l.row_y(3), 220 * s, l.h)) {
    actions.push_back({UiAction::InstallUpdate});
  }
  setting_rows(ui, app.settings, updates_rows(), l, UPDATES_FIRST_SETTING_ROW);

  // The download state, the chosen pack and the catalogues are taken once.
  const DataStatus status = data_status();
  // Holding the shared_ptr keeps the pack alive for both uses of pack.get() below.
  const std::shared_ptr<const DataPackInfo> pack = data_pack_info();
  CatalogueCounts counts;
  // A catalogue that is not there leaves its count at the default.
  if (auto stars = star_catalogue()) counts.stars = stars->star_count();
  if (auto exo = exoplanet_catalogue()) counts.exoplanet_systems = exo->size();
  if (auto dso = deep_sky_catalogue()) counts.deep_sky_objects = dso->size();
  float y = l.row_y(6) + 10 * s;
  std::vector<std::string> lines = wrap_words(data_status_text(status, pack.get(), counts), status_wrap_limit(l.w, s));
  // Three lines at most; the rest are left out.
  if (lines.size() > 3) lines.resize(3);
  for (const std::string& line : lines) {
    page_text(ui, l, UI_TEXT, line, l.x + 10 * s, y, 13);
    y += 20 * s;
  }
  if (data_download_offered(status, pack.get())) {
    if (page_button(ui, l, "Download real-universe data", true, l.x, y + 4 * s, 260 * s, l.h)) {
      actions.push_back({UiAction::DownloadData});
    }
    // Advances even when the button is scrolled out of view; otherwise the lines below and the
    // page height would shift with scrolling.
    y += 4 * s + 34 * s;
  }
  const float x = l.x + 10 * s;
  y += 6 * s;
  page_text(ui, l, UI_DIM_TEXT, "Data: AT-HYG (Hipparcos, Tycho-2, Gaia DR3), Open Exoplanet Catalogue, OpenNGC,", x, y,
            12);
  y += 18 * s;
  page_text(ui, l, UI_DIM_TEXT, "Solar System Scope, NASA/JPL/USGS - see data/CREDITS.txt for licences.", x, y, 12);
  y += 22 * s;
  page_text(ui, l, UI_DIM_TEXT, fmt::format("GPU: {}", app.display.adapter_text), x, y, 13);
  y += 22 * s;
  // At s = 1, with three status lines and the download button, this line starts at 380 and the
  // page is 393 high; with neither, it is 295 high.
  const float bottom = page_text(ui, l, UI_DIM_TEXT,
                                 fmt::format("Settings file: {}", (config_dir() / SETTINGS_FILE_NAME).string()), x, y, 13);
  return bottom - l.y0;
}

}  // namespace

// The tab is a plain number, so a value that matches none of the cases shows the updates page.
float draw_menu_page(Ui& ui, App& app, const MenuLayout& l, std::vector<UiAction>& actions) {
  const auto rows_page = [&](std::span<const SettingRow> rows) {
    setting_rows(ui, app.settings, rows, l, 0);
    return rows_height(l, static_cast<int>(rows.size()) - 1);
  };
  switch (app.ui.menu_tab) {
    case static_cast<uint32_t>(MenuTab::Graphics): return rows_page(graphics_rows());
    case static_cast<uint32_t>(MenuTab::Display): return rows_page(display_rows());
    case static_cast<uint32_t>(MenuTab::Controls):
      setting_rows(ui, app.settings, controls_rows(), l, 0);
      // The help starts in the row after the last setting, so it moves down by itself when
      // controls_rows grows.
      return notes_from_row(ui, l, static_cast<int>(controls_rows().size()), controls_help_lines()) - l.y0;
    case static_cast<uint32_t>(MenuTab::Simulation): return simulation_page(ui, app, l, actions);
    case static_cast<uint32_t>(MenuTab::Bookmarks): return bookmarks_page(ui, app, l, actions);
    default: return updates_page(ui, app, l, actions);
  }
}

}  // namespace kc
