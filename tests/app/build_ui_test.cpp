/*
 * Plays pointer input into build_ui one HUD frame at a time and checks the glyphs drawn, the
 * actions returned and the app state left behind. The fixture's frame() stores the input, builds
 * the HUD and carries out its actions, while build() stops before carrying them out; text() then
 * reads the drawn lines back from the glyph list. Tests at 1600 x 900 aim with fixed coordinates
 * that repeat the menu's layout at scale 1. Tests at other sizes find a label in the drawn text,
 * scrolling if needed, and aim from where it stands. Tests that depend on time or on a changed UI
 * scale run update_frame instead, which builds the HUD as part of a whole frame.
 */
#include "app/build_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <variant>

#include <fmt/format.h>

#include "../ui/glyph_text.h"
#include "app/app.h"
#include "app/commands.h"
#include "app/frame_update.h"
#include "app/hud_overlay.h"
#include "app/key_bindings.h"
#include "app/ui_actions.h"
#include "app_fixture.h"
#include "data/data_download.h"
#include "data/data_pack.h"
#include "data/release.h"
#include "ui/format.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using testing::find_line;
using testing::has_line;
using testing::read_glyph_text;
using testing::TextLine;

// The menu of a 1600 x 900 window at UI scale 1, as the menu frame lays it out.
constexpr float W = 1600, H = 900;
// The panel is centred: its corner is at (370, 130), the page column starts at x = 548 and is 666
// wide, and the first row starts at y = 188. A test that changes the window or the scale cannot
// aim with these.
constexpr float PW = 860, PH = 640, PX = (W - PW) / 2, PY = (H - PH) / 2;
constexpr float CX = PX + 178, CW = PW - 194, ROW_H = 32, ROW0 = PY + 58;
// Rows are 32 high but 34 apart, so 2 px lie between them: row 3 runs from y = 290 to 322 and its
// middle is 306.
float row_y(int k) { return ROW0 + 34.0f * static_cast<float>(k); }
float row_mid(int k) { return row_y(k) + ROW_H / 2; }
// The first tab's middle is at y = 203 and the sixth's (k = 5) at 403.
float tab_mid_y(uint32_t k) { return PY + 56 + 40.0f * static_cast<float>(k) + 17; }
constexpr float TAB_MID_X = PX + 12 + 75;
// A slider's track in any content row.
constexpr float TRACK_W = 0.38f * CW, TRACK_X = CX + CW - TRACK_W - 90;

// `clicked` marks the frame of the press and `held` a button that is down. With both left false
// the pointer only hovers.
UiInput pointer(float x, float y, bool clicked = false, bool held = false) {
  UiInput in;
  in.pointer_x = x;
  in.pointer_y = y;
  in.clicked = clicked;
  in.held = held;
  return in;
}
// A press sets both flags, since the button is still down at the end of its frame. A press
// released within the same frame is clicked without held, and a drag is held without clicked.
UiInput click(float x, float y) { return pointer(x, y, true, true); }
UiInput drag(float x, float y) { return pointer(x, y, false, true); }

// Gives each test an app with a config folder of its own and a window that matches the layout
// constants above.
struct BuildUiFixture : test::AppFixture {
  fs::path root;

  void SetUp() override {
    root = test::empty_test_folder("kc-build-ui");
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    // The config folder is set before the base set-up runs, so anything that looks up the settings
    // there already finds the test's empty folder.
    AppFixture::SetUp();
    app->frame.window_size[0] = static_cast<uint32_t>(W);
    app->frame.window_size[1] = static_cast<uint32_t>(H);
    // The constants hold for glyph scale 1. A build takes its scale from here, so a test of
    // another scale changes this value together with the window size.
    app->lists.glyphs.scale = 1;
  }
  void TearDown() override { fs::remove_all(root); }

  // One HUD build with this pointer, its actions carried out.
  std::vector<UiAction> frame(UiInput in = {}) {
    // The input is replaced whole before the build reads it, so a click lasts for one frame and
    // does not carry over into the next call.
    app->ui.ui_input = in;
    std::vector<UiAction> actions = build_ui(*app);
    handle_ui_actions(*app, actions);
    return actions;
  }
  // One HUD build whose actions are only returned.
  std::vector<UiAction> build(UiInput in) {
    // Suits actions that would quit, download or install. What build_ui changes by itself still
    // happens: switching tabs, for one, returns no action.
    app->ui.ui_input = in;
    return build_ui(*app);
  }
  // These are the lines of the latest build. Where a click changes what is drawn only from the
  // next build on, the test calls frame() once more before reading.
  std::vector<TextLine> text() const { return read_glyph_text(app->lists.glyphs.instances); }

  // Sets the state directly instead of clicking, then builds one idle frame so that text() already
  // holds the page.
  void open_on(MenuTab tab) {
    app->flags.menu_open = true;
    app->ui.menu_tab = static_cast<uint32_t>(tab);
    frame();
  }

  fs::path settings_file() const { return root / "korvane-cosmos" / "settings.cfg"; }
  // Reads the file anew at each call, so it shows what has reached the disk and not what the app
  // holds in memory.
  SettingsData saved() const { return test::read_settings_file(settings_file()); }
};

TEST_F(BuildUiFixture, IdleFramesLeaveThePointerToTheScene) {
  EXPECT_TRUE(frame(pointer(800, 450, true, true)).empty());
  EXPECT_FALSE(app->flags.ui_has_pointer);
  EXPECT_TRUE(has_line(text(), "Menu  (Esc)"));
  EXPECT_FALSE(has_line(text(), "Resume (Esc)"));

  // An open menu holds the pointer wherever it is.
  app->flags.menu_open = true;
  // The point (2, 2) is far outside the panel, whose corner is at (370, 130). The menu takes the
  // pointer all the same, so the scene behind it cannot react.
  EXPECT_TRUE(frame(pointer(2, 2)).empty());
  EXPECT_TRUE(app->flags.ui_has_pointer);
  EXPECT_FALSE(has_line(text(), "Menu  (Esc)"));
}

TEST_F(BuildUiFixture, TheMenuButtonOpensTheMenuAndEveryTabShowsItsPage) {
  // Opening the menu sets a flag and returns no action. Its text is read after one more frame.
  EXPECT_TRUE(frame(click(W - 60, H - 26)).empty());
  EXPECT_TRUE(app->flags.menu_open);
  frame();
  std::vector<TextLine> lines = text();
  for (const char* t : {"KORVANE COSMOS", "v0.4.2", "X", "Graphics", "Display", "Controls", "Simulation", "Bookmarks",
                        "Updates", "Screenshot (F12)", "Resume (Esc)", "Quit", "Reset to defaults"}) {
    EXPECT_TRUE(has_line(lines, t)) << t;
  }
  // The version stands 20 title advances right of the title.
  EXPECT_FLOAT_EQ(find_line(lines, "v0.4.2")->x, PX + 18 + 20 * 18 * 18.0f / 34 * 0.92f);

  const char* first_rows[] = {"Render resolution scale", "Field of view", "Mouse sensitivity",
                              "Universe seed: 0", "Bookmark this place (F5)", "Installed version: 0.4.2"};
  // Each index differs from the one before it, so from the second click on a click that did
  // nothing would leave the wrong page open and fail.
  for (uint32_t k : {3u, 0u, 5u, 1u, 4u, 2u}) {
    // A tab click is no action; the page below follows it in the same frame.
    EXPECT_TRUE(frame(click(TAB_MID_X, tab_mid_y(k))).empty()) << k;
    EXPECT_EQ(app->ui.menu_tab, k);
    EXPECT_TRUE(has_line(text(), first_rows[k])) << first_rows[k];
  }
  // Out-of-range tabs show the Updates page.
  app->ui.menu_tab = 9;
  frame();
  EXPECT_TRUE(has_line(text(), "Installed version: 0.4.2"));

  EXPECT_EQ(frame(click(PX + PW - 26, PY + 22)), (std::vector<UiAction>{{UiAction::CloseMenu}}));
  EXPECT_FALSE(app->flags.menu_open);
  // The menu reopens on its last page.
  app->flags.menu_open = true;
  frame();
  // The out-of-range index is not corrected: the menu shows the Updates page for 9 but keeps the 9
  // through closing and reopening.
  EXPECT_EQ(app->ui.menu_tab, 9u);
}

