#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../ui/glyph_text.h"
#include "app/app.h"
#include "app/body_instances.h"
#include "app/build_ui.h"
#include "app/frame_update.h"
#include "app/hud.h"
#include "app/hud_overlay.h"
#include "app/info_panel.h"
#include "app/location_text.h"
#include "app/world_labels.h"
#include "app_fixture.h"
#include "data/data_download.h"
#include "data/deep_sky_catalogue.h"
#include "render/glare.h"
#include "render/renderer.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/units.h"
#include "ui/widgets.h"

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

TEST(HudFrameRate, WholeFramesPerSecondAndATenthBelowTen) {
  const struct {
    double fps;
    const char* text;
  } cases[] = {
      {0.5, "0.5 fps"},  // a frame every 2 s
      {1 / 5.5, "0.2 fps"},
      {1.49, "1.5 fps"},
      {4, "4.0 fps"},
      {9.94, "9.9 fps"},
      {9.96, "10 fps"},
      {59.6, "60 fps"},
      {0, "0.0 fps"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame_rate_text(c.fps), c.text) << c.fps;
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
      // More bytes than the total (a gzip-encoded answer counted as it
      // decodes) show as all of it, as on the Updates page.
      {DataStatus{DataStatus::Downloading{"NOTES", 300000000, 200000000}},
       "Downloading real-universe data: 100% of 200 MB"},
      {DataStatus{DataStatus::Downloading{"NOTES", UINT64_MAX, 1}}, "Downloading real-universe data: 100% of 0 MB"},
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
  app->flags.help_visible = true;
  GlyphList with = new_glyph_list(1);
  draw_hud_overlay(*app, with, 1600, 900, 1);
  // The help panel comes last: its box first, then its 17 lines.
  const auto box_at = std::find_if(with.instances.begin(), with.instances.end(), [](const GlyphInstance& g) {
    return g.glyph.x == GLYPH_RECT && g.color.w == HELP_PANEL_ALPHA;
  });
  ASSERT_NE(box_at, with.instances.end());
  const GlyphInstance& box = *box_at;
  const float width = 61 * 15 * 18 / 34.0f * 0.92f + 16;  // the widest line has 61 characters
  const float height = 1.25f * 15 * 17 + 16;
  EXPECT_NEAR(box.rect.z, width, 1e-3);
  EXPECT_NEAR(box.rect.w, height, 1e-3);
  EXPECT_NEAR(box.rect.x, 800 - width / 2, 1e-3);
  EXPECT_NEAR(box.rect.y, 450 - height / 2, 1e-3);
  // Nearly opaque, to be read over a bright planet.
  EXPECT_FLOAT_EQ(box.color.w, 0.9f);
  // The backing over the same box, then "CONTROLS" in the title colour inside the margin.
  const GlyphInstance& backing = *(box_at + 1);
  EXPECT_EQ(backing.glyph.x, GLYPH_BACKING);
  EXPECT_EQ(backing.rect, box.rect);
  const GlyphInstance& c = *(box_at + 3);
  EXPECT_EQ(c.glyph.x, 'C' - 32);
  EXPECT_EQ(c.color, HELP_LINES[0].color);
  EXPECT_NEAR(c.rect.x, box.rect.x + 8, 1e-3);
  EXPECT_EQ(with.instances.end() - box_at, 2 + 2 * static_cast<long>([] {
              size_t n = 0;
              for (const HelpLine& l : HELP_LINES)
                for (const char* p = l.text; *p; ++p) n += *p != ' ';
              return n;
            }()));
}

TEST_F(HudFixture, OverlayOrderAndHintBar) {
  app->targets.autopilot.target = app->targets.selected;
  app->targets.autopilot.duration = 10;
  app->targets.autopilot.elapsed = 2.5;
  ASSERT_EQ(hud_layout_scale(2, 1920, 1080), 2);
  GlyphList list = new_glyph_list(2);
  draw_hud_overlay(*app, list, 1920, 1080, 2);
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
  EXPECT_NEAR(info.rect.x + info.rect.z, 1920 - 24, 1e-3);
  // The hint bar's first glyph, 'F', sits at (12 s, H - 28 s) after the centred lines.
  bool hint = false;
  for (const GlyphInstance& g : list.instances) {
    if (g.rect.x == 24 && g.rect.y == 1080 - 56 && g.glyph.x == 'F' - 32) {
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
    // (At scale 2 the help panel hides the two panels it would lie over.)
    EXPECT_GT(characters, s == 1 ? 2000u : 1000u);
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
    float w, h, s;
    bool release;
    bool whole;  // the whole bar fits
  } cases[] = {
      {1600, 500, 1, true, true},      {1600, 500, 1, false, true},     {919, 500, 1, true, false},
      {800, 500, 1, true, false},      {800, 500, 1, false, true},      {800, 500, 0.5f, true, true},
      {1600, 1200, 2.5f, true, false},  // laid out at scale 2
      {1600, 1200, 2.5f, false, true},  {3840, 2160, 2.5f, true, true},
      {800, 500, 2.5f, true, false},  // laid out at scale 1, as a window 800 wide holds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " at scale " << c.s
                                      << (c.release ? " with" : " without") << " a release");
    app->update.release.reset();
    if (c.release) app->update.release = ReleaseInfo{};
    GlyphList list = new_glyph_list(c.s);
    draw_hud_overlay(*app, list, c.w, c.h, c.s);
    const float s = hud_layout_scale(c.s, c.w, c.h);
    std::optional<testing::TextLine> bar;
    for (const testing::TextLine& l : testing::read_glyph_text(list.instances)) {
      if (l.y == c.h - 28 * s) bar = l;
    }
    ASSERT_TRUE(bar.has_value());
    const float left_button = c.release ? update_button_x(c.w, s) : menu_button_x(c.w, s);
    EXPECT_LE(bar->x + text_width(s, bar->text, 13), left_button - 12 * s) << bar->text;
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
    app->stream.local_stars = std::make_shared<const StarList>();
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

// The texts drawn in this colour, each with where it starts.
std::vector<testing::TextLine> lines_in(const GlyphList& list, const Float4& color) {
  std::vector<GlyphInstance> own;
  for (const GlyphInstance& g : list.instances) {
    if (g.color == color) own.push_back(g);
  }
  return testing::read_glyph_text(own);
}

// What a text read back from the glyphs covers, its shadows included.
ScreenRect ink_box(const testing::TextLine& l) { return {l.ink[0], l.ink[1], l.ink[2] - l.ink[0], l.ink[3] - l.ink[1]}; }

// No two of the texts meet.
void expect_apart(const std::vector<testing::TextLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = i + 1; j < lines.size(); ++j) {
      EXPECT_FALSE(ink_box(lines[i]).meets(ink_box(lines[j])))
          << "\"" << lines[i].text << "\" meets \"" << lines[j].text << "\"";
    }
  }
}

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

TEST_F(LabelFixture, TheRingIsHiddenUnderTheHelpPanelAndBehindAPanel) {
  app->settings.labels = false;
  app->targets.selected = SelectionTarget::body_target(app->current_system->star, 1);
  const ScreenPoint p = screen(app->current_system->positions[1]);
  const auto rings = [&](std::vector<ScreenRect> covering) {
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list, {}, covering);
    return std::count_if(list.instances.begin(), list.instances.end(),
                         [](const GlyphInstance& g) { return g.glyph.x == GLYPH_RING; });
  };
  const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
  EXPECT_EQ(rings({}), 1);
  EXPECT_EQ(rings({{x - 100, y - 100, 200, 200}}), 0);  // over it
  EXPECT_EQ(rings({{x - 100, y - 100, 95, 200}}), 0);   // over its left edge (ring radius 11 + 1.5)
  EXPECT_EQ(rings({{x - 100, y - 100, 80, 200}}), 1);   // beside it
  // Behind a panel, where it would cross the panel's text; a panel that only
  // meets its edge leaves it.
  const auto rings_by = [&](ScreenRect panel) {
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list, std::vector<ScreenRect>{panel});
    return std::count_if(list.instances.begin(), list.instances.end(),
                         [](const GlyphInstance& g) { return g.glyph.x == GLYPH_RING; });
  };
  EXPECT_EQ(rings_by({x - 50, y - 20, 100, 40}), 0);
  EXPECT_EQ(rings_by({x - 50, y - 20, 45, 40}), 1);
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

