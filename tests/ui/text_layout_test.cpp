/*
 * Checks how text becomes glyph quads, how it is measured and cut to a given room, and where a
 * text panel's box lies. The drawing tests rebuild the expected instances by hand from size, scale
 * and ASPECT and compare them one by one, so the order of the list counts as much as the geometry.
 * A character is its shadow followed by its glyph, and a panel's box comes before its text. The
 * measuring functions are held against what the drawing functions put in the list, so the two
 * sides must change together.
 */
#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kc {
namespace {

// Width of a character's quad over its height: at size 14 and scale 1 the quad is 14 high and 14 *
// 18 / 34 = 7.41 wide.
constexpr float ASPECT = 18.0f / 34.0f;
constexpr Float4 WHITE{1, 1, 1, 1};

GlyphInstance inst(float x, float y, float w, float h, float glyph, Float4 color) {
  return {{x, y, w, h}, {glyph, 0, 0, 0}, color};
}

// The shadow and the glyph of one character.
void add_char(std::vector<GlyphInstance>& out, float cell, float x, float y, float size, float scale, Float4 c) {
  const float h = size * scale, w = h * ASPECT;
  // The shadow goes in first so that the glyph, later in the list, lies over it. Its offset grows
  // with the scale, and its alpha is 0.7 of the glyph's, so 0.8 gives 0.56.
  out.push_back(inst(x + scale, y + scale, w, h, cell, {0, 0, 0, 0.7f * c.w}));
  out.push_back(inst(x, y, w, h, cell, c));
}

void expect_near(const Float4& a, const Float4& b, const char* what, size_t i) {
  EXPECT_NEAR(a.x, b.x, 1e-3) << what << " of instance " << i;
  EXPECT_NEAR(a.y, b.y, 1e-3) << what << " of instance " << i;
  EXPECT_NEAR(a.z, b.z, 1e-3) << what << " of instance " << i;
  EXPECT_NEAR(a.w, b.w, 1e-3) << what << " of instance " << i;
}

void expect_instances(const std::vector<GlyphInstance>& actual, const std::vector<GlyphInstance>& expected) {
  // A fatal failure returns from this helper alone: it keeps the loop from indexing past the
  // shorter list, while the calling test runs on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    expect_near(actual[i].rect, expected[i].rect, "rect", i);
    expect_near(actual[i].glyph, expected[i].glyph, "glyph", i);
    expect_near(actual[i].color, expected[i].color, "color", i);
  }
}