TEST_F(BuildUiFixture, FooterButtons) {
  open_on(MenuTab::Graphics);
  // The three buttons stand 40 px apart, at y = 660, 700 and 740. A screenshot closes the menu
  // too, so the menu is opened again before each of the next clicks.
  EXPECT_EQ(frame(click(PX + 80, PY + PH - 110)), (std::vector<UiAction>{{UiAction::Screenshot}}));
  EXPECT_TRUE(app->flags.screenshot_requested);
  EXPECT_FALSE(app->flags.menu_open);
  open_on(MenuTab::Graphics);
  EXPECT_EQ(frame(click(PX + 80, PY + PH - 70)), (std::vector<UiAction>{{UiAction::CloseMenu}}));
  open_on(MenuTab::Graphics);
  EXPECT_EQ(frame(click(PX + 80, PY + PH - 30)), (std::vector<UiAction>{{UiAction::Quit}}));
  EXPECT_TRUE(app->flags.quit_requested);
  // The quit frame may be the last one, so the settings must be on disk by its end and cannot wait
  // for the delayed save.
  EXPECT_TRUE(fs::exists(settings_file()));
}

// The rows of the setting pages: label, control, range or options, scale,
// formatter and setting.
using Field = std::variant<double Settings::*, uint32_t Settings::*, bool Settings::*>;
// The type held in `field` decides the control: a double is a slider and uses min, max, log and
// format; a uint32_t is a choice and uses options and stored; a bool is a switch and uses none of
// them.
struct Row {
  MenuTab tab;
  int row;
  const char* label;
  Field field;
  double min = 0, max = 0;
  bool log = false;
  ValueFormatter format = nullptr;
  std::vector<std::string> options = {};
  std::vector<uint32_t> stored = {};  // the value of each option, when not its index
};
const std::vector<std::string> QUALITY = {"Low", "Medium", "High", "Ultra"};
constexpr bool LIN = false, LOG = true;

// `row` is the place on the page, counted from 0, not the place in this table. Simulation starts
// at 1 because the seed buttons take row 0, and Updates starts at 4 below its version, status and
// button rows.
const Row ROWS[] = {
    {MenuTab::Graphics, 0, "Render resolution scale", &Settings::render_scale, 0.25, 2, LIN, fmt_percent},
    {MenuTab::Graphics, 1, "Galaxy volume quality", &Settings::galaxy_quality, 0, 0, false, nullptr, QUALITY},
    {MenuTab::Graphics, 2, "Sky resolution", &Settings::cube_res, 0, 0, false, nullptr, {"512", "1024", "2048"},
     {512, 1024, 2048}},
    {MenuTab::Graphics, 3, "Terrain detail", &Settings::terrain_quality, 0, 0, false, nullptr, QUALITY},
    {MenuTab::Graphics, 4, "Atmosphere quality", &Settings::atmo_quality, 0, 0, false, nullptr, QUALITY},
    {MenuTab::Graphics, 5, "Black hole lensing quality", &Settings::lensing_quality, 0, 0, false, nullptr, QUALITY},
    {MenuTab::Graphics, 6, "Tone mapping", &Settings::tonemapper, 0, 0, false, nullptr,
     {"ACES filmic", "AgX", "Reinhard", "Uncharted 2"}},
    {MenuTab::Graphics, 7, "Bloom", &Settings::bloom, 0, 0.3, LIN, fmt_3dp},
    {MenuTab::Graphics, 8, "Vignette", &Settings::vignette, 0, 1, LIN, fmt_percent},
    {MenuTab::Graphics, 9, "V-Sync", &Settings::vsync, 0, 0, false, nullptr, {"Off", "On", "Mailbox (low latency)"}},
    {MenuTab::Graphics, 10, "Frame rate limit", &Settings::fps_limit, 0, 0, false, nullptr,
     {"Unlimited", "30", "60", "120", "144", "240"}, {0, 30, 60, 120, 144, 240}},
    {MenuTab::Graphics, 11, "Eclipse shadows", &Settings::eclipses},
    {MenuTab::Graphics, 12, "Clouds", &Settings::clouds},
    {MenuTab::Graphics, 13, "City lights", &Settings::city_lights},
    {MenuTab::Graphics, 14, "Distant galaxies", &Settings::distant_galaxies},
    {MenuTab::Graphics, 15, "Planet maps (real surface textures)", &Settings::texture_quality, 0, 0, false, nullptr,
     {"2K", "4K", "8K (needs 2 GB VRAM)"}},

    {MenuTab::Display, 0, "Field of view", &Settings::fov, 20, 120, LIN, fmt_degrees},
    {MenuTab::Display, 1, "HUD scale", &Settings::hud_scale, 0.5, 2.5, LIN, fmt_percent},
    {MenuTab::Display, 2, "HUD opacity", &Settings::hud_opacity, 0.2, 1, LIN, fmt_percent},
    {MenuTab::Display, 3, "Labels", &Settings::labels},
    {MenuTab::Display, 4, "Orbits", &Settings::orbits},
    {MenuTab::Display, 5, "Orbit line brightness", &Settings::orbit_opacity, 0, 3, LIN, fmt_2dp},
    {MenuTab::Display, 6, "Star brightness", &Settings::star_brightness, 0.02, 20, LOG, fmt_2dp},
    {MenuTab::Display, 7, "Milky Way brightness", &Settings::galaxy_brightness, 0, 10, LIN, fmt_2dp},
    {MenuTab::Display, 8, "Galaxies, nebulae and clusters", &Settings::deep_sky},
    {MenuTab::Display, 9, "Deep-sky brightness", &Settings::dso_brightness, 0.1, 20, LOG, fmt_2dp},
    {MenuTab::Display, 10, "Automatic exposure (eye adaptation)", &Settings::auto_exposure},
    {MenuTab::Display, 11, "Exposure compensation", &Settings::exposure_bias, -8, 8, LIN, fmt_ev},
    {MenuTab::Display, 12, "Show FPS", &Settings::show_fps},
    {MenuTab::Display, 13, "Imperial units", &Settings::imperial},
    {MenuTab::Display, 14, "Fullscreen (F11)", &Settings::fullscreen},

    {MenuTab::Controls, 0, "Mouse sensitivity", &Settings::mouse_sensitivity, 0.1, 5, LOG, fmt_2dp},
    {MenuTab::Controls, 1, "Invert mouse Y", &Settings::invert_y},
    {MenuTab::Controls, 2, "Camera inertia", &Settings::camera_inertia, 0, 1, LIN, fmt_percent},
    {MenuTab::Controls, 3, "Autopilot speed", &Settings::autopilot_speed, 0.25, 4, LOG, fmt_times},
    {MenuTab::Controls, 4, "Roll speed", &Settings::roll_speed, 0.1, 5, LOG, fmt_2dp},

    {MenuTab::Simulation, 1, "Resolved stars around you", &Settings::star_count, 20000, 400000, LOG, fmt_kilo},
    {MenuTab::Simulation, 2, "Start at the current date and time", &Settings::start_at_now},

    {MenuTab::Updates, 4, "Check for updates at startup", &Settings::check_updates},
    {MenuTab::Updates, 5, "Install updates automatically", &Settings::auto_install_updates},
};