TEST_F(LabelFixture, TheBrightestNamedStarsAreLabelledUpToTheCap) {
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
  // 90 copies of Sirius A on a grid of 10 x 9 points about 99 x 58 px apart,
  // room enough for their labels; each is brighter than the one listed before.
  std::vector<ScreenPoint> points;
  for (int i = 0; i < 90; ++i) {
    StarRecord s = named_star_record(7);
    const Vec3 at{1.2 * (i % 10 - 4.5), 0.7 * (i / 10 - 4), -10};
    s.position = camera_ly + at;
    s.brightness_luminosity = 0.254 * (1 + 0.01 * i) * dot(at, at);
    points.push_back(screen(at * LIGHT_YEAR_M + Vec3{0, 0, 1e11}));
    stars.push_back(s);
  }
  app->stream.local_stars = std::make_shared<const StarList>(std::move(stars));

  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "candidates found once" : "list scanned");
    if (cached) refresh_label_stars(app->lists.label_stars, app->stream.local_stars, nullptr);
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    const std::vector<testing::TextLine> labels = lines_in(list, STAR_LABEL_COLOR);
    ASSERT_EQ(labels.size(), MAX_STAR_LABELS);
    // Each label 7 px right of and 16 px above its star: the 81 brightest.
    std::vector<int> labelled;
    for (const testing::TextLine& l : labels) {
      EXPECT_EQ(l.text, "Sirius A");
      for (int i = 0; i < 90; ++i) {
        if (std::abs(l.x - 7 - points[i].x) < 1e-2 && std::abs(l.y + 16 - points[i].y) < 1e-2) labelled.push_back(i);
      }
    }
    std::vector<int> brightest_first;
    for (int i = 89; i >= 9; --i) brightest_first.push_back(i);
    EXPECT_EQ(labelled, brightest_first);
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
  for (const GlyphInstance& g : list.instances) {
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
  app->stream.local_stars = std::make_shared<const StarList>(std::vector<StarRecord>{sirius, procyon});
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

TEST_F(LabelFixture, SmallerBodiesMoveTheirLabelsAsideForLargerOnes) {
  // A pebble listed before a giant beside it, both a third of the way to the
  // window's right edge, far from the star's label at the centre.
  StarSystem& system = *app->current_system;
  system.bodies[1].name = "Pebble";
  system.bodies[1].radius = 2e6;
  system.bodies[2].name = "Giant";
  system.bodies[2].radius = 6e7;
  const double x = 3e10;  // metres right of the star, at the star's distance
  const ScreenPoint pebble = screen({x, 0, 0});
  // Everything left of and below the pebble's point.
  const std::vector<ScreenRect> left_and_below = {
      {static_cast<float>(pebble.x) - 300, static_cast<float>(pebble.y) - 200, 300, 400},
      {static_cast<float>(pebble.x), static_cast<float>(pebble.y) + 2, 300, 200}};
  enum Side { None, RightAbove, LeftAbove };
  struct Case {
    const char* what;
    Vec3 giant;  // where the giant stands, the pebble at (x, 0, 0)
    std::vector<ScreenRect> taken;
    Side pebble_label;
  } cases[] = {
      {"far enough apart", {x + 1.5e10, 0, 0}, {}, RightAbove},
      {"one well above the other", {x, 3e9, 0}, {}, RightAbove},
      {"side by side", {x + 2e8, 0, 0}, {}, LeftAbove},
      {"one just above the other", {x, 5e8, 0}, {}, LeftAbove},
      {"side by side, hemmed in", {x + 2e8, 0, 0}, left_and_below, None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system.positions = {{0, 0, 0}, {x, 0, 0}, c.giant};
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list, c.taken);
    const std::vector<testing::TextLine> labels = lines_in(list, BODY_LABEL_COLOR);
    // The giant keeps its place above and right of its point.
    const std::optional<testing::TextLine> giant = testing::find_line(labels, "Giant");
    ASSERT_TRUE(giant);
    const ScreenPoint g = screen(c.giant);
    EXPECT_GT(giant->x, g.x);
    EXPECT_LE(giant->y + giant->height, g.y + 1e-3);
    const std::optional<testing::TextLine> p = testing::find_line(labels, "Pebble");
    ASSERT_EQ(p.has_value(), c.pebble_label != None);
    if (p) {
      EXPECT_EQ(p->x > pebble.x, c.pebble_label == RightAbove) << p->x;
      EXPECT_LE(p->y + p->height, pebble.y + 1e-3);
    }
    expect_apart(labels);
  }
}

TEST_F(LabelFixture, TheSelectedStarKeepsItsNameAndABodyLabelMovesAside) {
  // A bulge system seen from afar: the selected star, and a planet 8 px right
  // of and 16 px below it, whose label would stand on the star's name.
  StarSystem& system = *app->current_system;
  system.name = "KCC 10797-124";
  system.bodies[0].name = "KCC 10797-124";
  system.bodies[1].name = "KCC 10797-124 d";
  const double m_per_px = 1e11 / (900 / (2 * std::tan(FOV / 2)));
  system.positions = {{0, 0, 0}, {8 * m_per_px, -16 * m_per_px, 0}, {0, 0, 1e11 + D}};
  app->targets.selected = SelectionTarget::star_target(system.star);
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  const std::vector<testing::TextLine> names = lines_in(list, MARKER_NAME_COLOR);
  const std::optional<testing::TextLine> body = testing::find_line(lines_in(list, BODY_LABEL_COLOR), "KCC 10797-124 d");
  ASSERT_EQ(names.size(), 1u);
  ASSERT_TRUE(body);
  const testing::TextLine* name = &names[0];
  // The name where the marker puts it: right of the smallest ring, a third of
  // the ring's radius down.
  const ScreenPoint star = screen(system.positions[0]);
  EXPECT_NEAR(name->x, star.x + 11 + 4, 1e-2);
  EXPECT_NEAR(name->y, star.y + 0.3 * 11, 1e-2);
  EXPECT_FALSE(ink_box(*name).meets(ink_box(*body)));
}

TEST_F(LabelFixture, ABrightStarsLabelStandsOutsideItsGlow) {
  app->current_system.reset();
  // The frame's sky gain and star brightness, which the star sprites scale by.
  app->block.globals.params = {0, 1, 1, 1};
  app->block.globals.window = {1600, 900, 1, 0};
  const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
  double last = 0;
  for (double d : {20.0, 5.0, 1.0, 0.2}) {
    SCOPED_TRACE(::testing::Message() << "Sirius A " << d << " ly away");
    StarRecord sirius = named_star_record(7);
    sirius.position = camera_ly + Vec3{0, 0, -d};
    app->stream.local_stars = std::make_shared<const StarList>(std::vector<StarRecord>{sirius});
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    const std::vector<testing::TextLine> labels = lines_in(list, STAR_LABEL_COLOR);
    ASSERT_EQ(labels.size(), 1u);
    const ScreenRect box = ink_box(labels[0]);
    const double gap = std::hypot(std::clamp(800.0f, box.x, box.right()) - 800, std::clamp(450.0f, box.y, box.bottom()) - 450);
    // The star shader's brightness of the sprite: 0.06 (10^(0.24 (8 - magnitude)) - 1).
    const double excess = 2.5 * std::log10(sirius.brightness_luminosity / (d * d) / 0.064) + 8;
    const double b = 0.06 * (std::pow(10.0, 0.24 * excess) - 1);
    EXPECT_GE(gap, star_sprite_glare(b, 1, app->settings.bloom) - 1e-3);
    EXPECT_GE(gap, std::hypot(7.0, 4.0) - 1e-3);  // never nearer than the usual place
    EXPECT_GT(gap, last);  // the brighter, the farther out
    last = gap;
  }
  EXPECT_GT(last, 40);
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

// --- Labels beside a near sphere anywhere in the view ----------------------------------

// A near sphere whose centre lands on any point of the window. Off the middle
// of the view the perspective draws its disk larger than in the middle: an
// ellipse stretched along the line from the middle, reaching farthest on its
// outer side.
struct NearSphereFixture : LabelFixture {
  static constexpr double DISTANCE = 1e8;  // metres from the camera to the sphere's centre
  double fov = FOV;

  void SetUp() override {
    LabelFixture::SetUp();
    // Looking along -z, as the view-projection has it.
    app->camera.orientation = Quat{0, 0, 0, 1};
    app->display.render_size[0] = 1600;
    app->display.render_size[1] = 900;
  }

  // The view at this vertical field of view (radians), as the frame sets it.
  void set_fov(double f) {
    fov = f;
    app->camera.fov_y = f;
    const float fl = static_cast<float>(1 / std::tan(f / 2)), a = 1600.0f / 900.0f;
    app->block.hud_view_proj.columns = {Float4{fl / a, 0, 0, 0}, Float4{0, fl, 0, 0}, Float4{0, 0, 0, -1},
                                        Float4{0, 0, 0.001f, 0}};
  }
  double ppr() const { return 900 / (2 * std::tan(fov / 2)); }

  // The unit vector from the camera through window point (x, y).
  Vec3 ray(double x, double y) const { return normalize_or_zero(Vec3{(x - 800) / ppr(), -(y - 450) / ppr(), -1}); }

  // Puts "Ahead" where its centre lands on window point (x, y), with the
  // angular radius `alpha`; returns its direction from the camera.
  Vec3 put_sphere(double x, double y, double alpha) {
    const Vec3 dir = ray(x, y);
    app->current_system->positions[1] = Vec3{0, 0, 1e11} + dir * DISTANCE;
    app->current_system->bodies[1].radius = DISTANCE * std::sin(alpha);
    return dir;
  }

  // The outline of the disk of the directions within alpha of dir, as the
  // view projects it: 720 points.
  std::vector<ScreenPoint> outline(const Vec3& dir, double alpha) const {
    const Vec3 e1 = normalize_or_zero(cross(dir, Vec3{0, 1, 0})), e2 = cross(dir, e1);
    std::vector<ScreenPoint> points;
    for (int i = 0; i < 720; ++i) {
      const double phi = i * PI / 360;
      const Vec3 w = dir * std::cos(alpha) + (e1 * std::cos(phi) + e2 * std::sin(phi)) * std::sin(alpha);
      if (const std::optional<ScreenPoint> p = project_direction(app->block.hud_view_proj, w, 1600, 900)) {
        points.push_back(*p);
      }
    }
    return points;
  }

  // Whether the box lies on that disk: a corner whose ray passes within alpha
  // of dir, or a point of the outline inside it. A box that only touches the
  // outline (to a thousandth of a pixel, as rectangles count it) does not.
  bool on_disk(const ScreenRect& ink, const Vec3& dir, double alpha) const {
    constexpr float EPS = 1e-3f;
    const ScreenRect box{ink.x + EPS, ink.y + EPS, ink.w - 2 * EPS, ink.h - 2 * EPS};
    for (double x : {box.x, box.right()}) {
      for (double y : {box.y, box.bottom()}) {
        if (std::acos(std::clamp(dot(ray(x, y), dir), -1.0, 1.0)) < alpha) return true;
      }
    }
    for (const ScreenPoint& p : outline(dir, alpha)) {
      if (p.x > box.x && p.x < box.right() && p.y > box.y && p.y < box.bottom()) return true;
    }
    return false;
  }

  // The sphere's centre at (x, y) of the window, as fractions of the way
  // from the middle to the right and bottom edges.
  struct Place {
    const char* what;
    double fx, fy;
  };
  static constexpr Place PLACES[] = {
      {"in the middle", 0, 0},           {"at the right edge", 0.85, 0},       {"at the left edge", -0.85, 0},
      {"at the bottom edge", 0, 0.8},    {"at the top edge", 0, -0.8},         {"in the bottom right corner", 0.85, 0.8},
      {"in the bottom left corner", -0.85, 0.8}, {"in the top right corner", 0.85, -0.8},
      {"in the top left corner", -0.85, -0.8},
  };
  static constexpr double FOVS[] = {40 * PI / 180, 60 * PI / 180, 90 * PI / 180};
};

TEST_F(NearSphereFixture, ABodysLabelNeverLiesOnItsOwnDisk) {
  int drawn = 0;
  for (double f : FOVS) {
    for (const Place& at : PLACES) {
      SCOPED_TRACE(fmt::format("{} at a field of view of {:.0f} degrees", at.what, f * 180 / PI));
      set_fov(f);
      // r_px a fifth of the window's height: labelled, and large.
      const double alpha = 0.2 * 900 / ppr();
      const Vec3 dir = put_sphere(800 + 800 * at.fx, 450 + 450 * at.fy, alpha);
      GlyphList list = new_glyph_list(1);
      draw_world_labels(*app, list);
      const std::optional<testing::TextLine> l = testing::find_line(lines_in(list, BODY_LABEL_COLOR), "Ahead");
      if (!l) continue;  // the disk left it no place in the window
      ++drawn;
      EXPECT_FALSE(on_disk(ink_box(*l), dir, alpha)) << "at (" << l->x << ", " << l->y << ")";
    }
  }
  EXPECT_GE(drawn, 20);
}

TEST_F(NearSphereFixture, TheSelectionRingGoesRoundTheDiskAndItsNameLiesOffIt) {
  app->targets.selected = SelectionTarget::body_target(app->current_system->star, 1);
  int rings = 0;
  for (double f : FOVS) {
    for (const Place& at : PLACES) {
      SCOPED_TRACE(fmt::format("{} at a field of view of {:.0f} degrees", at.what, f * 180 / PI));
      set_fov(f);
      const double alpha = 0.2 * 900 / ppr();
      const double x = 800 + 800 * at.fx, y = 450 + 450 * at.fy;
      const Vec3 dir = put_sphere(x, y, alpha);
      GlyphList list = new_glyph_list(1);
      draw_world_labels(*app, list);
      // The ring's inner edge holds every point of the disk's outline, and
      // reaches a quarter beyond the outline's half width: no wider than the
      // disk needs.
      const std::vector<ScreenPoint> edge = outline(dir, alpha);
      double width = 0;
      for (const ScreenPoint& a : edge) {
        for (const ScreenPoint& b : edge) width = std::max(width, std::hypot(a.x - b.x, a.y - b.y));
      }
      for (const GlyphInstance& g : list.instances) {
        if (g.glyph.x != GLYPH_RING) continue;
        ++rings;
        const double inner = g.rect.z / 2 - 1.5, cx = g.rect.x + g.rect.z / 2, cy = g.rect.y + g.rect.w / 2;
        double farthest = 0;
        for (const ScreenPoint& p : edge) farthest = std::max(farthest, std::hypot(p.x - cx, p.y - cy));
        EXPECT_GE(inner, farthest);
        EXPECT_NEAR(inner, 1.25 * width / 2, 0.5);
        // Round a disk in the middle of the view, centred on its point.
        if (at.fx == 0 && at.fy == 0) {
          EXPECT_NEAR(cx, x, 1e-2);
          EXPECT_NEAR(cy, y, 1e-2);
        }
      }
      const std::optional<testing::TextLine> l = testing::find_line(lines_in(list, MARKER_NAME_COLOR), "Ahead");
      if (l) {
        EXPECT_FALSE(on_disk(ink_box(*l), dir, alpha)) << "at (" << l->x << ", " << l->y << ")";
      }
    }
  }
  EXPECT_GE(rings, 20);
}

TEST_F(NearSphereFixture, StarLabelsKeepOffTheDiskOfANearPlanetAnywhereInTheView) {
  set_fov(60 * PI / 180);
  // Bright named stars far behind "Ahead", in a ring just outside its disk.
  const uint16_t rows[] = {24, 26, 27, 28, 29, 30, 33, 34};
  const double alpha = 0.15 * 900 / ppr();
  int labelled = 0;
  for (const Place& at : PLACES) {
    SCOPED_TRACE(at.what);
    const Vec3 dir = put_sphere(800 + 800 * at.fx, 450 + 450 * at.fy, alpha);
    prepare_body_instances(*app);  // the disks drawn this frame
    const Vec3 e1 = normalize_or_zero(cross(dir, Vec3{0, 1, 0})), e2 = cross(dir, e1);
    const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
    std::vector<StarRecord> stars;
    for (int k = 0; k < 8; ++k) {
      StarRecord s = named_star_record(rows[k]);
      const double turn = k * PI / 4 + 0.3, angle = 1.03 * alpha;
      s.position = camera_ly + (dir * std::cos(angle) + (e1 * std::cos(turn) + e2 * std::sin(turn)) * std::sin(angle)) * 300;
      stars.push_back(s);
    }
    app->stream.local_stars = std::make_shared<const StarList>(std::move(stars));
    GlyphList list = new_glyph_list(1);
    draw_world_labels(*app, list);
    for (const testing::TextLine& l : lines_in(list, STAR_LABEL_COLOR)) {
      ++labelled;
      EXPECT_FALSE(on_disk(ink_box(l), dir, alpha)) << "\"" << l.text << "\" at (" << l.x << ", " << l.y << ")";
    }
  }
  EXPECT_GE(labelled, 20);
}

// --- Labels beside a star seen close ---------------------------------------------------

// The Sun seen from six of its radii, as a flight there ends, once the
// exposure has settled: its disk and the glare around it fill the middle of
// the window.
struct NearStarLabelFixture : HudFixture {
  static constexpr double DISTANCE = 6 * SOLAR_RADIUS_M;

  void SetUp() override {
    HudFixture::SetUp();
    app->targets.selected.reset();
    app->targets.followed.reset();
    app->follow.follow_anchor.reset();
    app->display.render_size[0] = 1600;
    app->display.render_size[1] = 900;
    const StarSystem& system = *app->current_system;
    app->camera.position = universe_pos_add(system.origin, system.positions[0] + Vec3{DISTANCE, 0, 0});
    app->camera.orientation = look_rotation({-1, 0, 0}, {0, 1, 0}).rotation;
    for (int i = 0; i < 60; ++i) update_frame(*app, {}, 1600, 900, 0.1, 1.0f);
    app->stream.local_stars = std::make_shared<const StarList>();
  }

  // A direction `angle` radians from the Sun's centre, turned `turn` radians
  // from the window's right toward its top.
  Vec3 toward(double angle, double turn) const {
    const Vec3 right = cross(Vec3{-1, 0, 0}, Vec3{0, 1, 0});
    return Vec3{-1, 0, 0} * std::cos(angle) + (right * std::cos(turn) + Vec3{0, 1, 0} * std::sin(turn)) * std::sin(angle);
  }

  ScreenPoint screen(const Vec3& direction) const {
    return *project_direction(app->block.hud_view_proj, direction, 1600, 900);
  }

  // How far from the Sun's centre its disk reaches on the screen, and its
  // glare as the frame draws it.
  double pixels_per_radian() const { return 900 / (2 * std::tan(app->camera.fov_y / 2)); }
  double disk_px() const { return std::tan(std::asin(1.0 / 6)) * pixels_per_radian(); }
  double glare_px() const {
    for (const BodyInstance& b : app->lists.body_instances) {
      if (std::lround(b.info.y) == 0) return body_glare(b, 1, app->settings.bloom);
    }
    return 0;
  }
  double glow_px() const { return std::max(disk_px(), glare_px()); }

  size_t body_index(std::string_view name) const {
    const std::vector<SystemBody>& bodies = app->current_system->bodies;
    return std::find_if(bodies.begin(), bodies.end(), [&](const SystemBody& b) { return b.name == name; }) -
           bodies.begin();
  }
};

// How far the box's nearest point lies from (x, y).
double gap_to(const ScreenRect& box, const ScreenPoint& p) {
  return std::hypot(std::clamp(static_cast<float>(p.x), box.x, box.right()) - p.x,
                    std::clamp(static_cast<float>(p.y), box.y, box.bottom()) - p.y);
}

TEST_F(NearStarLabelFixture, StarLabelsKeepOffTheDiskAndGlareOfTheNearStar) {
  const double ppr = pixels_per_radian(), disk = disk_px(), glow = glow_px();
  // The glare reaches beyond the disk, and leaves room for labels beyond it.
  ASSERT_GT(glow, disk + 2);
  ASSERT_LT(glow, 300);
  const ScreenPoint sun = screen({-1, 0, 0});
  EXPECT_NEAR(sun.x, 800, 1);
  EXPECT_NEAR(sun.y, 450, 1);
  enum Label { None, Moved, Usual };
  struct Case {
    uint16_t star;
    double px, turn;  // the star's point: px from the Sun's centre, turned from the right
    Label label;
  } cases[] = {
      {34, 0.5 * disk, 0.3, None},           // Shaula, behind the disk
      {33, disk + 1, PI, None},              // Antares, just left of the disk: its label would lie on it
      {29, 0.5 * (disk + glow), 2.8, None},   // Hadar, in the glare left of the disk
      {26, glow + 3, PI, Moved},             // Mimosa, just beyond the glare, its label's usual place over it
      {28, glow + 60, -0.2, Usual},          // Acrux, well clear of it on the right
  };
  std::vector<StarRecord> stars;
  const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
  for (const Case& c : cases) {
    StarRecord s = named_star_record(c.star);
    s.position = camera_ly + toward(std::atan(c.px / ppr), c.turn) * 500;
    stars.push_back(s);
  }
  app->stream.local_stars = std::make_shared<const StarList>(std::move(stars));
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  const std::vector<testing::TextLine> labels = lines_in(list, STAR_LABEL_COLOR);
  for (const Case& c : cases) {
    const std::string name(NAMED_STARS[c.star].name);
    SCOPED_TRACE(name);
    const std::optional<testing::TextLine> l = testing::find_line(labels, name);
    ASSERT_EQ(l.has_value(), c.label != None);
    if (!l) continue;
    EXPECT_GE(gap_to(ink_box(*l), sun), glow - 1e-2);
    // The usual place: 7 px right of and 16 px above its point.
    const ScreenPoint p = screen(toward(std::atan(c.px / ppr), c.turn));
    const bool usual = std::abs(l->x - 7 - p.x) < 1e-2 && std::abs(l->y + 16 - p.y) < 1e-2;
    EXPECT_EQ(usual, c.label == Usual);
  }
}

TEST_F(NearStarLabelFixture, BodyLabelsKeepOffTheNearStarUnlessTheyAreInFront) {
  const double ppr = pixels_per_radian(), disk = disk_px(), glow = glow_px();
  const Vec3 sun = app->current_system->positions[0];
  const Vec3 camera = sun + Vec3{DISTANCE, 0, 0};
  // Mercury halfway to the Sun, in front of the disk near its edge; Venus as
  // far beyond the Sun, just left of the disk, where its label's usual place
  // lies in the glare.
  const size_t mercury = body_index("Mercury"), venus = body_index("Venus");
  ASSERT_LT(venus, app->current_system->bodies.size());
  const Vec3 to_mercury = toward(std::atan(0.9 * disk / ppr), 0.5), to_venus = toward(std::atan((glow + 4) / ppr), PI);
  app->current_system->positions[mercury] = camera + to_mercury * (0.5 * DISTANCE);
  app->current_system->positions[venus] = camera + to_venus * (2 * DISTANCE);
  prepare_body_instances(*app);
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  const std::vector<testing::TextLine> labels = lines_in(list, BODY_LABEL_COLOR);
  // Mercury's label where a body's label goes: q = max(4, r) x 0.75 + 4 right
  // of and q + 6 above its point.
  const std::optional<testing::TextLine> m = testing::find_line(labels, "Mercury");
  ASSERT_TRUE(m);
  const ScreenPoint pm = screen(to_mercury);
  const double rm = std::asin(app->current_system->bodies[mercury].radius / (0.5 * DISTANCE)) * ppr;
  const double q = std::max(4.0, rm) * 0.75 + 4;
  EXPECT_NEAR(m->x, pm.x + q, 1e-2);
  EXPECT_NEAR(m->y, pm.y - q - 6, 1e-2);
  EXPECT_LT(gap_to(ink_box(*m), screen({-1, 0, 0})), disk);  // over the disk, and drawn
  // Venus's label moves to the left of its point, clear of the disk and the glare.
  const std::optional<testing::TextLine> v = testing::find_line(labels, "Venus");
  ASSERT_TRUE(v);
  EXPECT_LT(v->ink[2], screen(to_venus).x);
  EXPECT_GE(gap_to(ink_box(*v), screen({-1, 0, 0})), glow - 1e-2);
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

// --- The whole HUD in every window -----------------------------------------------------

// A frame as build_ui draws it, told apart as the frame shows it: world
// labels come first, and the overlay begins with its first panel.
struct DrawnFrame {
  std::vector<ScreenRect> panels;          // the overlay's panels, the lines' backings and the HUD buttons
  std::vector<testing::TextLine> overlay;  // every text of the overlay and of the buttons
  std::vector<testing::TextLine> labels;   // world labels and the selection's name
};

DrawnFrame drawn_frame(const GlyphList& list) {
  const std::vector<GlyphInstance>& all = list.instances;
  const auto overlay = std::find_if(all.begin(), all.end(), [](const GlyphInstance& g) { return g.glyph.x == GLYPH_RECT; });
  DrawnFrame f;
  f.labels = testing::read_glyph_text({all.begin(), overlay});
  f.overlay = testing::read_glyph_text({overlay, all.end()});
  for (auto g = overlay; g != all.end(); ++g) {
    const ScreenRect r{g->rect.x, g->rect.y, g->rect.z, g->rect.w};
    // A button's border strips lie on its own fill; a panel's backing lies
    // under the panel's fill, and a line's backing is the line's panel.
    const bool fill = g->glyph.x == GLYPH_RECT && g->color != UI_PANEL_BORDER;
    const bool backing = g->glyph.x == GLYPH_BACKING &&
                         !(f.panels.size() > 0 && f.panels.back().x == r.x && f.panels.back().y == r.y &&
                           f.panels.back().w == r.w && f.panels.back().h == r.h);
    if (fill || backing) f.panels.push_back(r);
  }
  return f;
}

// No two panels meet; every text of the overlay lies wholly inside one panel
// or meets none; no world label meets a panel, a text of the overlay or
// another label; all of it inside the window.
void expect_hud_apart(const DrawnFrame& f, float w, float h) {
  const ScreenRect window{0, 0, w, h};
  for (size_t i = 0; i < f.panels.size(); ++i) {
    EXPECT_TRUE(window.holds(f.panels[i])) << "panel " << i;
    for (size_t j = i + 1; j < f.panels.size(); ++j) {
      EXPECT_FALSE(f.panels[i].meets(f.panels[j])) << "panels " << i << " and " << j;
    }
  }
  for (size_t i = 0; i < f.overlay.size(); ++i) {
    const ScreenRect ink = ink_box(f.overlay[i]);
    EXPECT_TRUE(window.holds(ink)) << f.overlay[i].text;
    size_t holding = 0, meeting = 0;
    for (const ScreenRect& p : f.panels) {
      holding += p.holds(ink);
      meeting += p.meets(ink);
    }
    EXPECT_TRUE(meeting == 0 || (holding == 1 && meeting == 1)) << "\"" << f.overlay[i].text << "\" is cut by a panel";
    for (size_t j = i + 1; j < f.overlay.size(); ++j) {
      EXPECT_FALSE(ink.meets(ink_box(f.overlay[j]))) << "\"" << f.overlay[i].text << "\" meets \"" << f.overlay[j].text << "\"";
    }
  }
  for (size_t i = 0; i < f.labels.size(); ++i) {
    const ScreenRect ink = ink_box(f.labels[i]);
    EXPECT_TRUE(window.holds(ink)) << f.labels[i].text;
    for (const ScreenRect& p : f.panels) EXPECT_FALSE(p.meets(ink)) << "label \"" << f.labels[i].text << "\" in a panel";
    for (const testing::TextLine& t : f.overlay) {
      EXPECT_FALSE(t.text != f.labels[i].text && ink_box(t).meets(ink))
          << "label \"" << f.labels[i].text << "\" over \"" << t.text << "\"";
    }
    for (size_t j = i + 1; j < f.labels.size(); ++j) {
      EXPECT_FALSE(ink.meets(ink_box(f.labels[j]))) << "labels \"" << f.labels[i].text << "\" and \"" << f.labels[j].text << "\"";
    }
  }
}

struct HudGridFixture : HudFixture {
  static constexpr double FOV = 1.0;

  void SetUp() override {
    HudFixture::SetUp();
    app->settings.show_fps = true;
    app->settings.labels = true;
    app->display.adapter_text = "llvmpipe (LLVM 15.0.6, 256 bits) (OpenGL ES 3.2 Mesa 22.3.6)";
    app->ui.toast = Toast{"Screenshot saved: /home/someone/Pictures/Korvane Cosmos/korvane-1734567890123.png", 5};
    app->update.release = ReleaseInfo{};
    set_data_status(DataStatus{DataStatus::Downloading{"stars.bin", 50000000, 200000000}});
    app->camera.orientation = {0, 0, 0, 1};
    app->camera.fov_y = FOV;
  }
  void TearDown() override {
    set_data_status(DataStatus{});
    HudFixture::TearDown();
  }

  // A window of w x h at UI scale s, the camera looking along -z.
  void window(float w, float h, float s) {
    app->frame.window_size[0] = static_cast<uint32_t>(w);
    app->frame.window_size[1] = static_cast<uint32_t>(h);
    app->lists.glyphs.scale = s;
    const float f = static_cast<float>(1 / std::tan(FOV / 2)), a = w / h;
    app->block.hud_view_proj.columns = {Float4{f / a, 0, 0, 0}, Float4{0, f, 0, 0}, Float4{0, 0, 0, -1},
                                        Float4{0, 0, 0.001f, 0}};
  }

  // Named stars all over the view, 10 ly ahead, each a little brighter than
  // the one before: more labels than any window holds apart.
  std::vector<StarRecord> stars_all_over() const {
    const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
    std::vector<StarRecord> stars;
    for (int i = 0; i < 400; ++i) {
      StarRecord star = named_star_record(static_cast<uint16_t>(1 + i % 37));
      const Vec3 at{(i % 25 - 12) * 0.8, (i / 25 - 8) * 0.65, -10};
      star.position = camera_ly + at;
      star.brightness_luminosity = 0.254 * (1 + 0.002 * i) * dot(at, at);
      stars.push_back(star);
    }
    return stars;
  }

  // Every window and scale, with and without the help panel.
  void expect_every_window_apart(const char* scene) {
    const std::pair<float, float> sizes[] = {{800, 500},   {1024, 768},  {1280, 720},  {1600, 900}, {1920, 1080},
                                             {2560, 1440}, {3840, 2160}, {3840, 500},  {800, 2160}};
    size_t labels = 0;
    for (auto [w, h] : sizes) {
      for (float s : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
        for (bool help : {false, true}) {
          SCOPED_TRACE(::testing::Message() << scene << ", " << w << " x " << h << " at " << s << (help ? ", help" : ""));
          window(w, h, s);
          app->flags.help_visible = help;
          build_ui(*app);
          const DrawnFrame f = drawn_frame(app->lists.glyphs);
          expect_hud_apart(f, w, h);
          EXPECT_GE(f.panels.size(), 2u);
          labels += f.labels.size();
        }
      }
    }
    // The scene has labels to keep apart.
    EXPECT_GT(labels, 1000u) << scene;
  }
};

TEST_F(HudGridFixture, InASystemWithTheLongestTexts) {
  StarSystem& sys = *app->current_system;
  sys.name = "KCC 10797-124 Secundus Major";
  SystemBody& earth = sys.bodies[app->targets.selected->body];
  earth.name = "KCC 10797-124 d Secundus Major";
  earth.note = "The only world known to carry life, with its oceans, ice caps and cloud bands";
  app->targets.autopilot.target = app->targets.selected;
  app->targets.autopilot.duration = 12;
  app->stream.local_stars = std::make_shared<const StarList>(stars_all_over());
  // The longest status lines: the location names the system and the body,
  // and the body is followed.
  const std::vector<HudLine> status = status_panel_lines(*app);
  ASSERT_EQ(status.size(), 7u);
  ASSERT_GT(status[3].text.size(), 70u) << status[3].text;
  ASSERT_GE(build_info_panel(*app, *app->targets.selected).size(), 12u);
  expect_every_window_apart("in a system");
}

TEST_F(HudGridFixture, FarOutsideTheGalaxyWithABlackHoleSelected) {
  into_deep_space();
  app->camera.position = universe_pos_from_ly({-9876543.2, -65432.1, 26000});
  app->targets.selected = SelectionTarget::star_target(ObjectId::named(38));  // Gaia BH1
  app->stream.local_stars = std::make_shared<const StarList>(stars_all_over());
  expect_every_window_apart("far outside the galaxy");
}

TEST_F(HudGridFixture, BetweenTheStarsWithTheNearestNamed) {
  into_deep_space();
  app->camera.position = universe_pos_from_ly(SUN_POSITION_LY + Vec3{3, 0, 0});
  std::vector<StarRecord> stars = stars_all_over();
  stars.push_back(named_star_record(2));  // Alpha Centauri A, behind the camera
  app->stream.local_stars = std::make_shared<const StarList>(stars);
  app->stream.nearest_star = NearestStar{stars.size() - 1, 4.23};
  app->targets.selected = SelectionTarget::star_target(ObjectId::named(38));
  ASSERT_EQ(location_text(*app), "Interstellar space - nearest star Alpha Centauri A at 4.23 ly");
  expect_every_window_apart("between the stars");
}

// At HUD scale 2.5 in 1600 x 900 the status line that names the nearest star
// stays whole and uncovered beside a wide information panel.
TEST_F(HudGridFixture, TheNearestStarLineReadsWholeAtTheLargestScale) {
  into_deep_space();
  app->camera.position = universe_pos_from_ly(SUN_POSITION_LY + Vec3{3, 0, 0});
  std::vector<StarRecord> stars{named_star_record(2)};
  app->stream.local_stars = std::make_shared<const StarList>(stars);
  app->stream.nearest_star = NearestStar{0, 4.23};
  app->targets.selected = SelectionTarget::star_target(ObjectId::named(38));  // a black hole's wide lines
  window(1600, 900, 2.5f);
  build_ui(*app);
  const DrawnFrame f = drawn_frame(app->lists.glyphs);
  const std::string location = location_text(*app);
  const std::optional<testing::TextLine> line = testing::find_line(f.overlay, location);
  ASSERT_TRUE(line) << location;
  size_t meeting = 0;
  for (const ScreenRect& p : f.panels) meeting += p.meets(ink_box(*line));
  EXPECT_EQ(meeting, 1u) << "the line's own panel alone";
  for (const testing::TextLine& t : f.overlay) {
    if (t.text != location) EXPECT_FALSE(ink_box(t).meets(ink_box(*line))) << t.text;
  }
}

// The help panel hides what lies under it: no other text of the overlay is
// drawn where the panel is.
TEST_F(HudGridFixture, TheHelpPanelHidesTheTextsUnderIt) {
  app->stream.local_stars = std::make_shared<const StarList>(stars_all_over());
  for (auto [w, h, s] : {std::tuple{1600.0f, 900.0f, 2.5f}, std::tuple{800.0f, 500.0f, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << s);
    window(w, h, s);
    app->flags.help_visible = true;
    build_ui(*app);
    const DrawnFrame f = drawn_frame(app->lists.glyphs);
    const std::optional<testing::TextLine> title = testing::find_line(f.overlay, "CONTROLS");
    ASSERT_TRUE(title);
    // The help panel is the one that holds its title.
    const auto help = std::find_if(f.panels.begin(), f.panels.end(), [&](const ScreenRect& p) { return p.holds(ink_box(*title)); });
    ASSERT_NE(help, f.panels.end());
    // (Long runs of spaces split a help line into parts as it is read back.)
    const auto of_the_help = [](const std::string& text) {
      return std::any_of(HELP_LINES.begin(), HELP_LINES.end(),
                         [&](const HelpLine& l) { return std::string_view(l.text).find(text) != std::string_view::npos; });
    };
    for (const testing::TextLine& t : f.overlay) {
      if (help->meets(ink_box(t))) EXPECT_TRUE(of_the_help(t.text)) << t.text;
    }
    for (const testing::TextLine& t : f.labels) EXPECT_FALSE(help->meets(ink_box(t))) << t.text;
  }
}

// The Sun from 1.2 AU, in the middle of the view, its exposure settled: its
// label and, when it is selected, its marker's name stand outside its glare.
TEST_F(HudFixture, TheSunsLabelStandsOutsideItsGlare) {
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "the Sun selected" : "the Sun labelled");
    fresh_app();
    app->targets.followed.reset();
    app->follow.follow_anchor.reset();
    app->targets.selected.reset();
    if (selected) app->targets.selected = SelectionTarget::star_target(app->current_system->star);
    app->settings.labels = true;
    app->display.render_size[0] = 1600;
    app->display.render_size[1] = 900;
    app->camera.position = universe_pos_add(app->current_system->origin, {1.2 * ASTRONOMICAL_UNIT_M, 0, 0});
    app->camera.orientation = look_rotation({-1, 0, 0}, {0, 1, 0}).rotation;
    for (int i = 0; i < 100; ++i) update_frame(*app, {}, 1600, 900, 0.1, 1.0f);
    const std::vector<testing::TextLine> texts = testing::read_glyph_text(app->lists.glyphs.instances);
    const std::optional<testing::TextLine> sun = testing::find_line(texts, "Sun");
    ASSERT_TRUE(sun);
    const ScreenRect box = ink_box(*sun);
    const float dx = std::clamp(800.0f, box.x, box.right()) - 800, dy = std::clamp(450.0f, box.y, box.bottom()) - 450;
    const BodyInstance* rec = nullptr;
    for (const BodyInstance& b : app->lists.body_instances) {
      if (b.info.y == 0) rec = &b;
    }
    ASSERT_NE(rec, nullptr);
    // A 3 px disk, drawn far below its 55000 times the display's white, and
    // the glow that grows its glare out to about 20 px.
    EXPECT_NEAR(rec->info.w, 3, 0.1);
    EXPECT_LT(rec->extra.x, 100);
    const double glare = body_glare(*rec, 1, app->settings.bloom);
    EXPECT_GT(glare, 15);
    EXPECT_GE(std::hypot(dx, dy), glare - 1e-3);
    // And not far beyond it.
    EXPECT_LT(std::hypot(dx, dy), glare + 20);
  }
}

}  // namespace
}  // namespace kc