TEST(DrawText, InstanceLists) {
  struct Case {
    const char* name;
    std::string text;
    float scale, opacity, size;
    // An ASCII character's cell is its code minus 32, so A (65) is 33. The degree sign, middle
    // dot, micro and solar sign take 95 to 98. The tab, the line feed, the accented letter and
    // ill-formed bytes all become 31, the question mark; the cut-off sequence E2 8A counts as one
    // character, not two.
    std::vector<float> cells;  // per character, -1 for a space
  } cases[] = {
      {"letter A", "A", 1, 1, 14, {33}},
      {"empty", "", 1, 1, 14, {}},
      {"three spaces", "   ", 1, 1, 14, {-1, -1, -1}},
      {"degree sign", "5\xC2\xB0" "C", 1, 1, 14, {21, 95, 35}},
      {"middle dot, micro, solar", "\xC2\xB7\xC2\xB5\xE2\x8A\x99", 1, 1, 14, {96, 97, 98}},
      {"tab and line feed", "a\tb\nc", 1, 1, 14, {65, 31, 66, 31, 67}},
      {"accented letter", "\xC3\xA9", 1, 1, 14, {31}},
      {"ill-formed bytes", "\xE2\x8A" "A\x80", 1, 1, 14, {31, 33, 31}},
      {"opacity 0.5", "Hi", 1, 0.5f, 14, {40, 73}},
      {"scale 1.5", "x y", 1.5f, 1, 16, {88, -1, 89}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphList list = new_glyph_list(c.scale);
    list.opacity = c.opacity;
    const Float4 color{0.2f, 0.4f, 0.6f, 1};
    const Pen pen = draw_text(list, color, c.text, 100, 50, c.size);

    const float advance = 0.92f * c.size * c.scale * ASPECT;
    std::vector<GlyphInstance> expected;
    for (size_t i = 0; i < c.cells.size(); ++i) {
      // A space adds no instance, but i still counts it, so in "x y" the y stands two advances
      // from the x.
      if (c.cells[i] < 0) continue;
      add_char(expected, c.cells[i], 100 + advance * i, 50, c.size, c.scale,
               {color.x, color.y, color.z, c.opacity});
    }
    expect_instances(list.instances, expected);
    EXPECT_NEAR(pen.x, 100 + advance * c.cells.size(), 1e-3);
    // A line feed is drawn like any unknown character and does not move the pen down, so y comes
    // back exactly as passed.
    EXPECT_EQ(pen.y, 50);
    EXPECT_NEAR(text_width(c.scale, c.text, c.size), advance * c.cells.size(), 1e-3);
  }
}

TEST(DrawText, LetterAMatchesTheCellGeometry) {
  GlyphList list = new_glyph_list(1);
  draw_text(list, {1, 0.5f, 0.25f, 0.8f}, "A", 10, 20, 14);
  expect_instances(list.instances, {inst(11, 21, 14 * 18 / 34.0f, 14, 33, {0, 0, 0, 0.56f}),
                                    inst(10, 20, 14 * 18 / 34.0f, 14, 33, {1, 0.5f, 0.25f, 0.8f})});
}

TEST(TextWidth, CountsCharactersNotBytes) {
  // One character at size 15 and scale 2 advances 15 * 2 * 18 / 34 * 0.92 = 14.61 pixels. The case
  // of two multi-byte characters is five bytes long, so a count of bytes would give 5 instead of
  // 2.
  const float one = 15 * 2 * ASPECT * 0.92f;
  struct Case {
    std::string text;
    float chars;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"\xC3\xA9\xE2\x8A\x99", 2}, {"5 \xC2\xB0" "C", 4}, {"a\tb", 3},
  };
  for (const Case& c : cases) EXPECT_NEAR(text_width(2, c.text, 15), c.chars * one, 1e-3) << c.text;
}