TEST_F(BuildUiFixture, EveryPageShowsItsRowsAndEachRowEditsItsSetting) {
  // Counts this table's entries for each tab. The checks at the end expect 16, 15 and 5 for the
  // first three tabs, so a new row on one of those pages needs an entry in ROWS and a higher
  // count.
  size_t rows_per_tab[MENU_TAB_COUNT] = {};
  for (const Row& r : ROWS) {
    SCOPED_TRACE(r.label);
    rows_per_tab[static_cast<size_t>(r.tab)] += 1;
    // Every row starts from the defaults, so an edit made for an earlier row cannot hide or cause
    // a change here.
    app->settings = default_settings();
    open_on(r.tab);
    // The label stands in its row, 10 px in, centred for size 14.
    std::optional<TextLine> label = find_line(text(), r.label);
    ASSERT_TRUE(label);
    EXPECT_FLOAT_EQ(label->x, CX + 10);
    // For row 0 this is 188 + 9 - 1 = 196: a 14 px text in a 32 px row leaves 9 px above it, and
    // the label sits 1 px higher than that.
    EXPECT_FLOAT_EQ(label->y, row_y(r.row) + (ROW_H - 14) / 2 - 1);
    const float y = row_mid(r.row);

    if (auto* f = std::get_if<double Settings::*>(&r.field)) {
      // A reference into the live settings, so it sees each change a click makes. The first value
      // set is off the stops tried below: 20 + 100 * 0.37 = 57 for the field of view, sqrt(0.1 *
      // 5) * 1.5 = 1.06 for mouse sensitivity. The log value stays in range as long as max is more
      // than 2.25 times min.
      double& v = app->settings.**f;
      // The value text is the row's formatter of the value.
      v = r.log ? std::sqrt(r.min * r.max) * 1.5 : r.min + (r.max - r.min) * 0.37;
      frame();
      EXPECT_TRUE(has_line(text(), r.format(v))) << r.format(v);
      // Pressing on the track: both ends, and the middle by the row's scale.
      const std::pair<float, double> stops[] = {
          {0.0f, r.min}, {1.0f, r.max}, {0.5f, r.log ? std::sqrt(r.min * r.max) : (r.min + r.max) / 2}};
      // Halfway along the track a linear row gives the mean and a log row the geometric mean:
      // autopilot speed, from 0.25 to 4, gives 1 there and not 2.125.
      for (auto [t, expected] : stops) {
        std::vector<UiAction> actions = frame(click(TRACK_X + t * TRACK_W, y));
        // The tolerance is relative above 1 and absolute below it, because the pointer's place is
        // a float. For 400000 stars it allows a difference of 4.
        EXPECT_NEAR(v, expected, 1e-5 * std::max(1.0, std::abs(expected))) << t;
        EXPECT_EQ(actions, (std::vector<UiAction>{{UiAction::SettingsChanged}})) << t;
        // Holding still changes nothing more.
        EXPECT_TRUE(frame(drag(TRACK_X + t * TRACK_W, y)).empty()) << t;
      }
    } else if (auto* f = std::get_if<uint32_t Settings::*>(&r.field)) {
      uint32_t& v = app->settings.**f;
      const size_t n = r.options.size();
      for (size_t i = 0; i < n; ++i) {
        // Turns an option's index into the value the setting holds. For the frame rate limit index
        // 2 is 60; a row without stored values, such as a quality, holds the index itself.
        const auto value_of = [&](size_t k) { return r.stored.empty() ? static_cast<uint32_t>(k) : r.stored[k]; };
        v = value_of(i);
        frame();
        EXPECT_TRUE(has_line(text(), fmt::format("<  {}  >", r.options[i]))) << i;
        // A click on the right of the value steps forward, on the label back.
        EXPECT_EQ(frame(click(CX + CW - 12, y)), (std::vector<UiAction>{{UiAction::SettingsChanged}}));
        // Stepping wraps round. From the last option the forward click gives the first, and the
        // click on the label then has to wrap back to the last.
        EXPECT_EQ(v, value_of((i + 1) % n)) << i;
        frame(click(CX + 20, y));
        EXPECT_EQ(v, value_of(i)) << i;
      }
    } else {
      bool& v = app->settings.*std::get<bool Settings::*>(r.field);
      const bool before = v;
      EXPECT_EQ(frame(click(CX + CW - 30, y)), (std::vector<UiAction>{{UiAction::SettingsChanged}}));
      EXPECT_EQ(v, !before);
      // The second click puts the switch back, which shows that a click toggles it and does not
      // just set it.
      frame(click(CX + CW - 30, y));
      EXPECT_EQ(v, before);
    }
  }
  // The setting pages hold these rows and no others.
  EXPECT_EQ(rows_per_tab[0], 16u);
  EXPECT_EQ(rows_per_tab[1], 15u);
  EXPECT_EQ(rows_per_tab[2], 5u);
  open_on(MenuTab::Graphics);
  EXPECT_FALSE(has_line(text(), "Field of view"));
}

// Position and time both follow from `sector`, so places made with different numbers differ in
// both: sector 3 gives the time 10000003.
Bookmark place(std::string name, int64_t sector) {
  Bookmark b;
  b.name = std::move(name);
  b.position.sector[2] = sector;
  b.orientation = {0, 1, 0, 0};
  b.time = 1e7 + static_cast<double>(sector);
  return b;
}

// The window sizes and UI scales the menu must fit: the smallest window, a
// large scale in it and in the default window, and sizes between.
struct Fit {
  uint32_t w, h;
  float s;
};
const Fit FITS[] = {{800, 500, 1}, {800, 500, 2.5f}, {1600, 900, 2.5f}, {1024, 640, 1.5f}, {1600, 900, 0.5f},
                    {1920, 1080, 2}};

// Aims by the menu frame `f` in place of the fixed constants. `f` describes the size last given to
// size_to, so that call must come before any aiming.
struct MenuFitFixture : BuildUiFixture {
  MenuFrame f;

