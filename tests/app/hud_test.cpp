#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../ui/glyph_text.h"
#include "app/app.h"
#include "app/hud.h"
#include "app/hud_overlay.h"
#include "app/info_panel.h"
#include "app/location_text.h"
#include "app/world_labels.h"
#include "app_fixture.h"
#include "data/data_download.h"
#include "data/deep_sky_catalogue.h"
#include "render/renderer.h"
#include "sim/named_stars.h"
#include "sim/units.h"

namespace kc {
namespace {

// An App as the program starts (Earth selected and followed, camera beside
// it) in a 1600 x 900 window.
struct HudFixture : test::AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    app->frame.window_size[0] = 1600;
    app->frame.window_size[1] = 900;
  }

  std::vector<std::string> texts(const std::vector<HudLine>& lines) {
    std::vector<std::string> out;
    for (const HudLine& l : lines) out.push_back(l.text);
    return out;
  }
};

// --- Status panel, toast, help -------------------------------------------------

TEST_F(HudFixture, StatusPanelLines) {
  into_deep_space();
  app->clock.time = 0;
  app->camera.speed = 0;
  app->camera.cruise_factor = 1;
  app->frame.fps_average = 59.6;
  app->display.adapter_text = "llvmpipe (Vulkan)";
  struct Case {
    const char* name;
    double rate;
    bool paused;
    bool show_fps;
    const char* second_line;
  } cases[] = {
      {"paused", 1000, true, true, "2000-01-01 12:00:00 UTC   [PAUSED]"},
      {"real time", 1, false, true, "2000-01-01 12:00:00 UTC   [real time]"},
      {"x1000", 1000, false, false, "2000-01-01 12:00:00 UTC   [x1000]"},
      {"backwards", -10, false, false, "2000-01-01 12:00:00 UTC   [x-10]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->clock.rate = c.rate;
    app->clock.paused = c.paused;
    app->settings.show_fps = c.show_fps;
    std::vector<std::string> expected{
        "KORVANE COSMOS",
        c.second_line,
        "Speed 0.0 m/s   (cruise x1.00)",
        location_text(*app),
        "Galactic position  0, 65, 25000 ly",
        "Stars loaded 0   exposure +0.0 EV",
    };
    if (c.show_fps) expected.push_back("60 fps   llvmpipe (Vulkan)");
    const std::vector<HudLine> lines = status_panel_lines(*app);
    EXPECT_EQ(texts(lines), expected);
    EXPECT_EQ(lines[0].color, HUD_TITLE_COLOR);
    EXPECT_EQ(lines[2].color, HUD_BRIGHT_COLOR);
    EXPECT_EQ(lines[3].color, HUD_DIM_COLOR);
  }
}

TEST_F(HudFixture, GalacticPositionShowsACoordinateThatRoundsToZeroAsZero) {
  into_deep_space();
  const struct {
    Vec3 ly;
    const char* text;
  } cases[] = {
      {{-0.3, 65, 26000}, "Galactic position  0, 65, 26000 ly"},
      {{0.2, -0.49, -0.01}, "Galactic position  0, 0, 0 ly"},
      {{-0.6, 64.7, -26000.2}, "Galactic position  -1, 65, -26000 ly"},
  };
  for (const auto& c : cases) {
    app->camera.position = universe_pos_from_ly(c.ly);
    EXPECT_EQ(status_panel_lines(*app).at(4).text, c.text) << c.ly.x;
  }
}

TEST_F(HudFixture, StatusPanelNamesTheFollowedTarget) {
  // The start view follows Earth.
  const std::vector<HudLine> lines = status_panel_lines(*app);
  EXPECT_EQ(lines.at(5).text.substr(lines[5].text.size() - 18), "   following Earth");
}

TEST(HudToast, FadesOverItsLastSecond) {
  const struct {
    double left;
    float alpha;
  } cases[] = {{3, 1}, {1, 1}, {0.75, 0.75}, {0.25, 0.25}, {0, 0}, {-0.1, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(toast_alpha(c.left), c.alpha) << c.left;
}

TEST_F(HudFixture, ToastDrawnCentredAtItsAlpha) {
  app->ui.toast = Toast{"TT", 0.25};
  GlyphList list = new_glyph_list(1);
  list.opacity = 0.5f;
  draw_hud_overlay(*app, list, 1600, 900, 1);
  const float x0 = 800 - text_width(1, "TT", 16) / 2;
  int found = 0;
  for (const GlyphInstance& g : list.instances) {
    if (g.rect.y == 900 - 60 && g.glyph.x == 52) {  // 'T', not its shadow
      EXPECT_FLOAT_EQ(g.color.w, 0.25f * 0.5f);
      EXPECT_NEAR(g.rect.x, x0 + found * 0.92f * 16 * 18 / 34.0f, 1e-3);
      ++found;
    }
  }
  EXPECT_EQ(found, 2);
}

TEST_F(HudFixture, DataDownloadLine) {
  struct Case {
    DataStatus status;
    const char* text;  // nullptr: no line
  } cases[] = {
      {DataStatus{DataStatus::Downloading{"manifest.json", 0, 0}}, "Downloading real-universe data..."},
      {DataStatus{DataStatus::Downloading{"stars.bin", 50000000, 200000000}},
       "Downloading real-universe data: 25% of 200 MB"},
      {DataStatus{DataStatus::Idle{}}, nullptr},
      {DataStatus{DataStatus::Failed{"no network"}}, nullptr},
  };
  for (const Case& c : cases) {
    set_data_status(c.status);
    GlyphList list = new_glyph_list(1);
    draw_hud_overlay(*app, list, 1600, 900, 1);
    // The line's glyphs, size 13, centred at y = 44.
    std::string drawn;
    float first_x = 0;
    for (const GlyphInstance& g : list.instances) {
      if (g.rect.y != 44 || g.glyph.x < 0) continue;
      if (drawn.empty()) first_x = g.rect.x;
      drawn += static_cast<char>(g.glyph.x + 32);
    }
    if (!c.text) {
      EXPECT_TRUE(drawn.empty()) << drawn;
      continue;
    }
    std::string want;
    for (const char* p = c.text; *p; ++p) if (*p != ' ') want += *p;
    EXPECT_EQ(drawn, want);
    EXPECT_NEAR(first_x, 800 - text_width(1, c.text, 13) / 2, 1e-3);
  }
  set_data_status(DataStatus{});
}

TEST_F(HudFixture, HelpPanelCentredOnTheWindow) {
  GlyphList without = new_glyph_list(1);
  draw_hud_overlay(*app, without, 1600, 900, 1);
  app->flags.help_visible = true;
  GlyphList with = new_glyph_list(1);
  draw_hud_overlay(*app, with, 1600, 900, 1);
  ASSERT_GT(with.instances.size(), without.instances.size());
  // The help panel comes last: its box first, then its 17 lines.
  const GlyphInstance& box = with.instances[without.instances.size()];
  const float width = 61 * 15 * 18 / 34.0f * 0.92f + 16;  // the widest line has 61 characters
  const float height = 1.25f * 15 * 17 + 16;
  EXPECT_NEAR(box.rect.z, width, 1e-3);
  EXPECT_NEAR(box.rect.w, height, 1e-3);
  EXPECT_NEAR(box.rect.x, 800 - width / 2, 1e-3);
  EXPECT_NEAR(box.rect.y, 450 - height / 2, 1e-3);
  EXPECT_EQ(box.glyph.x, -1);
  // Nearly opaque, to be read over a bright planet.
  EXPECT_FLOAT_EQ(box.color.w, 0.9f);
  // The backing over the same box, then "CONTROLS" in the title colour inside the margin.
  const GlyphInstance& backing = with.instances[without.instances.size() + 1];
  EXPECT_EQ(backing.glyph.x, GLYPH_BACKING);
  EXPECT_EQ(backing.rect, box.rect);
  const GlyphInstance& c = with.instances[without.instances.size() + 3];
  EXPECT_EQ(c.glyph.x, 'C' - 32);
  EXPECT_EQ(c.color, HELP_LINES[0].color);
  EXPECT_NEAR(c.rect.x, box.rect.x + 8, 1e-3);
}

TEST_F(HudFixture, OverlayOrderAndHintBar) {
  app->targets.autopilot.target = app->targets.selected;
  app->targets.autopilot.duration = 10;
  app->targets.autopilot.elapsed = 2.5;
  GlyphList list = new_glyph_list(2);
  draw_hud_overlay(*app, list, 1600, 900, 2);
  // First the status panel box at (12 s, 12 s), then the information panel box
  // ending 12 s from the right edge.
  ASSERT_FALSE(list.instances.empty());
  EXPECT_EQ(list.instances[0].rect.x, 24);
  EXPECT_EQ(list.instances[0].rect.y, 24);
  const size_t status_glyphs = [&] {
    size_t n = 0;
    for (const HudLine& l : status_panel_lines(*app))
      for (char ch : l.text) n += ch != ' ' && (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 2 : 0;
    return n;
  }();
  const GlyphInstance& info = list.instances.at(2 + status_glyphs);  // after the status box and its backing
  EXPECT_EQ(info.glyph.x, -1);
  EXPECT_NEAR(info.rect.x + info.rect.z, 1600 - 24, 1e-3);
  // The hint bar's first glyph, 'F', sits at (12 s, H - 28 s) after the centred lines.
  bool hint = false;
  for (const GlyphInstance& g : list.instances) {
    if (g.rect.x == 24 && g.rect.y == 900 - 56 && g.glyph.x == 'F' - 32) {
      hint = true;
      EXPECT_FLOAT_EQ(g.color.w, 0.9f);
    }
  }
  EXPECT_TRUE(hint);
}

TEST_F(HudFixture, EveryCharacterOfTheOverlayStandsOnABackingDrawnBeforeIt) {
  // Every text of the overlay at once: both panels, the autopilot line, the
  // toast, the star generation and download lines, the hint bar, the help.
  app->targets.autopilot.target = app->targets.selected;
  app->targets.autopilot.duration = 10;
  show_toast(*app, "Screenshot saved");
  ASSERT_TRUE(app->stream.local_stars->empty());
  set_data_status(DataStatus{DataStatus::Downloading{"stars.bin", 50000000, 200000000}});
  app->flags.help_visible = true;
  for (const float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(::testing::Message() << "scale " << s);
    GlyphList list = new_glyph_list(s);
    draw_hud_overlay(*app, list, 1600, 900, s);
    size_t characters = 0;
    for (size_t i = 0; i < list.instances.size(); ++i) {
      const Float4 r = list.instances[i].rect;
      if (list.instances[i].glyph.x < 0) continue;
      ++characters;
      const bool backed = std::any_of(list.instances.begin(), list.instances.begin() + i, [&](const GlyphInstance& b) {
        return b.glyph.x == GLYPH_BACKING && b.rect.x <= r.x && b.rect.y <= r.y && b.rect.x + b.rect.z >= r.x + r.z &&
               b.rect.y + b.rect.w >= r.y + r.w;
      });
      ASSERT_TRUE(backed) << "character " << i << " (cell " << list.instances[i].glyph.x << ") at " << r.x << ", "
                          << r.y;
    }
    EXPECT_GT(characters, 2000u);
  }
  set_data_status(DataStatus{});
}

TEST_F(HudFixture, BackingsFollowTheHudOpacityAndAToastFadesWithItsBacking) {
  struct Case {
    double seconds_left;
    double opacity;
  } cases[] = {{3, 1}, {0.25, 1}, {3, 0.4}, {0.5, 0.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.seconds_left << " s left at opacity " << c.opacity);
    show_toast(*app, "Screenshot saved", c.seconds_left);
    app->settings.hud_opacity = c.opacity;
    GlyphList list = new_glyph_list(1);
    draw_hud_layers(*app, list);
    const float o = static_cast<float>(c.opacity);
    std::vector<float> toast, others;
    for (const GlyphInstance& g : list.instances) {
      if (g.glyph.x != GLYPH_BACKING) continue;
      EXPECT_EQ(g.color.x, BACKING_LEVEL);
      // The toast's line stands 60 px above the bottom.
      (g.rect.y < 900 - 60 && g.rect.y + g.rect.w > 900 - 60 + 16 ? toast : others).push_back(g.color.w);
    }
    ASSERT_EQ(toast.size(), 1u);
    EXPECT_FLOAT_EQ(toast[0], toast_alpha(c.seconds_left) * o);
    ASSERT_FALSE(others.empty());
    for (float a : others) EXPECT_FLOAT_EQ(a, o);
  }
}

// --- Information panel -----------------------------------------------------------

TEST_F(HudFixture, TheHintBarKeepsClearOfTheButtonsBesideIt) {
  struct Case {
    float w, s;
    bool release;
    bool whole;  // the whole bar fits
    bool shown = true;
  } cases[] = {
      {1600, 1, true, true},     {1600, 1, false, true},   {919, 1, true, false},
      {800, 1, true, false},     {800, 1, false, true},    {800, 2.5f, false, false},
      {800, 0.5f, true, true},   {1600, 2.5f, true, false},
      {800, 2.5f, true, false, false},  // "Update available" leaves no room for the first hint
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " wide at scale " << c.s << (c.release ? " with" : " without")
                                      << " a release");
    app->update.release.reset();
    if (c.release) app->update.release = ReleaseInfo{};
    GlyphList list = new_glyph_list(c.s);
    draw_hud_overlay(*app, list, c.w, 500, c.s);
    std::optional<testing::TextLine> bar;
    for (const testing::TextLine& l : testing::read_glyph_text(list.instances)) {
      if (l.y == 500 - 28 * c.s) bar = l;
    }
    ASSERT_EQ(bar.has_value(), c.shown);
    if (!c.shown) continue;
    const float left_button = c.release ? update_button_x(c.w, c.s) : menu_button_x(c.w, c.s);
    EXPECT_LE(bar->x + text_width(c.s, bar->text, 13), left_button - 12 * c.s) << bar->text;
    // Whole hints only, from the first on.
    const std::string all = HINT_BAR_TEXT;
    EXPECT_TRUE(all.starts_with(bar->text)) << bar->text;
    EXPECT_TRUE(bar->text.size() == all.size() || all.substr(bar->text.size(), 3) == " | ") << bar->text;
    EXPECT_EQ(bar->text.size() == all.size(), c.whole) << bar->text;
    EXPECT_TRUE(bar->text.starts_with("F1 help")) << bar->text;
  }
}

TEST_F(HudFixture, InfoPanelOfTheSun) {
  into_deep_space();
  // One light-year from the Sun, outside its system.
  app->camera.position = universe_pos_from_ly(SUN_POSITION_LY + Vec3{1, 0, 0});
  const SelectionTarget sun = SelectionTarget::star_target(ObjectId::named(0));
  const std::vector<HudLine> lines = build_info_panel(*app, sun);
  const std::vector<std::string> expected{
      "Sun",
      "Star - G2V",
      "Temperature  5772 K",
      "Luminosity   1.00 x Sun",
      "Radius       1.00 x Sun",
      "Mass         1.00 x Sun",
      "Distance     1.000 ly",
      "Real star (catalog data)",
  };
  EXPECT_EQ(texts(lines), expected);
  const Float4 colors[] = {INFO_TITLE_COLOR, INFO_KIND_COLOR, INFO_TEXT_COLOR, INFO_TEXT_COLOR,
                           INFO_TEXT_COLOR,  INFO_TEXT_COLOR, INFO_KIND_COLOR, INFO_TEXT_COLOR};
  for (size_t i = 0; i < lines.size() && i < std::size(colors); ++i) EXPECT_EQ(lines[i].color, colors[i]) << i;
}

TEST_F(HudFixture, InfoPanelOfTheSunInsideItsSystem) {
  const SelectionTarget sun = SelectionTarget::star_target(ObjectId::named(0));
  const std::vector<HudLine> lines = build_info_panel(*app, sun);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[8].text, "Planets/moons 28");
}

TEST_F(HudFixture, InfoPanelOfEarth) {
  // The start view: 3.4 Earth radii from Earth's centre.
  ASSERT_TRUE(app->targets.selected);
  const std::vector<HudLine> lines = build_info_panel(*app, *app->targets.selected);
  const std::vector<std::string> expected{
      "Earth",
      "Terra (life-bearing) (planet of Sun)",
      "Radius       6371 km (1.00 x Earth)",
      "Mass         1.0000 x Earth",  // the table's 5.972e24 kg
      "Gravity      1.00 g",
      "Orbit        a=1.000 AU  e=0.017",
      "Period       365.26 d",
      "Day length   23.93 h",
      "Temperature  279 K (equilibrium)",
      "Atmosphere   yes",
      "Altitude     15290 km",  // 2.4 Earth radii
  };
  EXPECT_EQ(texts(lines), expected);
  EXPECT_EQ(lines[0].color, INFO_TITLE_COLOR);
  EXPECT_EQ(lines[1].color, INFO_KIND_COLOR);
  EXPECT_EQ(lines[2].color, INFO_TEXT_COLOR);
  EXPECT_EQ(lines.back().color, INFO_KIND_COLOR);
}

TEST_F(HudFixture, InfoPanelNamesARealMapOnlyOnceItIsDrawn) {
  // Earth with a planet-map slot, and a renderer that holds no device: only
  // the state of its slots matters here.
  ASSERT_TRUE(app->targets.selected);
  app->current_system->bodies[app->targets.selected->body].appearance.map_slot = 4;
  const std::string line = "Surface: real spacecraft map";
  auto named = [&] {
    const std::vector<std::string> lines = texts(build_info_panel(*app, *app->targets.selected));
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_FALSE(named()) << "no renderer";
  app->display.renderer = std::make_unique<Renderer>();
  EXPECT_FALSE(named()) << "slot not requested";
  struct Case {
    PlanetMapEntry::State state;
    bool named;
  };
  for (const Case c : {Case{PlanetMapEntry::State::Pending, false}, Case{PlanetMapEntry::State::Unavailable, false},
                       Case{PlanetMapEntry::State::Loaded, true}}) {
    app->display.renderer->map_slots[4].state = c.state;
    EXPECT_EQ(named(), c.named) << int(c.state);
  }
  app->display.renderer.reset();
}

TEST_F(HudFixture, InfoPanelLinesOfMoonsAndPlanets) {
  const StarSystem& sol = *app->current_system;
  struct Case {
    const char* body;
    std::vector<std::string> contains;
  } cases[] = {
      {"Moon",
       {"Barren world (moon of Earth)", "Radius       1737 km (0.27 x Earth)", "Orbit        a=384400 km  e=0.055"}},
      {"Phobos", {"Radius       11.3 km"}},
      {"Europa", {"Ice world (moon of Jupiter)"}},
      {"Saturn", {"Gas giant (planet of Sun)", "Ring system  yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    size_t index = 0;
    while (index < sol.bodies.size() && sol.bodies[index].name != c.body) ++index;
    ASSERT_LT(index, sol.bodies.size());
    const std::vector<std::string> lines = texts(build_info_panel(*app, SelectionTarget::body_target(sol.star, index)));
    for (const std::string& line : c.contains) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
  }
}

TEST_F(HudFixture, InfoPanelOfBlackHoles) {
  into_deep_space();
  struct Case {
    uint16_t row;
    std::vector<std::string> expected;
  } cases[] = {
      {38,
       {"Gaia BH1", "Black hole (Schwarzschild, non-rotating)", "Mass         9.62 x Sun",
        "Event horizon radius  28.41 km", "Photon sphere  42.62 km", "Innermost stable orbit  85.23 km",
        "Dormant - no accretion disk", "Distance     1560.000 ly", "Real object (catalog data)"}},
      {39,
       {"Cygnus X-1", "Black hole (Schwarzschild, non-rotating)", "Mass         21.20 x Sun",
        "Event horizon radius  62.61 km", "Photon sphere  93.92 km", "Innermost stable orbit  187.83 km",
        "Accretion luminosity  3000 x Sun", "Distance     7240.000 ly", "Real object (catalog data)"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(NAMED_STARS[c.row].star_class, 4);
    // Seen from the Sun.
    app->camera.position = universe_pos_from_ly(SUN_POSITION_LY);
    const std::vector<HudLine> lines = build_info_panel(*app, SelectionTarget::star_target(ObjectId::named(c.row)));
    EXPECT_EQ(texts(lines), c.expected);
  }
}

TEST_F(HudFixture, InfoPanelOfDeepSkyObjects) {
  into_deep_space();
  app->camera.position = universe_pos_from_ly(SUN_POSITION_LY);
  auto object = [](std::vector<std::string> names, uint8_t shape, std::string hubble) {
    DeepSkyObject o;
    o.names = std::move(names);
    o.shape = shape;
    o.hubble_type = std::move(hubble);
    o.position = SUN_POSITION_LY + Vec3{0, 0, -2.5e6};
    o.distance = 2.5e6;
    o.radius = 50000;
    o.magnitude = 3.44;
    o.major_axis_arcmin = 177.8;
    return o;
  };
  auto catalogue = std::make_shared<DeepSkyCatalogue>();
  catalogue->push_back(object({"M31", "NGC 224", "Andromeda Galaxy", "UGC 454", "PGC 2557"}, 0, "Sb"));
  catalogue->push_back(object({}, 1, "E3"));
  catalogue->push_back(object({"NGC 1976"}, 5, "Sb"));
  catalogue->push_back(object({"Odd"}, 12, ""));
  deep_sky_slot().set(catalogue);
  const std::vector<std::string> tail{
      "Diameter     100,000 ly",
      "From Earth   2.50 million ly away, magnitude 3.4, 177.8' across",
      "Distance     2.50 million ly",
      "Real object (OpenNGC) - appearance is procedural",
  };
  struct Case {
    std::vector<std::string> head;
  } cases[] = {
      {{"M31", "Spiral galaxy (Sb)", "Also         NGC 224, Andromeda Galaxy, UGC 454"}},
      {{"?", "Elliptical galaxy (E3)"}},
      {{"NGC 1976", "Emission nebula"}},
      {{"Odd", "Deep-sky object"}},
  };
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::string> expected = cases[i].head;
    expected.insert(expected.end(), tail.begin(), tail.end());
    const std::vector<HudLine> lines = build_info_panel(*app, SelectionTarget::deep_sky_target(i));
    EXPECT_EQ(texts(lines), expected);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[1].color, INFO_KIND_COLOR);
    EXPECT_EQ(lines[lines.size() - 2].color, INFO_KIND_COLOR);
  }
  EXPECT_TRUE(build_info_panel(*app, SelectionTarget::deep_sky_target(4)).empty());
  deep_sky_slot().set(nullptr);
  EXPECT_TRUE(build_info_panel(*app, SelectionTarget::deep_sky_target(0)).empty());
}

TEST_F(HudFixture, InfoPanelEmptyWhenTheTargetIsNotHere) {
  const SelectionTarget other_system_body = SelectionTarget::body_target(ObjectId::named(10), 1);
  EXPECT_TRUE(build_info_panel(*app, other_system_body).empty());
  const SelectionTarget beyond = SelectionTarget::body_target(app->current_system->star, 999);
  EXPECT_TRUE(build_info_panel(*app, beyond).empty());
  // Nothing to show, so no panel and no "G: go to" line: the overlay draws the
  // same as with nothing selected.
  GlyphList with_target = new_glyph_list(1);
  app->targets.selected = beyond;
  draw_hud_overlay(*app, with_target, 1600, 900, 1);
  GlyphList without = new_glyph_list(1);
  app->targets.selected.reset();
  draw_hud_overlay(*app, without, 1600, 900, 1);
  EXPECT_EQ(with_target.instances.size(), without.instances.size());
}

// --- World labels and the selection marker ---------------------------------------------

struct LabelFixture : HudFixture {
  static constexpr double FOV = 1.0;  // radians
  static constexpr double D = 1e10;   // metres in front of the camera

  // A camera at z = 1e11 m of a small system, looking along -z with no
  // rotation: a star at the origin, a planet ahead and right, one behind.
  void SetUp() override {
    HudFixture::SetUp();
    app->targets.selected.reset();
    app->targets.followed.reset();
    app->stream.local_stars = std::make_shared<const std::vector<StarRecord>>();
    StarSystem system;
    system.name = "Test";
    system.star = ObjectId::named(10);
    system.origin = universe_pos_from_ly({0, 65, 25000});
    auto body = [](const char* name, double radius, std::optional<size_t> parent) {
      SystemBody b;
      b.name = name;
      b.radius = radius;
      b.parent = parent;
      return b;
    };
    system.bodies = {body("Star", 7e8, std::nullopt), body("Ahead", 6e6, 0), body("Behind", 6e6, 0)};
    system.positions = {{0, 0, 0}, {2e9, 0, 1e11 - D}, {0, 0, 1e11 + D}};
    app->current_system = system;
    app->camera.position = universe_pos_add(system.origin, {0, 0, 1e11});
    app->camera.fov_y = FOV;
    const float f = static_cast<float>(1 / std::tan(FOV / 2)), a = 1600.0f / 900.0f;
    app->block.hud_view_proj.columns = {Float4{f / a, 0, 0, 0}, Float4{0, f, 0, 0}, Float4{0, 0, 0, -1},
                                        Float4{0, 0, 0.001f, 0}};
  }

  // Where a point of the system lands on the screen.
  ScreenPoint screen(const Vec3& p) {
    const double f = 1 / std::tan(FOV / 2), a = 1600.0 / 900.0;
    const Vec3 v = p - Vec3{0, 0, 1e11};
    return {(f / a * v.x / -v.z * 0.5 + 0.5) * 1600, (0.5 - f * v.y / -v.z * 0.5) * 900};
  }

  // The glyph (not the shadow) instances of the first character of each drawn text.
  static const GlyphInstance* first_glyph_at(const GlyphList& list, float glyph) {
    for (size_t i = 1; i < list.instances.size(); i += 1)
      if (list.instances[i].glyph.x == glyph && list.instances[i - 1].glyph.x == glyph &&
          list.instances[i - 1].color.x == 0)
        return &list.instances[i];
    return nullptr;
  }
};

TEST_F(LabelFixture, BodyAheadIsLabelledAtItsProjectionAndOneBehindIsNot) {
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  const ScreenPoint p = screen({2e9, 0, 1e11 - D});
  const double ppr = 900 / (2 * std::tan(FOV / 2));
  const double r_px = std::asin(6e6 / std::sqrt(2e9 * 2e9 + D * D)) * ppr;
  const double q = std::max(4.0, r_px) * 0.75 + 4;
  const GlyphInstance* ahead = first_glyph_at(list, 'A' - 32);
  ASSERT_NE(ahead, nullptr);
  EXPECT_NEAR(ahead->rect.x, p.x + q, 1e-2);
  EXPECT_NEAR(ahead->rect.y, p.y - q - 6, 1e-2);
  EXPECT_EQ(ahead->color, BODY_LABEL_COLOR);
  EXPECT_EQ(first_glyph_at(list, 'B' - 32), nullptr);
  EXPECT_NE(first_glyph_at(list, 'S' - 32), nullptr);  // the star, straight ahead
  // No ring without a selection.
  for (const GlyphInstance& g : list.instances) EXPECT_NE(g.glyph.x, GLYPH_RING);

  app->settings.labels = false;
  GlyphList off = new_glyph_list(1);
  draw_world_labels(*app, off);
  EXPECT_TRUE(off.instances.empty());
}

TEST_F(LabelFixture, SelectionRingFollowsTheSelectedBody) {
  app->settings.labels = false;  // the marker does not depend on labels
  const SelectionTarget ahead = SelectionTarget::body_target(app->current_system->star, 1);
  app->targets.selected = ahead;
  for (double x : {2e9, -3e9}) {
    app->current_system->positions[1] = {x, 1e9, 1e11 - D};
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    ASSERT_FALSE(list.instances.empty());
    const GlyphInstance& ring = list.instances[0];
    const ScreenPoint p = screen({x, 1e9, 1e11 - D});
    EXPECT_EQ(ring.glyph.x, GLYPH_RING);
    EXPECT_EQ(ring.glyph.y, 1.5f);
    EXPECT_NEAR(ring.rect.x + ring.rect.z / 2, p.x, 1e-2);
    EXPECT_NEAR(ring.rect.y + ring.rect.w / 2, p.y, 1e-2);
    EXPECT_NEAR(ring.rect.z, 2 * (11 + 1.5), 1e-3);  // a small body gets the smallest ring
    EXPECT_EQ(ring.color, MARKER_RING_COLOR);
    // Then its name beside the ring in the marker colour.
    ASSERT_GE(list.instances.size(), 3u);
    EXPECT_NEAR(list.instances[2].rect.x, p.x + 11 + 4, 1e-2);
    EXPECT_EQ(list.instances[2].color, MARKER_NAME_COLOR);
  }
  // Behind the camera: no ring.
  app->current_system->positions[1] = {0, 0, 1e11 + D};
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  EXPECT_TRUE(list.instances.empty());
}

TEST_F(LabelFixture, SelectedBodyGetsNoBodyLabel) {
  app->targets.selected = SelectionTarget::body_target(app->current_system->star, 1);
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  // The marker's name is "Ahead" at size 14; no size-13 body label of it.
  for (const GlyphInstance& g : list.instances) {
    if (g.glyph.x == 'A' - 32) {
      EXPECT_NEAR(g.rect.w, 14, 1e-3);
    }
  }
}

TEST_F(LabelFixture, BrightNamedStarsAreLabelledUpToTheCap) {
  app->current_system.reset();
  const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
  std::vector<StarRecord> stars;
  StarRecord procedural = named_star_record(7);  // Sirius A, 25.4 Lsun
  procedural.id = ObjectId::procedural(1, {0, 0, 0});
  procedural.position = camera_ly + Vec3{0, 0, -10};
  stars.push_back(procedural);
  StarRecord faint = named_star_record(7);
  faint.position = camera_ly + Vec3{0, 0, -1000};  // too faint for a label
  stars.push_back(faint);
  for (int i = 0; i < 90; ++i) {
    StarRecord s = named_star_record(7);
    s.position = camera_ly + Vec3{0.05 * (i % 10) - 0.2, 0.05 * (i / 10) - 0.2, -10};
    stars.push_back(s);
  }
  app->stream.local_stars = std::make_shared<const std::vector<StarRecord>>(std::move(stars));
  const size_t per_label = 2 * 7;  // "Sirius A": seven drawn characters, each with its shadow

  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "candidates found once" : "list scanned");
    if (cached) refresh_label_stars(app->lists.label_stars, app->stream.local_stars, nullptr);
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    EXPECT_EQ(list.instances.size(), MAX_STAR_LABELS * per_label);
    // The first label is the first bright named star, 7 px right and 16 px up.
    const ScreenPoint p = screen(Vec3{-0.2, -0.2, -10} * LIGHT_YEAR_M + Vec3{0, 0, 1e11});
    ASSERT_FALSE(list.instances.empty());
    EXPECT_NEAR(list.instances[1].rect.x, p.x + 7, 1e-2);
    EXPECT_NEAR(list.instances[1].rect.y, p.y - 16, 1e-2);
    EXPECT_EQ(list.instances[1].color, STAR_LABEL_COLOR);
  }
}

TEST_F(LabelFixture, ProminentDeepSkyObjectsAreLabelledWhenLargeEnough) {
  app->current_system.reset();
  const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
  const double ppr = 900 / (2 * std::tan(FOV / 2));
  // An object 1000 ly ahead whose radius spans px pixels.
  auto object = [&](std::vector<std::string> names, double px, double x) {
    DeepSkyObject o;
    o.names = std::move(names);
    o.position = camera_ly + Vec3{x, 0, -1000};
    o.radius = std::tan(px / ppr) * std::sqrt(1000 * 1000 + x * x);
    return o;
  };
  auto catalogue = std::make_shared<DeepSkyCatalogue>();
  catalogue->push_back(object({"NGC 1"}, 20, -100));             // one name, not Messier: needs 40 px
  catalogue->push_back(object({"M31"}, 20, 0));                  // a Messier number: 3 px suffice
  catalogue->push_back(object({"Alpha", "Beta"}, 5, 100));       // two names
  catalogue->push_back(object({"M31b"}, 20, 150));               // not a Messier number
  catalogue->push_back(object({"Huge", "Cloud"}, 900, 0));       // beyond 0.8 of the window height
  deep_sky_slot().set(catalogue);
  struct Case {
    bool deep_sky;
    std::vector<float> first_cells;  // the first character of each label, in catalogue order
  } cases[] = {{true, {'M' - 32, 'A' - 32}}, {false, {}}};
  for (const Case& c : cases) {
    app->settings.deep_sky = c.deep_sky;
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    std::vector<float> firsts;
    // Each label starts a new line of glyphs (its own height above the point).
    for (size_t i = 1; i < list.instances.size(); i += 2) {
      const GlyphInstance& g = list.instances[i];
      if (g.color == DEEP_SKY_LABEL_COLOR && (i == 1 || g.rect.y != list.instances[i - 2].rect.y)) {
        firsts.push_back(g.glyph.x);
      }
    }
    EXPECT_EQ(firsts, c.first_cells);
    EXPECT_EQ(list.instances.size(), c.deep_sky ? 2u * (3 + 5) : 0u);
  }
  deep_sky_slot().set(nullptr);
}

// The first character's atlas cell of each label drawn in the colour, in
// drawing order: a label starts where the pen does not follow on from the
// character before it.
std::vector<float> label_starts(const GlyphList& list, const Float4& color) {
  std::vector<float> firsts;
  const GlyphInstance* last = nullptr;
  for (size_t i = 1; i < list.instances.size(); i += 2) {
    const GlyphInstance& g = list.instances[i];
    if (g.color != color) continue;
    if (!last || g.rect.y != last->rect.y || g.rect.x <= last->rect.x || g.rect.x > last->rect.x + 2 * g.rect.z) {
      firsts.push_back(g.glyph.x);
    }
    last = &g;
  }
  return firsts;
}

TEST_F(LabelFixture, SelectedStarAndDeepSkyObjectGetNoLabel) {
  app->current_system.reset();
  const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
  StarRecord sirius = named_star_record(7), procyon = named_star_record(10);
  sirius.position = camera_ly + Vec3{-1, 0, -10};
  procyon.position = camera_ly + Vec3{1, 1, -10};
  app->stream.local_stars = std::make_shared<const std::vector<StarRecord>>(std::vector<StarRecord>{sirius, procyon});
  auto catalogue = std::make_shared<DeepSkyCatalogue>();
  for (auto [name, x] : {std::pair{"M31", -100.0}, std::pair{"M42", 100.0}}) {
    DeepSkyObject o;
    o.names = {name};
    o.position = camera_ly + Vec3{x, x, -1000};
    o.radius = 20;
    catalogue->push_back(o);
  }
  deep_sky_slot().set(catalogue);
  const float S = 'S' - 32, P = 'P' - 32, M = 'M' - 32;
  struct Case {
    const char* what;
    std::optional<SelectionTarget> selected;
    std::vector<float> stars, deep_sky;
  } cases[] = {
      {"nothing selected", std::nullopt, {S, P}, {M, M}},
      {"Sirius A selected", SelectionTarget::star_target(sirius.id), {P}, {M, M}},
      {"M31 selected", SelectionTarget::deep_sky_target(0), {S, P}, {M}},
      {"M42 selected", SelectionTarget::deep_sky_target(1), {S, P}, {M}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->targets.selected = c.selected;
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    EXPECT_EQ(label_starts(list, STAR_LABEL_COLOR), c.stars);
    EXPECT_EQ(label_starts(list, DEEP_SKY_LABEL_COLOR), c.deep_sky);
  }
  // The label left is the other object's: M42 stands above the window's middle, M31 below it.
  app->targets.selected = SelectionTarget::deep_sky_target(0);
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  for (const GlyphInstance& g : list.instances) {
    if (g.color == DEEP_SKY_LABEL_COLOR) {
      EXPECT_LT(g.rect.y, 450);
    }
  }
  deep_sky_slot().set(nullptr);
}

TEST_F(LabelFixture, BodyLabelsDoNotOverlapAndLargerBodiesComeFirst) {
  // A pebble listed before a giant beside it, both a third of the way to the
  // window's right edge, far from the star's label at the centre.
  StarSystem& system = *app->current_system;
  system.bodies[1].name = "Pebble";
  system.bodies[1].radius = 2e6;
  system.bodies[2].name = "Giant";
  system.bodies[2].radius = 6e7;
  const float S = 'S' - 32, P = 'P' - 32, G = 'G' - 32;
  const double x = 3e10;  // metres right of the star, at the star's distance
  struct Case {
    const char* what;
    Vec3 giant;  // where the giant stands, the pebble at (x, 0, 0)
    std::vector<float> drawn;
  } cases[] = {
      {"side by side, labels overlap", {x + 2e8, 0, 0}, {S, G}},
      {"one above the other, labels overlap", {x, 5e8, 0}, {S, G}},
      {"far enough apart", {x + 1.5e10, 0, 0}, {S, G, P}},
      {"one well above the other", {x, 3e9, 0}, {S, G, P}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system.positions = {{0, 0, 0}, {x, 0, 0}, c.giant};
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    EXPECT_EQ(label_starts(list, BODY_LABEL_COLOR), c.drawn);
  }
}

TEST_F(LabelFixture, OccluderIsTheFirstBodyOnTheRay) {
  const Vec3 ahead{2e9, 0, -D};  // from the camera to the centre of "Ahead"
  EXPECT_EQ(label_occluder(*app, ahead * 2, std::nullopt), std::optional<size_t>(1));
  EXPECT_EQ(label_occluder(*app, ahead * 2, 1), std::nullopt);  // a body does not hide its own label
  EXPECT_EQ(label_occluder(*app, ahead * 0.5, std::nullopt), std::nullopt);  // in front of the body
  EXPECT_EQ(label_occluder(*app, Vec3{2e9 + 1e7, 0, -D} * 2, std::nullopt), std::nullopt);  // passes beside it
  app->current_system.reset();
  EXPECT_EQ(label_occluder(*app, ahead * 2, std::nullopt), std::nullopt);
}

TEST_F(HudFixture, LayersDrawLabelsThenTheOverlayAtTheHudOpacity) {
  app->settings.hud_opacity = 0.4;
  app->ui.toast.reset();
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "HUD shown" : "HUD hidden");
    app->flags.hud_visible = shown;
    GlyphList list = new_glyph_list(1);
    draw_hud_layers(*app, list);
    EXPECT_EQ(list.opacity, 1.0f);
    // The status panel's box at (12, 12), faded by the HUD opacity.
    bool status_box = false;
    for (const GlyphInstance& g : list.instances) {
      if (g.glyph.x == GLYPH_RECT && g.rect.x == 12 && g.rect.y == 12) {
        status_box = true;
        EXPECT_FLOAT_EQ(g.color.w, 0.55f * 0.4f);
      }
    }
    EXPECT_EQ(status_box, shown);
  }
}

}  // namespace
}  // namespace kc