TEST(TextPanel, Boxes) {
  const Float4 fill{0.02f, 0.03f, 0.06f, 0.55f};
  // Over the fill, a backing of the same box at full strength.
  const Float4 backing{BACKING_LEVEL, BACKING_LEVEL, BACKING_LEVEL, 1};
  {
    SCOPED_TRACE("empty panel");
    GlyphList list = new_glyph_list(1);
    draw_text_panel(list, {}, false, 30, 40);
    // Without lines only the padding is left, 8 on each side, which makes the box 16 by 16.
    expect_instances(list.instances, {inst(30, 40, 16, 16, -1, fill), inst(30, 40, 16, 16, GLYPH_BACKING, backing)});
  }
  {
    SCOPED_TRACE("two lines at scale 2, opacity 0.5");
    GlyphList list = new_glyph_list(2);
    list.opacity = 0.5f;
    const std::vector<HudLine> lines{{"ab", {1, 0, 0, 1}}, {"c", {0, 1, 0, 1}}};
    draw_text_panel(list, lines, false, 10, 20);
    // The padding scales too, to 16 a side, so the text starts at 26, 36. Each line takes 1.25 *
    // 15 * 2 = 37.5, giving a height of 2 * 37.5 + 32 = 107; the width comes from "ab", the
    // longest line.
    const float adv = 0.92f * 15 * 2 * ASPECT, step = 1.25f * 15 * 2;
    std::vector<GlyphInstance> expected{
        inst(10, 20, 2 * adv + 32, 2 * step + 32, -1, {fill.x, fill.y, fill.z, 0.55f * 0.5f}),
        inst(10, 20, 2 * adv + 32, 2 * step + 32, GLYPH_BACKING, {backing.x, backing.y, backing.z, 0.5f})};
    add_char(expected, 65, 26, 36, 15, 2, {1, 0, 0, 0.5f});
    add_char(expected, 66, 26 + adv, 36, 15, 2, {1, 0, 0, 0.5f});
    add_char(expected, 67, 26, 36 + step, 15, 2, {0, 1, 0, 0.5f});
    expect_instances(list.instances, expected);
  }
  {
    SCOPED_TRACE("right-aligned at the window edge");
    GlyphList list = new_glyph_list(1);
    const std::vector<HudLine> lines{{"right", WHITE}};
    draw_text_panel(list, lines, true, 1280, 12);
    // For a right-aligned panel the x passed in is the box's right edge. "right" is 5 * 7.31 =
    // 36.5 wide, so with 16 of padding the box starts near 1227.5.
    const GlyphInstance& box = list.instances.at(0);
    EXPECT_NEAR(box.rect.x + box.rect.z, 1280, 1e-3);
    EXPECT_NEAR(box.rect.z, text_width(1, "right", 15) + 16, 1e-3);
    EXPECT_NEAR(box.rect.w, 1.25f * 15 + 16, 1e-3);
    EXPECT_NEAR(list.instances.at(3).rect.x, box.rect.x + 8, 1e-3);  // first glyph after backing and shadow
  }
}

