// Every HUD text as the window shows it over a bright and a dark scene: the
// HUD and menus built by the App, drawn by the renderer's own HUD pipelines
// over a window image of one colour, read back as displayed. For each line of
// text, the contrast (WCAG relative luminance) between its glyph strokes and
// the panel or backing pixels around them.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../render/shader_gpu_harness.h"
#include "app/app.h"
#include "app/build_ui.h"
#include "app/world_labels.h"
#include "app_fixture.h"
#include "data/data_download.h"
#include "render/renderer.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t W = 1600, H = 900;

// WCAG relative luminance of a display colour, channels in 0..1.
double relative_luminance(double r, double g, double b) {
  auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// Text whose colour is at least this luminous is bright text (4.5 : 1);
// the dim colours of the palette lie below it (3 : 1).
constexpr double BRIGHT_TEXT_LUMINANCE = 0.45;

bool is_shadow(const GlyphInstance& g) { return g.color.x == 0 && g.color.y == 0 && g.color.z == 0; }

// One line of text in the list: its glyphs (not their shadows), which follow
// each other on one baseline, at one size and in one colour.
struct Line {
  std::string text;
  Float4 color;
  size_t first = 0, last = 0;  // instance indices of its first and last glyph
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the cells of its glyphs and shadows
};

std::vector<Line> lines_of(const std::vector<GlyphInstance>& list, size_t from) {
  std::vector<Line> lines;
  const GlyphInstance* last = nullptr;
  for (size_t i = from; i < list.size(); ++i) {
    const GlyphInstance& g = list[i];
    if (g.glyph.x < 0) {
      last = nullptr;
      continue;
    }
    if (is_shadow(g)) continue;
    const float advance = 0.92f * g.rect.z;
    const long steps = last ? std::lround((g.rect.x - last->rect.x) / advance) : 0;
    if (!last || last->rect.y != g.rect.y || last->rect.w != g.rect.w || !(last->color == g.color) || steps < 1 ||
        steps > 12) {
      lines.push_back({"", g.color, i, i, g.rect.x, g.rect.y, g.rect.x, g.rect.y});
    } else {
      lines.back().text.append(static_cast<size_t>(steps - 1), ' ');
    }
    Line& l = lines.back();
    const int cell = static_cast<int>(g.glyph.x);
    l.text += cell >= 1 && cell <= 94 ? static_cast<char>(cell + 32) : '~';
    l.last = i;
    // The shadow stands one scale pixel right and down.
    const float s = list[i - 1].rect.x - g.rect.x;
    l.x1 = std::max(l.x1, g.rect.x + g.rect.z + s);
    l.y1 = std::max(l.y1, g.rect.y + g.rect.w + s);
    last = &g;
  }
  return lines;
}

// What a line's contrast came to over one scene.
struct Measure {
  double text = 0;        // the darkest of the stroke pixels (relative luminance)
  double around = 0;      // the brightest pixel around the ink
  size_t strokes = 0;     // stroke pixels
  size_t surround = 0;    // pixels around
  double ratio() const { return (text + 0.05) / (around + 0.05); }
};

struct Scene {
  const char* name;
  Float4 colour;  // as displayed
};
constexpr Scene SCENES[] = {{"white", {1, 1, 1, 1}}, {"beige", {0.6f, 0.5f, 0.4f, 1}}, {"black", {0, 0, 0, 1}}};

struct HudContrastTest : test::AppFixture {
  std::unique_ptr<Renderer> renderer;
  // The lowest ratio met by bright and by dim text, per scene, over all the
  // interface's states drawn.
  std::map<std::string, std::pair<double, double>> lowest;

  void SetUp() override {
    test::AppFixture::SetUp();
    app->frame.window_size[0] = W;
    app->frame.window_size[1] = H;
    app->lists.glyphs.scale = 1;
    auto made = create_offscreen_renderer(W, H);
    ASSERT_TRUE(made) << made.message();
    renderer = std::move(*made);
  }
  void TearDown() override {
    if (renderer) {
      EXPECT_EQ(renderer->gpu.events().error_count.load(), 0u) << renderer->gpu.events().first_error_text();
    }
    set_data_status(DataStatus{});
    for (const auto& [scene, ratios] : lowest) {
      std::cout << fmt::format("{}: lowest contrast of bright text {:.2f}, of dim text {:.2f}\n", scene,
                               ratios.first, ratios.second);
    }
  }

  // RGBA 0..255 of the window: cleared to `clear`, then the glyphs drawn over it.
  std::vector<float> shown(const std::vector<GlyphInstance>& glyphs, Float4 clear) {
    const gpu::Context& gpu = renderer->gpu;
    const Target target = make_target(gpu, W, H, renderer->surface_config.format);
    render(gpu, target, WGPUColor{clear.x, clear.y, clear.z, clear.w}, {});
    draw_hud_over(*renderer, target.view, glyphs);
    return read_floats(gpu, target);
  }

  // Coverage (0..255 in red) of characters drawn in white.
  std::vector<float> ink(const std::vector<GlyphInstance>& characters) {
    std::vector<GlyphInstance> white;
    for (const GlyphInstance& g : characters) white.push_back({g.rect, g.glyph, {1, 1, 1, 1}});
    return shown(white, {0, 0, 0, 0});
  }

  // Builds the interface in its present state and checks every line of text
  // on top of it against the pixels around it, over each scene; `expected`
  // names lines (by a part of their text) that must be among those checked.
  void check_every_text(const std::string& state, const std::vector<std::string>& expected) {
    SCOPED_TRACE(state);
    app->ui.ui_input = {};
    build_ui(*app);
    const std::vector<GlyphInstance> list = app->lists.glyphs.instances;
    // The world labels stand over the scene itself: not HUD text.
    GlyphList labels = new_glyph_list(1);
    draw_world_labels(*app, labels);
    ASSERT_LE(labels.instances.size(), list.size());
    for (size_t i = 0; i < labels.instances.size(); ++i) {
      ASSERT_EQ(list[i].rect, labels.instances[i].rect) << "the list does not begin with the world labels";
    }

    // Lines with a quad of the interface drawn over them later are hidden
    // (behind the help panel, the menu's backdrop): not on top.
    std::vector<Line> lines;
    for (Line& l : lines_of(list, labels.instances.size())) {
      const bool covered = std::any_of(list.begin() + l.last + 1, list.end(), [&](const GlyphInstance& q) {
        return q.glyph.x < 0 && q.rect.x < l.x1 && q.rect.x + q.rect.z > l.x0 && q.rect.y < l.y1 &&
               q.rect.y + q.rect.w > l.y0;
      });
      if (!covered) lines.push_back(std::move(l));
    }
    for (const std::string& want : expected) {
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const Line& l) {
        return l.text.find(want) != std::string::npos;
      })) << "no line on top with \"" << want << "\"";
    }

    // The strokes of the lines on top; and every character with its shadow,
    // hidden ones too, which the pixels around a line leave out.
    std::vector<GlyphInstance> glyphs, characters;
    for (const Line& l : lines) {
      for (size_t i = l.first; i <= l.last; ++i) {
        if (list[i].glyph.x >= 0 && !is_shadow(list[i])) glyphs.push_back(list[i]);
      }
    }
    for (const GlyphInstance& g : list) {
      if (g.glyph.x >= 0) characters.push_back(g);
    }
    const std::vector<float> glyph_ink = ink(glyphs);
    const std::vector<float> any_ink = ink(characters);
    for (const Scene& scene : SCENES) {
      const std::vector<float> rgba = shown(list, scene.colour);
      auto luminance = [&](size_t p) {
        return relative_luminance(rgba[4 * p] / 255.0, rgba[4 * p + 1] / 255.0, rgba[4 * p + 2] / 255.0);
      };
      for (const Line& l : lines) {
        // The pixels the line's characters touch, and the ink's bounds.
        const int x0 = std::max(0, int(std::floor(l.x0))), x1 = std::min(int(W), int(std::ceil(l.x1)));
        const int y0 = std::max(0, int(std::floor(l.y0))), y1 = std::min(int(H), int(std::ceil(l.y1)));
        int ix0 = x1, ix1 = x0, iy0 = y1, iy1 = y0;
        Measure m{1, 0, 0, 0};
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const size_t p = size_t(y) * W + x;
            if (any_ink[4 * p] > 0) {
              ix0 = std::min(ix0, x);
              ix1 = std::max(ix1, x + 1);
              iy0 = std::min(iy0, y);
              iy1 = std::max(iy1, y + 1);
            }
            // A stroke: a pixel the glyph covers (nearly) whole.
            if (glyph_ink[4 * p] >= 230) {
              m.text = std::min(m.text, luminance(p));
              ++m.strokes;
            }
          }
        }
        // Around the ink: two pixels beyond it, where no character draws.
        for (int y = std::max(0, iy0 - 2); y < std::min(int(H), iy1 + 2); ++y) {
          for (int x = std::max(0, ix0 - 2); x < std::min(int(W), ix1 + 2); ++x) {
            const size_t p = size_t(y) * W + x;
            if (any_ink[4 * p] > 0) continue;
            m.around = std::max(m.around, luminance(p));
            ++m.surround;
          }
        }
        const bool bright = relative_luminance(l.color.x, l.color.y, l.color.z) >= BRIGHT_TEXT_LUMINANCE;
        const double needed = bright ? 4.5 : 3.0;
        ASSERT_GT(m.strokes, 0u) << "\"" << l.text << "\" has no stroke pixels";
        ASSERT_GT(m.surround, 0u) << "\"" << l.text << "\"";
        EXPECT_GE(m.ratio(), needed) << "\"" << l.text << "\" over " << scene.name << ": strokes "
                                     << m.text << ", around " << m.around << (bright ? " (bright)" : " (dim)");
        auto& [lowest_bright, lowest_dim] =
            lowest.try_emplace(scene.name, std::pair{INFINITY, INFINITY}).first->second;
        (bright ? lowest_bright : lowest_dim) = std::min(bright ? lowest_bright : lowest_dim, m.ratio());
      }
    }
  }
};