  void size_to(const Fit& fit) {
    app->frame.window_size[0] = fit.w;
    app->frame.window_size[1] = fit.h;
    app->lists.glyphs.scale = fit.s;
    // Worked out from the same width, height and scale just given to the app. Setting one without
    // the other would send clicks beside their targets. It writes into the current app, so tests
    // that call fresh_app() do so first.
    f = menu_frame(fit.s, static_cast<float>(fit.w), static_cast<float>(fit.h));
  }
  // The line of this text drawn wholly on the visible page band.
  std::optional<TextLine> on_page(std::string_view label) const {
    std::optional<TextLine> line = find_line(text(), label);
    // A line cut by an edge of the band counts as not there. The whole line must fit, so that a
    // click aimed at its row lands inside the band.
    if (line && line->y >= f.page_top() && line->y + line->height <= f.page_bottom()) return line;
    return std::nullopt;
  }
  // Wheels the page down, a row at a time, until the text shows on it.
  std::optional<TextLine> scroll_to(std::string_view label) {
    // The search only moves down, so it starts from a page at its top. Twenty steps are more than
    // the 16 rows of the longest setting page or the 15 of the bookmarks test, and a text that
    // never shows ends in nullopt.
    for (int i = 0; i < 20; ++i) {
      if (std::optional<TextLine> line = on_page(label)) return line;
      UiInput wheel = pointer(f.px + f.pw / 2, (f.page_top() + f.page_bottom()) / 2);
      wheel.wheel = -1;
      frame(wheel);
      // The wheel moves the page for the next build. Without this idle frame text() could still
      // show the rows where they stood before.
      frame();
    }
    return std::nullopt;
  }
};

TEST_F(MenuFitFixture, EveryRowOfEveryPageIsReachedAndChangesItsSettingAlone) {
  for (const Fit& fit : FITS) {
    for (const Row& r : ROWS) {
      SCOPED_TRACE(fmt::format("{} x {} at scale {}: {}", fit.w, fit.h, fit.s, r.label));
      // A fresh app also drops the scroll position left by the row before, which scroll_to could
      // not undo because it never wheels up.
      fresh_app();
      size_to(fit);
      open_on(r.tab);
      frame();
      std::optional<TextLine> label = scroll_to(r.label);
      ASSERT_TRUE(label);
      // Offsets go by the menu frame's own factor, not by the UI scale asked for. At factor 1 a
      // label's top is 8 px below its row's top and the row's middle another 8 px down, hence the
      // 8 * m below; the label is 10 px in from the row's left.
      const float m = f.m;
      // The row around its label, as the page sets labels in rows.
      const float mid = label->y + 8 * m, left = label->x - 10 * m, right = left + f.pw - 194 * m;
      float x = right - 30 * m;  // a switch
      // The track ends 90 * m before the row's right edge, so a press 0.7 of its length back from
      // there is 0.3 along it. For the field of view that is 20 + 0.3 * 100 = 50, away from the
      // default of 60; a slider whose default lay at 0.3 would show no change and fail below.
      const float track_w = 0.38f * (right - left);
      if (std::holds_alternative<double Settings::*>(r.field)) x = right - 90 * m - 0.7f * track_w;  // on the track
      if (std::holds_alternative<uint32_t Settings::*>(r.field)) x = right - 12 * m;  // forward
      const Settings before = app->settings;
      EXPECT_EQ(frame(click(x, mid)), (std::vector<UiAction>{{UiAction::SettingsChanged}}));
      // Still zero, so the click did not also reach the "Reset to defaults" button.
      EXPECT_EQ(app->ui.reset_confirm_seconds, 0);
      // Only the row's own setting changed.
      Settings expected = before;
      // Copies just this row's setting from the app into the expected state. Any other setting the
      // click touched makes the comparison fail, and the last check makes sure the row's own
      // setting did change.
      std::visit([&](auto field) { expected.*field = app->settings.*field; }, r.field);
      EXPECT_EQ(app->settings, expected);
      EXPECT_FALSE(app->settings == before);
    }
  }
}

TEST_F(MenuFitFixture, EveryTabAndFooterButtonTakesItsClickAtEverySize) {
  const char* tabs[] = {"Graphics", "Display", "Controls", "Simulation", "Bookmarks", "Updates"};
  const char* first_rows[] = {"Render resolution scale", "Field of view", "Mouse sensitivity",
                              "Universe seed: 0", "Bookmark this place (F5)", "Installed version: 0.4.2"};
  for (const Fit& fit : FITS) {
    SCOPED_TRACE(fmt::format("{} x {} at scale {}", fit.w, fit.h, fit.s));
    size_to(fit);
    open_on(MenuTab::Graphics);
    for (uint32_t k : {5u, 3u, 0u, 4u, 1u, 2u}) {
      std::optional<TextLine> tab = find_line(text(), tabs[k]);
      ASSERT_TRUE(tab) << tabs[k];
      // Two pixels into the text is inside the button at every size, without knowing how wide the
      // button is.
      EXPECT_TRUE(frame(click(tab->x + 2, tab->y + tab->height / 2)).empty()) << tabs[k];
      EXPECT_EQ(app->ui.menu_tab, k);
      EXPECT_TRUE(on_page(first_rows[k])) << first_rows[k];
    }
    const struct {
      const char* label;
      UiAction::Tag tag;
    } footer[] = {{"Screenshot (F12)", UiAction::Screenshot}, {"Resume (Esc)", UiAction::CloseMenu},
                  {"Quit", UiAction::Quit}};
    for (const auto& b : footer) {
      app->flags.menu_open = true;
      frame();
      std::optional<TextLine> button = find_line(text(), b.label);
      ASSERT_TRUE(button) << b.label;
      // The action is only returned, not carried out, so the app does not quit or close its menu
      // between buttons and sizes.
      EXPECT_EQ(build(click(button->x + 2, button->y + button->height / 2)), (std::vector<UiAction>{{b.tag}}))
          << b.label;
    }
  }
}

