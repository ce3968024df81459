/*
 * Checks the font atlas at two levels: the mapping between characters and cells, and the pixels
 * stored in those cells. The pixel tests read the atlas through one accessor and mostly reduce a
 * cell to the bounds and peak of its ink, which they compare with the layout constants or with
 * other glyphs. Cell 0 is the space, glyphs with ink run from cell 1 to the last glyph cell, and
 * the cells after that must stay empty. The tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "render/font_atlas.h"

namespace kc {
namespace {

// The atlas is one byte a texel, row by row from the top. Cell 17 starts at (18, 34), so its texel
// (2, 3) is at column 20 of row 37.
uint8_t texel(uint32_t cell, uint32_t x, uint32_t y) {
  return font_atlas()[(font_cell_y(cell) + y) * FONT_ATLAS_WIDTH + font_cell_x(cell) + x];
}

// The ink rows and columns of one cell (inclusive); first > last when empty.
struct InkBox {
  // The minima start one past the last index and the maxima at 0, so the first inked texel
  // replaces them, and a cell without ink keeps left > right.
  uint32_t left = FONT_CELL_WIDTH, right = 0, top = FONT_CELL_HEIGHT, bottom = 0;
  uint8_t peak = 0;
};

InkBox ink_box(uint32_t cell) {
  InkBox box;
  for (uint32_t y = 0; y < FONT_CELL_HEIGHT; ++y) {
    for (uint32_t x = 0; x < FONT_CELL_WIDTH; ++x) {
      const uint8_t v = texel(cell, x, y);
      // Even the faintest coverage counts as ink, so the box includes the soft edges of a glyph.
      if (v == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      box.peak = std::max(box.peak, v);
    }
  }
  return box;
}

InkBox ink_of(char32_t c) { return ink_box(font_atlas_cell(c)); }

TEST(FontAtlas, CharacterToCellMap) {
  struct Case {
    char32_t c;
    uint32_t cell;
  };
  // Printable ASCII sits at its code minus 32, so 'A' (65) is in cell 33 and '~' (126) in cell 94;
  // the extra symbols follow from 95.
  const Case cases[] = {
      {U' ', 0},       {U'!', 1},        {U'0', 16},       {U'?', 31},       {U'A', 33},     {U'a', 65},
      {U'~', 94},      {U'\u00B0', 95},  {U'\u00B7', 96},  {U'\u00B5', 97},  {U'\u2299', 98},
      // Characters the font lacks draw the question mark.
      {U'\t', 31},     {U'\n', 31},      {U'\0', 31},      {U'\x7F', 31},    {U'\u00E9', 31},
      {U'\u03BC', 31},  // Greek mu is not the micro sign
      {U'\u2609', 31},  // the sun symbol, not the circled dot operator
      {U'\U0001F600', 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font_atlas_cell(c.c), c.cell) << "U+" << std::hex << static_cast<uint32_t>(c.c);
  }
  // The round trip also proves that no two glyph cells claim the same character.
  for (uint32_t cell = 0; cell <= FONT_LAST_GLYPH_CELL; ++cell) {
    EXPECT_EQ(font_atlas_cell(font_cell_char(cell)), cell);
  }
  for (uint32_t cell = FONT_LAST_GLYPH_CELL + 1; cell < FONT_ATLAS_CELLS; ++cell) EXPECT_EQ(font_cell_char(cell), 0u);
}

TEST(FontAtlas, LayoutAndEmptyCells) {
  // 16 columns of 18 texels by 7 rows of 34 make 288 x 238 = 68544 bytes, with no padding between
  // cells or rows.
  ASSERT_EQ(font_atlas().size(), 68544u);
  EXPECT_EQ(FONT_ATLAS_COLUMNS * FONT_CELL_WIDTH, FONT_ATLAS_WIDTH);
  EXPECT_EQ(FONT_ATLAS_ROWS * FONT_CELL_HEIGHT, FONT_ATLAS_HEIGHT);
  EXPECT_EQ(FONT_ATLAS_CELLS, 112u);
  EXPECT_EQ(font_cell_x(17), 18u);
  EXPECT_EQ(font_cell_y(17), 34u);
  EXPECT_EQ(ink_box(0).peak, 0) << "the space cell must be empty";
  for (uint32_t cell = FONT_LAST_GLYPH_CELL + 1; cell < FONT_ATLAS_CELLS; ++cell) {
    EXPECT_EQ(ink_box(cell).peak, 0) << "cell " << cell;
  }
}

TEST(FontAtlas, EveryGlyphHasAntiAliasedInkInsideItsBox) {
  std::set<uint8_t> levels;
  for (uint32_t cell = 1; cell <= FONT_LAST_GLYPH_CELL; ++cell) {
    const InkBox box = ink_box(cell);
    EXPECT_GE(box.peak, 192) << "cell " << cell << " has no solid ink";
    EXPECT_GE(box.left, FONT_INK_LEFT) << "cell " << cell;
    EXPECT_LE(box.right, FONT_INK_RIGHT) << "cell " << cell;
    EXPECT_GE(box.top, FONT_INK_TOP) << "cell " << cell;
    EXPECT_LE(box.bottom, FONT_INK_BOTTOM) << "cell " << cell;
    for (uint32_t y = 0; y < FONT_CELL_HEIGHT; ++y) {
      for (uint32_t x = 0; x < FONT_CELL_WIDTH; ++x) levels.insert(texel(cell, x, y));
    }
  }
  // The levels are pooled over all glyphs and include 0; a 1-bit font would give 2 and 4-bit
  // coverage at most 16.
  EXPECT_GT(levels.size(), 100u) << "coverage should be 8-bit anti-aliased, not a bitmap font";
}

TEST(FontAtlas, GlyphsShareBaseLineAndCapHeight) {
  // Rows count downwards, so a larger bottom is lower on the screen. The H gives the base line and
  // cap height for the rest.
  const InkBox h = ink_of(U'H');
  for (char32_t c : {U'E', U'I', U'L', U'T', U'Z', U'1', U'4'}) {
    const InkBox box = ink_of(c);
    EXPECT_EQ(box.bottom, h.bottom) << static_cast<char>(c);
    // The digits need only stand on the base line; their height may differ from that of the
    // capitals.
    if (c != U'1' && c != U'4') {
      EXPECT_EQ(box.top, h.top) << static_cast<char>(c);
    }
  }
  const InkBox x = ink_of(U'x');
  EXPECT_EQ(x.bottom, h.bottom);
  EXPECT_EQ(ink_of(U'z').top, x.top);
  EXPECT_GT(x.top, h.top) << "lower case is shorter than capitals";
  for (char32_t c : {U'g', U'p', U'y', U'_', U'\u00B5'}) {
    EXPECT_GT(ink_of(c).bottom, h.bottom) << "U+" << std::hex << static_cast<uint32_t>(c) << " descends";
  }
  const uint32_t middle = (h.top + h.bottom) / 2;
  EXPECT_LT(ink_of(U'\'').bottom, middle);
  EXPECT_LT(ink_of(U'\u00B0').bottom, middle);
  EXPECT_GT(ink_of(U'.').top, middle);
  // The middle dot only has to overlap the rows of the H, not be centred on them.
  const InkBox dot = ink_of(U'\u00B7');
  EXPECT_LT(dot.top, h.bottom);
  EXPECT_GT(dot.bottom, h.top);
}

TEST(FontAtlas, NoTwoCellsHoldTheSameGlyph) {
  std::vector<std::vector<uint8_t>> seen;
  for (uint32_t cell = 1; cell <= FONT_LAST_GLYPH_CELL; ++cell) {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < FONT_CELL_HEIGHT; ++y) {
      for (uint32_t x = 0; x < FONT_CELL_WIDTH; ++x) pixels.push_back(texel(cell, x, y));
    }
    // The list starts with cell 1, so entry n holds cell n + 1. The current glyph is added only
    // after this loop, or it would be compared with itself.
    for (size_t other = 0; other < seen.size(); ++other) {
      EXPECT_NE(seen[other], pixels) << "cells " << other + 1 << " and " << cell;
    }
    seen.push_back(std::move(pixels));
  }
}

}  // namespace
}  // namespace kc