TEST_F(HudContrastTest, EveryHudTextReadsOverWhiteBeigeAndBlackAtTheDefaultOpacity) {
  ASSERT_EQ(app->settings.hud_opacity, 1.0);
  if (!renderer->hud_pipeline || !renderer->hud_backing_pipeline) GTEST_SKIP() << "the text module is not built in";
  // The start view: Earth selected and followed, the status and information
  // panels, the hint bar, the menu button; and the centred lines: a flight,
  // a toast, stars still being generated, a download.
  app->targets.autopilot.target = app->targets.selected;
  app->targets.autopilot.duration = 10;
  show_toast(*app, "Screenshot saved", 5);
  ASSERT_TRUE(app->stream.local_stars->empty());
  set_data_status(DataStatus{DataStatus::Downloading{"stars.bin", 50000000, 200000000}});
  check_every_text("the HUD", {"KORVANE COSMOS", "Speed", "Galactic position", "Stars loaded", "Earth",
                               "G: go to", "AUTOPILOT -> Earth", "Screenshot saved", "Generating the galaxy...",
                               "Downloading real-universe data", "F1 help", "Menu  (Esc)"});

  app->targets.autopilot.target.reset();
  app->ui.toast.reset();
  set_data_status(DataStatus{});
  app->flags.help_visible = true;
  check_every_text("the help panel", {"CONTROLS", "W A S D", "Backspace"});
  app->flags.help_visible = false;

  app->ui.search_query = "Si";
  app->ui.search_results = {{"Sirius", SelectionTarget::star_target(ObjectId::named(3))},
                            {"Sun", SelectionTarget::star_target(ObjectId::named(0))}};
  app->ui.search_selected = 1;
  check_every_text("the search box", {"Si", "Sirius", "Sun"});
  app->ui.search_query = "";
  check_every_text("the empty search box", {"Search stars, planets"});
  app->ui.search_query.reset();

  app->flags.menu_open = true;
  const char* first_rows[] = {"Render resolution scale", "Field of view", "Mouse sensitivity",
                              "Resolved stars around you", "No bookmarks yet.", "Installed version"};
  for (uint32_t tab = 0; tab < 6; ++tab) {
    app->ui.menu_tab = tab;
    check_every_text(fmt::format("menu page {}", tab), {"KORVANE COSMOS", "Graphics", "Quit", first_rows[tab]});
  }
}

}  // namespace
}  // namespace kc::shader_test