TEST_F(MenuFitFixture, TheLastRowsOfTheOtherPagesAreReachedToo) {
  for (const Fit& fit : FITS) {
    SCOPED_TRACE(fmt::format("{} x {} at scale {}", fit.w, fit.h, fit.s));
    fresh_app();
    size_to(fit);
    // With the "Bookmark this place" button in row 0 these fill rows 1 to 14, more than the
    // smaller windows can show at once.
    for (int i = 0; i < 14; ++i) app->bookmarks.push_back(place(fmt::format("Place {}", i), i));
    open_on(MenuTab::Bookmarks);
    frame();
    std::optional<TextLine> last = scroll_to("Place 13");
    ASSERT_TRUE(last);
    std::optional<TextLine> remove = find_line(text(), "Delete");
    ASSERT_TRUE(remove);
    // The last "Delete" drawn is that of the last bookmark, in its row.
    for (const TextLine& l : text()) {
      // Each bookmark's row draws its own "Delete", so the search by text alone cannot tell them
      // apart. Keeping the last match in drawing order gives the lowest row, and the check below
      // confirms it is level with "Place 13".
      if (l.text == "Delete") remove = l;
    }
    EXPECT_NEAR(remove->y + remove->height / 2, last->y + last->height / 2, 2 * f.m);
    EXPECT_EQ(frame(click(remove->x + 2, remove->y + remove->height / 2)),
              (std::vector<UiAction>{{UiAction::DeleteBookmark, 13}}));

    open_on(MenuTab::Updates);
    frame();
    bool found = false;
    for (int i = 0; i < 20 && !found; ++i) {
      for (const TextLine& l : text()) {
        // The line goes on with a path that differs from run to run, so it is matched by its
        // beginning and on_page cannot be used for it.
        found = found || (l.text.starts_with("Settings file: ") && l.y + l.height <= f.page_bottom());
      }
      // A text found nowhere makes scroll_to wheel its full twenty steps, which brings the end of
      // the page into view.
      if (!found) scroll_to("no such line");
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(on_page("Install updates automatically"));
  }
}

TEST_F(MenuFitFixture, AStrayClickOnTheBandEdgeOrAPageThatFitsWheelsAsBefore) {
  // 800 x 500: the Graphics band shows rows 0 to 9 whole; row 10 is cut by its
  // bottom edge and takes no click there.
  size_to({800, 500, 1});
  open_on(MenuTab::Graphics);
  frame();
  EXPECT_TRUE(on_page("V-Sync"));
  EXPECT_FALSE(find_line(text(), "Frame rate limit"));
  const float row10_top = f.page_top() + 34 * 10;
  // Makes sure the point aimed at is still inside the band. If the row lay wholly below it, the
  // click would miss for another reason and prove nothing.
  ASSERT_LT(row10_top + 8, f.page_bottom());
  // This x is over the row's label, where a click on a whole row would step its option back.
  EXPECT_TRUE(frame(click(f.px + 200, row10_top + 8)).empty());
  EXPECT_EQ(app->settings, default_settings());

  // The scroll bar: a press at its bottom shows the last row, and a click
  // (pressed and released within a frame) at its top the first.
  frame(click(f.px + f.pw - 10, f.page_bottom() - 1));
  frame();
  EXPECT_TRUE(on_page("Planet maps (real surface textures)"));
  EXPECT_FALSE(on_page("Render resolution scale"));
  frame(pointer(f.px + f.pw - 10, f.page_top(), true, false));
  frame();
  EXPECT_TRUE(on_page("Render resolution scale"));
  // A drag begun on it follows the pointer down the band.
  frame(click(f.px + f.pw - 10, f.page_top()));
  // The pointer has left the bar and is now over the rows. The bar must keep following it until
  // the release, and the rows under it must not react, which the settings check below confirms.
  frame(drag(f.px + 200, f.page_bottom() - 1));
  frame(pointer(f.px + 200, f.page_bottom() - 1));
  EXPECT_TRUE(on_page("Planet maps (real surface textures)"));
  EXPECT_EQ(app->settings, default_settings());

  // While the page scrolls, the wheel over a slider scrolls the page.
  open_on(MenuTab::Display);
  frame();
  // The middle of the page's first row, the field of view, where the wheel would change the slider
  // if the page did not scroll.
  UiInput wheel = pointer(f.px + 600, f.page_top() + 16);
  wheel.wheel = -1;
  frame(wheel);
  EXPECT_EQ(app->settings.fov, default_settings().fov);
  frame();
  EXPECT_FALSE(on_page("Field of view"));

  // In 1600 x 900 the Display page fits: no scroll bar, and the wheel moves the slider.
  size_to({1600, 900, 1});
  // Undoes the one row scrolled in the small window, so that the fixed row coordinates fit the
  // page again.
  app->ui.menu_scroll[static_cast<size_t>(MenuTab::Display)] = 0;
  frame();
  EXPECT_TRUE(on_page("Fullscreen (F11)"));
  // A press at this left end of the track would give 20. The wheel goes by the current value
  // instead of the pointer's place, and one step takes 60 to 62.
  wheel = pointer(TRACK_X, row_mid(0));
  wheel.wheel = 1;
  EXPECT_EQ(frame(wheel), (std::vector<UiAction>{{UiAction::SettingsChanged}}));
  EXPECT_NEAR(app->settings.fov, 62, 1e-9);
}

TEST_F(BuildUiFixture, DraggingTheHudScaleMovesItAloneWhileTheLayoutGrows) {
  open_on(MenuTab::Display);
  const Settings before = app->settings;
  const float y = row_mid(1);  // "HUD scale" at scale 1
  // Whole frames are needed here, because the changed scale has to reach the layout of the next
  // frame. frame() builds the HUD at whatever glyph scale is already set.
  const auto frame_with = [&](UiInput in) {
    app->ui.ui_input = in;
    update_frame(*app, {}, 1600, 900, 0.01, 1.0f);
  };
  // A quarter along the track is 0.5 + 0.25 * 2 = 1, the scale in use, so this press takes hold of
  // the slider without moving the layout away from the constants.
  frame_with(click(TRACK_X + 0.25f * TRACK_W, y));
  EXPECT_NEAR(app->settings.hud_scale, 1, 1e-6);
  // The held pointer moves right; the rows grow and slide under it.
  for (float t = 0.3f; t <= 1.0f; t += 0.1f) frame_with(drag(TRACK_X + t * TRACK_W, y));
  // Adding 0.1 in floats may pass 1 before the loop's last step, so the end of the track gets a
  // frame of its own.
  frame_with(drag(TRACK_X + TRACK_W, y));
  // The track grows and shifts while the pointer moves over it, so the exact value cannot be
  // worked out from the scale 1 constants. Only a clear rise is checked, and that no other setting
  // moved.
  EXPECT_GT(app->settings.hud_scale, 1.2);
  Settings expected = before;
  expected.hud_scale = app->settings.hud_scale;
  EXPECT_EQ(app->settings, expected);
  // Released, the pointer takes no slider along.
  frame_with(pointer(TRACK_X + TRACK_W, y));
  // Held without a press in this or the previous frame: a slider is taken only by a press on it,
  // so passing over the track changes nothing.
  frame_with(drag(TRACK_X, y));
  EXPECT_EQ(app->settings, expected);
}

TEST_F(BuildUiFixture, PageTextsOfTheControlsAndSimulationPages) {
  open_on(MenuTab::Controls);
  std::optional<TextLine> help = find_line(text(), "W A S D / arrows  fly        R F  up / down       Q E  roll");
  ASSERT_TRUE(help);
  // The key help starts 8 px below the top of the first free row, row 5, at y = 366. Its lines are
  // 22 px apart, which puts the sixth, checked below, at 476.
  EXPECT_FLOAT_EQ(help->y, row_y(5) + 8);
  std::optional<TextLine> last = find_line(text(), "Space pause   , .  time   /  real time   T  now   Esc  menu");
  ASSERT_TRUE(last);
  EXPECT_FLOAT_EQ(last->y, row_y(5) + 8 + 5 * 22);

  open_on(MenuTab::Simulation);
  std::optional<TextLine> note =
      find_line(text(), "Seed 0 is the reference Milky Way (real Solar System and named stars stay in place).");
  ASSERT_TRUE(note);
  EXPECT_FLOAT_EQ(note->y, row_y(3) + 8 + 22);
}

TEST_F(BuildUiFixture, SeedButtonsOfTheSimulationPage) {
  app->settings.universe_seed = 12345;
  open_on(MenuTab::Simulation);
  EXPECT_TRUE(has_line(text(), "Universe seed: 12345"));
  // The two buttons start 340 and 170 px before the row's right edge. Aiming 80 px into each gives
  // x = 954 and 1124.
  const float milky_way_x = CX + CW - 340 + 80, new_seed_x = CX + CW - 170 + 80;
  EXPECT_EQ(frame(click(milky_way_x, row_mid(0))), (std::vector<UiAction>{{UiAction::SettingsChanged}}));
  EXPECT_EQ(app->settings.universe_seed, 0u);
  EXPECT_EQ(app->save_timer, 0.6);

  // Cleared so that the 0.6 checked next comes from the second click and is not left over from the
  // first.
  app->save_timer = 0;
  EXPECT_EQ(frame(click(new_seed_x, row_mid(0))), (std::vector<UiAction>{{UiAction::NewSeed}}));
  // Zero is the seed of the reference Milky Way, so a new seed must not be zero.
  EXPECT_NE(app->settings.universe_seed, 0u);
  EXPECT_EQ(app->save_timer, 0.6);
}

TEST_F(BuildUiFixture, TheMenuFrameClampsSettingsAndReportsOnlyRealChanges) {
  // A value the slider cannot reach, read from the file, survives the menu.
  app->settings.dso_brightness = 0.05;
  open_on(MenuTab::Display);
  EXPECT_TRUE(frame().empty());
  // The slider runs from 0.1 to 20. Drawing it must not pull the value into that range or report a
  // change, or just opening the page would overwrite what the file holds.
  EXPECT_EQ(app->settings.dso_brightness, 0.05);

  struct Case {
    uint32_t set, stored;
  };
  // The sky resolution snaps to the nearest of 512, 1024 and 2048. 768 is exactly between the
  // first two and goes up; 1600 is above 1536, the middle of the upper two, and goes to 2048.
  for (Case c : {Case{700, 512}, Case{1000, 1024}, Case{1600, 2048}, Case{768, 1024}}) {
    app->settings.cube_res = c.set;
    EXPECT_EQ(frame(), (std::vector<UiAction>{{UiAction::SettingsChanged}})) << c.set;
    EXPECT_EQ(app->settings.cube_res, c.stored);
  }
  // Unlike the deep-sky brightness above, these two are brought back to the ends of their ranges,
  // and that on the Display page, which has no star count row.
  app->settings.fov = 500;
  app->settings.star_count = 1;
  frame();
  EXPECT_EQ(app->settings.fov, 120);
  EXPECT_EQ(app->settings.star_count, 20000);
}

TEST_F(BuildUiFixture, ResetToDefaultsAsksForASecondClickThenRestoresEverySettingButTheSeedAndSaves) {
  app->settings.universe_seed = 42;
  app->settings.fov = 100;
  app->settings.star_count = 300000;
  app->settings.labels = false;
  app->settings.tonemapper = 2;
  const Settings changed = app->settings;
  app->flags.menu_open = true;
  // The Bookmarks page has no setting rows, so a change here can only come from the reset button.
  app->ui.menu_tab = static_cast<uint32_t>(MenuTab::Bookmarks);
  // Frames as the window loop hands them over, seconds apart: on a slow
  // device the real time, not the clamped step, times the question.
  const auto frame_after = [&](double seconds, UiInput in = {}) {
    app->ui.ui_input = in;
    update_frame(*app, {}, 1600, 900, measure_frame_time(seconds), 1.0f);
  };
  const UiInput reset = click(PX + PW - 95, PY + PH - 24);
  frame_after(0.01);
  EXPECT_TRUE(has_line(text(), "Reset to defaults"));

  // A first click only asks; the question stands for 3 s, then goes.
  frame_after(0.01, reset);
  EXPECT_EQ(app->settings, changed);
  // Five frames of 0.5 s make 2.5 s and the question still stands; the sixth brings it to 3 s and
  // it goes. The next click therefore asks again and does not reset.
  for (int i = 0; i < 5; ++i) {
    frame_after(0.5);
    EXPECT_TRUE(has_line(text(), "Click again to reset")) << i;
  }
  frame_after(0.5);
  EXPECT_TRUE(has_line(text(), "Reset to defaults"));
  frame_after(0.01, reset);
  EXPECT_EQ(app->settings, changed);

  // The second click within the 3 s resets.
  frame_after(2.9);
  // The question has stood for 2.9 s, plus the 0.01 s of this frame, which is still under 3 s.
  frame_after(0.01, reset);
  Settings expected = default_settings();
  expected.universe_seed = 42;
  EXPECT_EQ(app->settings, expected);
  ASSERT_TRUE(app->ui.toast);
  EXPECT_EQ(app->ui.toast->text, "Settings reset to defaults");
  frame_after(0.01);
  EXPECT_TRUE(has_line(text(), "Reset to defaults"));
  // Saved 0.6 s later.
  for (int i = 0; i < 5; ++i) frame_after(0.1);
  // The frames since the reset add up to 0.51 s, short of the 0.6 s delay. The two frames below
  // bring them to 0.71 s, and the file is written.
  EXPECT_FALSE(fs::exists(settings_file()));
  for (int i = 0; i < 2; ++i) frame_after(0.1);
  EXPECT_EQ(saved().settings, expected);
}

TEST_F(BuildUiFixture, ClosingTheMenuForgetsAnAskedReset) {
  open_on(MenuTab::Graphics);
  const UiInput reset = click(PX + PW - 95, PY + PH - 24);
  frame(reset);
  app->flags.menu_open = false;
  // The question is dropped by a build with the menu closed. Without this frame the menu would
  // reopen with it still standing, and the next click would reset.
  frame();
  app->flags.menu_open = true;
  EXPECT_TRUE(frame(reset).empty());
  EXPECT_EQ(app->settings, default_settings());
  EXPECT_GT(app->ui.reset_confirm_seconds, 0);
}


TEST_F(BuildUiFixture, BookmarksPageListsGoesToAndDeletes) {
  open_on(MenuTab::Bookmarks);
  std::optional<TextLine> none = find_line(text(), "No bookmarks yet.");
  ASSERT_TRUE(none);
  EXPECT_FLOAT_EQ(none->y, row_y(1) + 8);
  EXPECT_EQ(frame(click(CX + 100, row_mid(0))), (std::vector<UiAction>{{UiAction::AddBookmark}}));
  ASSERT_EQ(app->bookmarks.size(), 1u);
  // Adding a bookmark writes the file within the same frame, unlike a changed setting, which waits
  // for the save timer.
  EXPECT_EQ(saved().bookmarks, app->bookmarks);
  app->bookmarks.clear();

  for (int i = 0; i < 20; ++i) app->bookmarks.push_back(place(fmt::format("Place {}", i), i));
  frame();
  std::vector<TextLine> lines = text();
  for (int i = 0; i < 14; ++i) {
    std::optional<TextLine> name = find_line(lines, fmt::format("Place {}", i));
    ASSERT_TRUE(name) << i;
    EXPECT_FLOAT_EQ(name->y, row_y(i + 1) + (ROW_H - 14) / 2 - 1);
  }
  // Bookmark 14 would stand in row 15, whose top is at 188 + 34 * 15 = 698, beyond what the page
  // shows before it is scrolled.
  EXPECT_FALSE(has_line(lines, "Place 14"));

  // Bookmark i stands in row i + 1: "Go" in row 3 is bookmark 2.
  const float go_x = CX + CW - 140, delete_x = CX + CW - 52;
  std::vector<UiAction> go = frame(click(go_x, row_mid(3)));
  EXPECT_EQ(go, (std::vector<UiAction>{{UiAction::GoToBookmark, 2}}));
  EXPECT_FALSE(app->flags.menu_open);
  EXPECT_EQ(app->camera.position, app->bookmarks[2].position);
  EXPECT_EQ(app->clock.time, app->bookmarks[2].time);
  // The bookmark may be far from any system, so the jump drops the current one instead of keeping
  // bodies that belong to the place left behind.
  EXPECT_FALSE(app->current_system);
  ASSERT_TRUE(app->ui.toast);
  EXPECT_EQ(app->ui.toast->text, "Jumped to Place 2");

  open_on(MenuTab::Bookmarks);
  EXPECT_EQ(frame(click(delete_x, row_mid(1))), (std::vector<UiAction>{{UiAction::DeleteBookmark, 0}}));
  ASSERT_EQ(app->bookmarks.size(), 19u);
  // The later bookmarks move up by one, so an index taken before the deletion no longer names the
  // same place.
  EXPECT_EQ(app->bookmarks[0].name, "Place 1");
  EXPECT_EQ(saved().bookmarks, app->bookmarks);
}

TEST_F(BuildUiFixture, AHudButtonClickDoesNotAlsoPressTheMenuUnderIt) {
  // In an 800 x 500 window "Reset to defaults" lies under the menu button.
  app->frame.window_size[0] = 800;
  app->frame.window_size[1] = 500;
  app->settings.fov = 90;
  // The press that opens the menu must be used up by the HUD button. If the menu built in the same
  // frame saw it too, the reset would already be asked for.
  EXPECT_TRUE(frame(click(740, 464)).empty());
  EXPECT_TRUE(app->flags.menu_open);
  EXPECT_FALSE(has_line(text(), "Click again to reset"));
  // With the menu open the same click reaches the reset button alone: it asks,
  // and no page row lies under it.
  const Settings before = app->settings;
  EXPECT_TRUE(frame(click(740, 464)).empty());
  EXPECT_EQ(app->settings, before);
  frame();
  EXPECT_TRUE(has_line(text(), "Click again to reset"));
  EXPECT_EQ(frame(click(740, 464)), (std::vector<UiAction>{{UiAction::ResetDefaults}}));
  EXPECT_EQ(app->settings.fov, 60);
}

TEST_F(BuildUiFixture, SearchBoxShowsTheQueryAndResults) {
  // An empty query is an open box that shows its hint; a closed box has no query at all.
  app->ui.search_query = "";
  frame();
  EXPECT_TRUE(has_line(text(), "Search stars, planets, exoplanets, galaxies, nebulae..."));

  app->ui.search_query = "Si";
  app->ui.search_results = {{"Sirius", SelectionTarget::star_target(ObjectId::named(3))},
                            {"Sirius B", SelectionTarget::star_target(ObjectId::named(4))}};
  app->ui.search_selected = 1;
  // The cursor blinks by the frame counter: at 29 the query ends in "_", at 30 it does not.
  app->frame.frame_counter = 29;
  frame();
  std::vector<TextLine> lines = text();
  const float bw = 560, x0 = (W - bw) / 2, y0 = 70;
  std::optional<TextLine> query = find_line(lines, "Si_");
  ASSERT_TRUE(query);
  EXPECT_FLOAT_EQ(query->x, x0 + 12);
  std::optional<TextLine> second = find_line(lines, "Sirius B");
  ASSERT_TRUE(second);
  EXPECT_FLOAT_EQ(second->x, x0 + 14);
  // The query takes the first 30 px line and the results follow, so the second result is two lines
  // down: 70 + 6 + 60 + 8 - 1 = 143.
  EXPECT_FLOAT_EQ(second->y, y0 + 6 + 2 * 30 + 8 - 1);
  // The box holds the query line and one line per result; the highlighted
  // result has its band.
  const auto drawn = [&](Float4 rect, Float4 colour) {
    return std::any_of(app->lists.glyphs.instances.begin(), app->lists.glyphs.instances.end(),
                       [&](const GlyphInstance& g) { return g.rect == rect && g.color == colour; });
  };
  EXPECT_TRUE(drawn({x0, y0, bw, 3 * 30 + 12}, {0.035f, 0.043f, 0.065f, 0.95f}));
  EXPECT_TRUE(drawn({x0 + 4, y0 + 6 + 2 * 30, bw - 8, 30}, {0.14f, 0.30f, 0.55f, 1.0f}));
  app->frame.frame_counter = 30;
  frame();
  EXPECT_TRUE(has_line(text(), "Si"));
  EXPECT_FALSE(has_line(text(), "Si_"));

  // A click in the box but on no row only keeps the click from the scene.
  frame(click(x0 + 20, y0 + 10));
  EXPECT_TRUE(app->flags.ui_has_pointer);
  EXPECT_TRUE(app->ui.search_query);

  // Under the open menu the rows take no click.
  app->flags.menu_open = true;
  // The point is y = 121, the middle of the first result's line. The same click is repeated after
  // the menu closes and then works, so only the menu can have stopped it.
  frame(click(x0 + 20, y0 + 6 + 30 + 15));
  EXPECT_TRUE(app->ui.search_query);
  app->flags.menu_open = false;

  // A click on a row closes the box, selects its target and flies there.
  frame(click(x0 + 20, y0 + 6 + 30 + 15));
  EXPECT_FALSE(app->ui.search_query);
  EXPECT_EQ(app->targets.selected, SelectionTarget::star_target(ObjectId::named(3)));
  EXPECT_EQ(app->targets.autopilot.target, SelectionTarget::star_target(ObjectId::named(3)));
  // Closing the box clears the query but keeps the results, so the query is what tells whether the
  // box is open.
  EXPECT_EQ(app->ui.search_results.size(), 2u);
}

TEST_F(BuildUiFixture, AtALargeHudScaleInASmallWindowTheSearchBoxFitsAndShowsTheChosenResult) {
  const float w = 800, h = 500;
  app->frame.window_size[0] = static_cast<uint32_t>(w);
  app->frame.window_size[1] = static_cast<uint32_t>(h);
  app->lists.glyphs.scale = 2.5f;
  app->targets.selected = SelectionTarget::star_target(ObjectId::named(7));  // Sirius A: the information panel
  app->ui.search_query = "Res";
  for (uint16_t i = 0; i < 14; ++i) {
    app->ui.search_results.push_back({fmt::format("Result {}", i), SelectionTarget::star_target(ObjectId::named(i))});
  }
  frame();
  for (int i = 0; i < 10; ++i) {
    search_box_input(*app, static_cast<uint32_t>(SearchKey::Next));
    // A build after every step lets the box move its first shown result along with the choice, as
    // it would while someone presses the key.
    frame();
  }
  ASSERT_EQ(app->ui.search_selected, 10u);

  // Finds the first instance of this colour whose glyph.x is negative. The z and w of its rect are
  // the width and the height.
  const auto rect_in = [&](Float4 colour) -> std::optional<ScreenRect> {
    for (const GlyphInstance& g : app->lists.glyphs.instances) {
      if (g.glyph.x < 0 && g.color == colour) return ScreenRect{g.rect.x, g.rect.y, g.rect.z, g.rect.w};
    }
    return std::nullopt;
  };
  const std::optional<ScreenRect> box = rect_in({0.035f, 0.043f, 0.065f, 0.95f});
  ASSERT_TRUE(box);
  EXPECT_TRUE((ScreenRect{0, 0, w, h}.holds(*box))) << box->x << ", " << box->y << ", " << box->w << ", " << box->h;

  // The chosen result stands in it, on its band.
  const std::vector<TextLine> lines = text();
  const std::optional<TextLine> chosen = find_line(lines, "Result 10");
  ASSERT_TRUE(chosen);
  // `ink` holds the left, top, right and bottom edges, while ScreenRect takes a corner and a size,
  // hence the subtractions.
  const ScreenRect chosen_ink{chosen->ink[0], chosen->ink[1], chosen->ink[2] - chosen->ink[0],
                              chosen->ink[3] - chosen->ink[1]};
  EXPECT_TRUE(box->holds(chosen_ink));
  const std::optional<ScreenRect> band = rect_in({0.14f, 0.30f, 0.55f, 1.0f});
  ASSERT_TRUE(band);
  EXPECT_TRUE(band->holds(chosen_ink));

  // It covers no other part of the HUD: each stands clear of it, the hint
  // bar, the menu button and both panels among them.
  for (const char* part : {"Menu  (Esc)", "Sirius A", "KORVANE COSMOS"}) EXPECT_TRUE(has_line(lines, part)) << part;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TextLine& l) { return l.text.starts_with("F1 help"); }));
  for (const TextLine& line : lines) {
    // The query and the results belong inside the box, so they are left out of the overlap check.
    if (line.text.starts_with("Result ") || line.text.starts_with("Res")) continue;
    const ScreenRect ink{line.ink[0], line.ink[1], line.ink[2] - line.ink[0], line.ink[3] - line.ink[1]};
    EXPECT_FALSE(box->meets(ink)) << line.text;
  }
  HudContent content = hud_content(*app);
  // Lays the HUD out again with the same 14 results, choice 10 and first shown result as the frame
  // drawn, so the other parts get the rectangles they had there. The box itself is then removed,
  // as it would overlap itself.
  content.search = SearchBoxContent{14, 10, app->ui.search_first_shown};
  HudLayout layout = layout_hud(content, w, h, 2.5f);
  layout.search.reset();
  for (const ScreenRect& part : layout.rects()) EXPECT_FALSE(box->meets(part)) << part.x << ", " << part.y;

  // Enter flies to the result shown.
  search_box_input(*app, static_cast<uint32_t>(SearchKey::Accept));
  EXPECT_EQ(app->targets.selected, SelectionTarget::star_target(ObjectId::named(10)));
}

