#include "ui/text_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace kc {
namespace {

constexpr float ASPECT = 18.0f / 34.0f;
constexpr Float4 WHITE{1, 1, 1, 1};

GlyphInstance inst(float x, float y, float w, float h, float glyph, Float4 color) {
  return {{x, y, w, h}, {glyph, 0, 0, 0}, color};
}

// The shadow and the glyph of one character.
void add_char(std::vector<GlyphInstance>& out, float cell, float x, float y, float size, float scale, Float4 c) {
  const float h = size * scale, w = h * ASPECT;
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
      if (c.cells[i] < 0) continue;
      add_char(expected, c.cells[i], 100 + advance * i, 50, c.size, c.scale,
               {color.x, color.y, color.z, c.opacity});
    }
    expect_instances(list.instances, expected);
    EXPECT_NEAR(pen.x, 100 + advance * c.cells.size(), 1e-3);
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
    expect_instances(list.instances, {inst(30, 40, 16, 16, -1, fill), inst(30, 40, 16, 16, GLYPH_BACKING, backing)});
  }
  {
    SCOPED_TRACE("two lines at scale 2, opacity 0.5");
    GlyphList list = new_glyph_list(2);
    list.opacity = 0.5f;
    const std::vector<HudLine> lines{{"ab", {1, 0, 0, 1}}, {"c", {0, 1, 0, 1}}};
    draw_text_panel(list, lines, false, 10, 20);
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
    const GlyphInstance& box = list.instances.at(0);
    EXPECT_NEAR(box.rect.x + box.rect.z, 1280, 1e-3);
    EXPECT_NEAR(box.rect.z, text_width(1, "right", 15) + 16, 1e-3);
    EXPECT_NEAR(box.rect.w, 1.25f * 15 + 16, 1e-3);
    EXPECT_NEAR(list.instances.at(3).rect.x, box.rect.x + 8, 1e-3);  // first glyph after backing and shadow
  }
}

TEST(GlyphList, StartsEmptyWithRoomForAFrame) {
  GlyphList list = new_glyph_list(1.25f);
  EXPECT_TRUE(list.instances.empty());
  EXPECT_GE(list.instances.capacity(), 2048u);
  EXPECT_EQ(list.scale, 1.25f);
  EXPECT_EQ(list.opacity, 1.0f);
}

}  // namespace
}  // namespace kc
