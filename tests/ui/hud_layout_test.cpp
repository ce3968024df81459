#include "ui/hud_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kc {
namespace {

constexpr Float4 WHITE{1, 1, 1, 1};

std::vector<HudLine> lines_of(size_t n, size_t chars, char fill) {
  std::vector<HudLine> out;
  for (size_t i = 0; i < n; ++i) out.push_back({std::string(chars, fill), WHITE});
  return out;
}

constexpr const char* HINTS =
    "F1 help | Esc menu | Ctrl+F search | G go to | H home | J random star | F5 bookmark | F12 screenshot";

// The most the overlay ever shows at once, each text longer than any panel
// can hold in the smaller windows.
HudContent longest(bool help, bool release) {
  HudContent c;
  c.status = lines_of(7, 90, 's');
  c.info = lines_of(15, 80, 'i');
  if (help) c.help = lines_of(17, 61, 'h');
  c.autopilot = std::string(70, 'a');
  c.toast = std::string(120, 't');
  c.generating = "Generating the galaxy...";
  c.download = "Downloading real-universe data: 25% of 200 MB";
  c.hints = HINTS;
  c.release_known = release;
  return c;
}

TEST(HudLayout, ScaleFitsTheWindow) {
  struct Case {
    float s, w, h, scale;
  } cases[] = {
      {1, 800, 500, 1},          {0.5f, 800, 500, 0.5f},     {2.5f, 800, 500, 1},
      {2.5f, 1600, 900, 900 / 464.0f}, {2.5f, 3840, 2160, 2.5f}, {2, 1920, 1080, 2},
      {2.5f, 1920, 1200, 2.4f},  // the width holds less than the height
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(hud_layout_scale(c.s, c.w, c.h), c.scale) << c.s << " in " << c.w << " x " << c.h;
    EXPECT_FLOAT_EQ(layout_hud(longest(false, false), c.w, c.h, c.s).scale, c.scale);
  }
}

TEST(HudLayout, PartsStayApartInsideEveryWindow) {
  const float widths[] = {800, 1024, 1280, 1600, 1920, 2560, 3840};
  const float heights[] = {500, 600, 720, 900, 1080, 1440, 2160};
  const float scales[] = {0.5f, 0.75f, 1, 1.25f, 1.5f, 1.75f, 2, 2.25f, 2.5f};
  for (float w : widths) {
    for (float h : heights) {
      for (float s : scales) {
        for (int k = 0; k < 8; ++k) {
          const bool help = k & 1, release = k & 2, search = k & 4;
          {
            SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << s << (help ? ", help" : "")
                                              << (release ? ", release" : "") << (search ? ", search" : ""));
            HudContent content = longest(help, release);
            if (search) content.search = SearchBoxContent{14, 13, 0};
            const HudLayout l = layout_hud(content, w, h, s);
            const ScreenRect window{0, 0, w, h};
            const std::vector<ScreenRect> rects = l.rects();
            for (size_t i = 0; i < rects.size(); ++i) {
              EXPECT_TRUE(window.holds(rects[i])) << i;
              for (size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(rects[i].meets(rects[j])) << i << ", " << j;
            }
            // Every text fits the box it stands in.
            for (const auto* p : {&l.status, &l.info, &l.help}) {
              if (!*p) continue;
              const float room = text_panel_content_width(l.scale, (*p)->rect.w);
              for (const HudLine& line : (*p)->lines) EXPECT_LE(text_width(l.scale, line.text, 15), room + 1e-3f);
              EXPECT_EQ((*p)->rect.h, text_panel_rect(l.scale, (*p)->lines, false, 0, 0).h);
            }
            for (const auto* line : {&l.autopilot, &l.toast, &l.generating, &l.download, &l.hints}) {
              if (!*line) continue;
              const ScreenRect ink = text_ink_rect(l.scale, (*line)->text, (*line)->x, (*line)->y, (*line)->size);
              EXPECT_TRUE((*line)->rect.holds(ink)) << (*line)->text;
            }
            // Where both top panels stand whole side by side, nothing of them is cut.
            const HudContent all = longest(help, release);
            const float natural = text_panel_rect(l.scale, all.status, false, 0, 0).w +
                                  text_panel_rect(l.scale, all.info, false, 0, 0).w + 36 * l.scale;
            if (natural <= w && l.status && l.info) {
              EXPECT_EQ(l.status->lines[0].text, all.status[0].text);
              EXPECT_EQ(l.info->lines[0].text, all.info[0].text);
            }
            // The search box shows the chosen result, and leaves out at most
            // the centred lines it lies over and the help panel.
            if (search) {
              ASSERT_TRUE(l.search);
              EXPECT_GE(l.search->rows, 1u);
              EXPECT_LE(l.search->first, 13u);
              EXPECT_GT(l.search->first + l.search->rows, 13u);
              EXPECT_FLOAT_EQ(l.search->rect.h, static_cast<float>(l.search->rows + 1) * 30 * l.scale + 12 * l.scale);
            }
            // Only the help panel leaves anything else out.
            if (!help) {
              EXPECT_TRUE(l.status && l.info && l.hints);
              if (!search) EXPECT_TRUE(l.autopilot && l.toast && l.generating && l.download);
              EXPECT_EQ(l.update_button.has_value(), release);
            } else if (!search) {
              EXPECT_TRUE(l.help);
            }
          }
        }
      }
    }
  }
}

TEST(HudLayout, TheStatusPanelKeepsItsLinesWholeBesideTheInformationPanel) {
  HudContent c;
  c.status = {{"KORVANE COSMOS", WHITE}, {"Interstellar space - nearest star KCC 95693-000 at 4.23 ly", WHITE}};
  c.info = {{"KCC 95693-000", WHITE},
            {"Luminosity   1.00 x Sun", WHITE},
            {"Real star (AT-HYG: Hipparcos, Tycho-2, Gaia DR3)", WHITE}};
  struct Case {
    float w, h, s;
    bool info_whole;
  } cases[] = {{1600, 900, 2.5f, false}, {2560, 1440, 2.5f, true}, {1600, 900, 1, true}, {800, 500, 1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.w << " x " << k.h << " at " << k.s);
    const HudLayout l = layout_hud(c, k.w, k.h, k.s);
    ASSERT_TRUE(l.status && l.info);
    EXPECT_EQ(l.status->lines[1].text, c.status[1].text);
    EXPECT_FALSE(l.status->rect.meets(l.info->rect));
    EXPECT_GE(l.info->rect.x - l.status->rect.right(), 12 * l.scale - 1e-3f);
    EXPECT_EQ(l.info->lines[1].text, c.info[1].text);  // 23 characters: always whole
    const std::string& last = l.info->lines[2].text;
    EXPECT_EQ(last == c.info[2].text, k.info_whole) << last;
    if (!k.info_whole) {
      EXPECT_TRUE(last.ends_with("...")) << last;
      EXPECT_TRUE(c.info[2].text.starts_with(last.substr(0, last.size() - 3))) << last;
      EXPECT_GE(last.size(), 30u) << last;
    }
  }
  // When the status panel's own lines are longer than the room it has, they
  // are shortened too, and the information panel keeps its 30 characters.
  c.status[1].text = std::string(200, 's');
  const HudLayout l = layout_hud(c, 800, 500, 1);
  EXPECT_TRUE(l.status->lines[1].text.ends_with("..."));
  EXPECT_FALSE(l.status->rect.meets(l.info->rect));
  EXPECT_GE(text_panel_content_width(1, l.info->rect.w), 30 * text_width(1, "x", 15) - 1e-3f);
}

TEST(HudLayout, APanelSizedToItsWidestLineKeepsItWhole) {
  // The information panel of Earth beside the status panel at the start, at
  // every scale: the panels' widths are sums of the lines' widths and their
  // margins, and the room is taken from them again.
  HudContent c;
  c.status = {{"Stars loaded 90421   exposure +0.0 EV   following Earth", WHITE}};
  c.info = {{"Earth", WHITE}, {"Terra (life-bearing) (planet of Sun)", WHITE}};
  for (float s = 0.5f; s <= 2.5f; s += 0.01f) {
    const HudLayout l = layout_hud(c, 1600, 900, s);
    ASSERT_TRUE(l.info);
    EXPECT_EQ(l.info->lines[1].text, c.info[1].text) << s;
    EXPECT_EQ(l.status->lines[0].text, c.status[0].text) << s;
  }
}

TEST(HudLayout, CentredLinesMoveBelowThePanelsTheyWouldMeet) {
  HudContent c;
  c.status = lines_of(7, 60, 's');
  c.info = lines_of(15, 48, 'i');
  c.download = "Downloading real-universe data: 25% of 200 MB";
  c.generating = "Generating the galaxy...";
  struct Case {
    float w, h;
    bool download_moves, generating_moves;
  } cases[] = {{800, 500, true, true}, {3840, 2160, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.w << " x " << k.h);
    const HudLayout l = layout_hud(c, k.w, k.h, 1);
    ASSERT_TRUE(l.download && l.generating);
    EXPECT_EQ(l.download->y != 44, k.download_moves);
    EXPECT_EQ(l.generating->y != k.h / 2 + 40, k.generating_moves);
    if (k.download_moves) EXPECT_GE(l.download->rect.y, std::max(l.status->rect.bottom(), l.info->rect.bottom()));
    if (k.generating_moves) EXPECT_GE(l.generating->rect.y, l.download->rect.bottom());
    // Still centred.
    EXPECT_NEAR(l.download->x + text_width(1, l.download->text, 13) / 2, k.w / 2, 1e-3);
  }
}

TEST(HudLayout, TheHelpPanelHidesWhatItWouldLieOver) {
  HudContent c;
  c.status = lines_of(6, 58, 's');
  c.info = lines_of(9, 40, 'i');
  c.help = lines_of(17, 61, 'h');
  c.toast = "Welcome to Korvane Cosmos - F1 controls, Esc menu, Ctrl+F search";
  c.hints = HINTS;
  struct Case {
    float w, h, s;
    bool status, info, toast, hints;
  } cases[] = {
      {1600, 900, 2.5f, false, false, true, true},  // the help panel is 899 x 652 in the middle
      {1600, 900, 1, true, true, true, true},
      {800, 500, 1, false, false, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.w << " x " << k.h << " at " << k.s);
    const HudLayout l = layout_hud(c, k.w, k.h, k.s);
    ASSERT_TRUE(l.help);
    EXPECT_NEAR(l.help->rect.x + l.help->rect.w / 2, k.w / 2, 1e-3);
    EXPECT_NEAR(l.help->rect.y + l.help->rect.h / 2, k.h / 2, 1e-3);
    EXPECT_EQ(l.status.has_value(), k.status);
    EXPECT_EQ(l.info.has_value(), k.info);
    EXPECT_EQ(l.toast.has_value(), k.toast);
    EXPECT_EQ(l.hints.has_value(), k.hints);
    for (const HudLine& line : l.help->lines) EXPECT_EQ(line.text, std::string(61, 'h'));
  }
}

TEST(HudLayout, TheSearchBoxKeepsClearOfThePanelsAndTheChosenResultInView) {
  HudContent c;
  c.status = lines_of(6, 56, 's');
  c.info = lines_of(9, 40, 'i');
  c.toast = "Welcome to Korvane Cosmos - F1 controls, Esc menu, Ctrl+F search";
  c.hints = HINTS;
  c.search = SearchBoxContent{14, 0, 0};

  // Where nothing is in its way, it stands 70 s from the top with every result.
  HudLayout wide = layout_hud(c, 1600, 900, 1);
  ASSERT_TRUE(wide.search);
  EXPECT_FLOAT_EQ(wide.search->rect.x, 520);
  EXPECT_FLOAT_EQ(wide.search->rect.y, 70);
  EXPECT_FLOAT_EQ(wide.search->rect.w, 560);
  EXPECT_EQ(wide.search->rows, 14u);
  EXPECT_TRUE(wide.toast);

  // At HUD scale 2.5 in 800 x 500 the HUD is fitted to scale 1: the box is
  // drawn at that scale, below both panels and above the toast, with the
  // results that fit.
  const HudLayout first = layout_hud(c, 800, 500, 2.5f);
  ASSERT_TRUE(first.search && first.status && first.info && first.toast && first.hints);
  const ScreenRect& box = first.search->rect;
  EXPECT_FLOAT_EQ(box.w, 560 * first.scale);
  EXPECT_GE(box.y, std::max(first.status->rect.bottom(), first.info->rect.bottom()));
  EXPECT_LE(box.bottom(), first.toast->rect.y);
  EXPECT_LT(first.search->rows, 14u);
  EXPECT_GE(first.search->rows, 3u);
  EXPECT_EQ(first.search->first, 0u);

  // Down to the last result and back up: the chosen one is always shown, and
  // the run moves only when the chosen one would leave it.
  size_t shown = 0;
  const auto step = [&](size_t chosen) {
    c.search->chosen = chosen;
    c.search->first_shown = shown;
    const HudLayout l = layout_hud(c, 800, 500, 2.5f);
    const size_t first_row = l.search->first, rows = l.search->rows;
    EXPECT_LE(first_row, chosen);
    EXPECT_LT(chosen, first_row + rows);
    if (shown <= chosen && chosen < shown + rows) EXPECT_EQ(first_row, shown);
    EXPECT_LE(first_row + rows, 14u);
    EXPECT_FLOAT_EQ(l.search->rect.y, box.y);
    EXPECT_FLOAT_EQ(l.search->rect.h, box.h);
    shown = first_row;
  };
  for (size_t chosen = 0; chosen < 14; ++chosen) step(chosen);
  EXPECT_EQ(shown, 14 - first.search->rows);
  for (size_t chosen = 14; chosen-- > 0;) step(chosen);
  EXPECT_EQ(shown, 0u);

  // Fewer results than before: the run starts early enough to fill the box.
  c.search = SearchBoxContent{3, 2, 9};
  const HudLayout fewer = layout_hud(c, 800, 500, 2.5f);
  EXPECT_EQ(fewer.search->first, 0u);
  EXPECT_EQ(fewer.search->rows, 3u);
  // No results: the query line alone.
  c.search = SearchBoxContent{0, 0, 4};
  const HudLayout none = layout_hud(c, 800, 500, 2.5f);
  EXPECT_EQ(none.search->rows, 0u);
  EXPECT_FLOAT_EQ(none.search->rect.h, 42 * none.scale);
}

TEST(HudLayout, HintsAreWholeAndEndBeforeTheButtons) {
  struct Case {
    float room;  // in characters of size 13 at scale 1
    std::string hints;
  } cases[] = {
      {100, HINTS},
      {99, "F1 help | Esc menu | Ctrl+F search | G go to | H home | J random star | F5 bookmark"},
      {20.5f, "F1 help | Esc menu"},
      {7, "F1 help"},
      {6.9f, ""},
  };
  const float adv = text_width(1, "x", 13);
  for (const Case& c : cases) EXPECT_EQ(fitted_hints(1, HINTS, c.room * adv + 1e-3f), c.hints) << c.room;
  // In the layout: the bar ends 12 s left of the buttons beside it.
  for (bool release : {false, true}) {
    HudContent content;
    content.hints = HINTS;
    content.release_known = release;
    const HudLayout l = layout_hud(content, 919, 500, 1);
    ASSERT_TRUE(l.hints);
    const float buttons = release ? l.update_button->x : l.menu_button.x;
    EXPECT_LE(l.hints->x + text_width(1, l.hints->text, 13), buttons - 12 + 1e-3f);
  }
}

}  // namespace
}  // namespace kc