TEST_F(BuildUiFixture, EnterOnTheHighlightedResultFliesThere) {
  run_command(*app, Command{Command::OpenSearch});
  // Goes through the command and the typed letters, so the results come from a real search and not
  // from a list set by the test.
  for (uint32_t c : utf8_code_points("Sirius")) search_box_input(*app, c);
  frame();
  ASSERT_GE(app->ui.search_results.size(), 2u);
  EXPECT_TRUE(has_line(text(), app->ui.search_results[0].label));
  EXPECT_TRUE(has_line(text(), app->ui.search_results[1].label));
  search_box_input(*app, static_cast<uint32_t>(SearchKey::Next));
  // Copied before Accept, so the comparison does not depend on what closing the box does to the
  // results.
  const SelectionTarget second = app->ui.search_results[1].target;
  search_box_input(*app, static_cast<uint32_t>(SearchKey::Accept));
  EXPECT_FALSE(app->ui.search_query);
  EXPECT_EQ(app->targets.selected, second);
  EXPECT_EQ(app->targets.autopilot.target, second);
}

TEST_F(BuildUiFixture, AKnownReleaseShowsTheUpdateButtonWhichOpensTheUpdatesPage) {
  frame();
  EXPECT_FALSE(has_line(text(), "Update available"));
  ReleaseInfo next;
  next.version = "0.5.0";
  app->update.release = next;
  app->update.status = "Version 0.5.0 is available.";
  frame();
  EXPECT_TRUE(has_line(text(), "Update available"));
  // It ends 12 px left of the menu button.
  EXPECT_TRUE(frame(click(W - 108 - 12 - 5, H - 26)).empty());
  EXPECT_TRUE(app->flags.menu_open);
  EXPECT_EQ(app->ui.menu_tab, static_cast<uint32_t>(MenuTab::Updates));

  frame();
  std::vector<TextLine> lines = text();
  EXPECT_TRUE(has_line(lines, "Updates  *"));
  EXPECT_TRUE(has_line(lines, "Version 0.5.0 is available."));
  EXPECT_TRUE(has_line(lines, "Update channel: (not configured)"));
  // Only built: carrying these actions out would start a check for updates and an installation.
  // The two buttons share row 3, the second 210 px to the right of the first.
  EXPECT_EQ(build(click(CX + 100, row_mid(3))), (std::vector<UiAction>{{UiAction::CheckUpdates}}));
  EXPECT_EQ(build(click(CX + 210 + 100, row_mid(3))), (std::vector<UiAction>{{UiAction::InstallUpdate}}));
}