// The room is rounded down to whole characters and three of them go to the dots. With room for
// 22.9, 22 - 3 = 19 characters stay, up to the "x"; with 16, 13 stay, and the three spaces at
// their end are dropped before the dots are added.
TEST(FittedText, WholeOrCutBeforeTheDots) {
  const float adv = 0.92f * 15 * ASPECT;  // one character at size 15, scale 1
  struct Case {
    const char* what;
    std::string text;
    float chars;  // the room, in characters
    std::string fitted;
  } cases[] = {
      {"fits", "Luminosity   1.00 x Sun", 23, "Luminosity   1.00 x Sun"},
      {"one short", "Luminosity   1.00 x Sun", 22.9f, "Luminosity   1.00 x..."},
      {"spaces before the cut go", "Luminosity   1.00 x Sun", 16, "Luminosity..."},
      {"a part of a character does not count", "abcdefgh", 7.99f, "abcd..."},
      {"multi-byte characters are one each", "5\xC2\xB0" "C \xE2\x8A\x99\xE2\x8A\x99\xE2\x8A\x99", 6,
       "5\xC2\xB0" "C..."},
      {"only the dots fit", "abcdef", 3, "..."},
      {"not even the dots", "abcdef", 2.5f, ""},
      {"empty text", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The small slack keeps float rounding from costing a whole character when the room is an
    // exact multiple of the advance.
    const std::string fitted = fitted_text(1, c.text, 15, c.chars * adv + 1e-3f);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_LE(text_width(1, fitted, 15), c.chars * adv + 1e-3f);
  }
  // Whatever the room, the text fits it, at any scale.
  const std::string text = "Interstellar space - nearest star KCC 95693-000 at 4.23 ly";
  for (float scale : {0.5f, 1.0f, 2.5f}) {
    // The sweep runs 20 pixels past the full width so that it also reaches the uncut text.
    for (float room = 0; room < text_width(scale, text, 15) + 20; room += 3.7f) {
      const std::string fitted = fitted_text(scale, text, 15, room);
      EXPECT_LE(text_width(scale, fitted, 15), room) << scale << " " << room << " " << fitted;
      EXPECT_TRUE(fitted == text || fitted.empty() || fitted.ends_with("...")) << fitted;
    }
  }
}

TEST(TextPanel, RectIsTheBoxDrawn) {
  const std::vector<HudLine> lines{{"Earth", WHITE}, {"Terra (life-bearing) (planet of Sun)", WHITE}};
  for (float scale : {0.5f, 1.0f, 2.5f}) {
    for (bool right : {false, true}) {
      GlyphList list = new_glyph_list(scale);
      draw_text_panel(list, lines, right, 900, 30);
      const ScreenRect r = text_panel_rect(scale, lines, right, 900, 30);
      const GlyphInstance& box = list.instances.at(0);
      EXPECT_NEAR(r.x, box.rect.x, 1e-3);
      EXPECT_NEAR(r.y, box.rect.y, 1e-3);
      EXPECT_NEAR(r.w, box.rect.z, 1e-3);
      EXPECT_NEAR(r.h, box.rect.w, 1e-3);
      // A line as wide as the panel's content width fits it exactly.
      EXPECT_NEAR(text_panel_content_width(scale, r.w), text_width(scale, lines[1].text, 15), 1e-3);
    }
  }
}

TEST(TextInk, HoldsEveryQuadOfTheTextAndItsShadow) {
  for (float scale : {0.5f, 1.0f, 2.5f}) {
    for (float size : {12.0f, 15.0f}) {
      GlyphList list = new_glyph_list(scale);
      draw_text(list, WHITE, "Wy 8", 100, 50, size);
      const ScreenRect ink = text_ink_rect(scale, "Wy 8", 100, 50, size);
      // Up to the rounding of the pen's steps.
      const ScreenRect loose{ink.x - 1e-3f, ink.y - 1e-3f, ink.w + 2e-3f, ink.h + 2e-3f};
      // The rightmost and lowest edges belong to shadows, since those are shifted right and down.
      // The left and top edges are the first glyph's own, which is why ink.x and ink.y must equal
      // the pen position exactly.
      float right = 0, bottom = 0;
      for (const GlyphInstance& g : list.instances) {
        const ScreenRect q{g.rect.x, g.rect.y, g.rect.z, g.rect.w};
        EXPECT_TRUE(loose.holds(q));
        right = std::max(right, q.right());
        bottom = std::max(bottom, q.bottom());
      }
      // And no more than that.
      EXPECT_NEAR(ink.right(), right, 1e-3);
      EXPECT_NEAR(ink.bottom(), bottom, 1e-3);
      EXPECT_EQ(ink.x, 100);
      EXPECT_EQ(ink.y, 50);
    }
  }
}

TEST(ScreenRect, MeetsOnlyWithSharedArea) {
  const ScreenRect a{0, 0, 10, 10};
  struct Case {
    ScreenRect b;
    bool meets, holds;
  } cases[] = {
      {{5, 5, 10, 10}, true, false},  {{10, 0, 5, 5}, false, false},  // touching on the right edge
      {{0, 10, 5, 5}, false, false},  {{2, 2, 3, 3}, true, true},     {{0, 0, 10, 10}, true, true},
      {{-5, -5, 5, 5}, false, false}, {{-1, 4, 12, 1}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a.meets(c.b), c.meets) << c.b.x << "," << c.b.y;
    EXPECT_EQ(c.b.meets(a), c.meets) << c.b.x << "," << c.b.y;
    // Unlike meets, holds is one-sided, and shared edges are allowed: a box holds one equal to
    // itself.
    EXPECT_EQ(a.holds(c.b), c.holds) << c.b.x << "," << c.b.y;
  }
}

TEST(GlyphList, StartsEmptyWithRoomForAFrame) {
  GlyphList list = new_glyph_list(1.25f);
  EXPECT_TRUE(list.instances.empty());
  // Each drawn character takes two instances, so 2048 leave room for 1024 characters before the
  // vector has to grow.
  EXPECT_GE(list.instances.capacity(), 2048u);
  EXPECT_EQ(list.scale, 1.25f);
  EXPECT_EQ(list.opacity, 1.0f);
}

}  // namespace
}  // namespace kc