TEST_F(BuildUiFixture, UpdatesPageShowsTheDataPackAndOffersTheDownload) {
  // The status is shared by the whole process, so it is set here and not taken as an earlier test
  // left it.
  set_data_status({DataStatus::Idle{}});
  open_on(MenuTab::Updates);
  std::vector<TextLine> lines = text();
  EXPECT_TRUE(has_line(lines, "Not checked yet."));
  EXPECT_FALSE(has_line(lines, "Install update & restart"));
  std::optional<TextLine> data = find_line(lines, "Real-universe data not installed - running with built-in stars only.");
  ASSERT_TRUE(data);
  // The data section starts 10 px below the top of row 6, at y = 402. The download button stands
  // 24 px under that, and its middle is another 16 px down.
  const float y = row_y(6) + 10;
  EXPECT_FLOAT_EQ(data->y, y);
  ASSERT_TRUE(has_line(lines, "Download real-universe data"));
  EXPECT_EQ(build(click(CX + 100, y + 20 + 4 + 16)), (std::vector<UiAction>{{UiAction::DownloadData}}));
  // The credits, the adapter and the settings file below it.
  std::optional<TextLine> credits =
      find_line(lines, "Data: AT-HYG (Hipparcos, Tycho-2, Gaia DR3), Open Exoplanet Catalogue, OpenNGC,");
  ASSERT_TRUE(credits);
  EXPECT_FLOAT_EQ(credits->y, y + 20 + 38 + 6);
  EXPECT_TRUE(has_line(lines, fmt::format("Settings file: {}", (root / "korvane-cosmos" / "settings.cfg").string())));

  // A complete pack of this version is not offered again.
  DataPackInfo pack;
  pack.version = DATA_VERSION;
  pack.complete = true;
  pack.total_bytes = 2500000000;
  // The slot is shared by the whole process. It is emptied again as soon as the text has been
  // read, before the checks, so that later tests do not find this pack installed.
  data_pack_slot().set(std::make_shared<const DataPackInfo>(pack));
  frame();
  lines = text();
  data_pack_slot().set(nullptr);
  // Megabytes are counted as 1000000 bytes, so 2500000000 gives 2500 MB. The sentence is too long
  // for one line and goes on in the line checked next.
  EXPECT_TRUE(has_line(lines, "Real-universe data 2026.10.1 (2500 MB): loading stars, 0 exoplanet systems, 0 deep-sky"));
  EXPECT_TRUE(has_line(lines, "objects, 0 planet maps"));
  EXPECT_FALSE(has_line(lines, "Download real-universe data"));
}

}  // namespace
}  // namespace kc
