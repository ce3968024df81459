#pragma once
// The HUD font: a baked atlas of 8-bit coverage, 16 columns x 7 rows of
// 18 x 34 texel cells, rasterised from DejaVu Sans Mono at build time
// (tools/font_atlas.cpp). The text shader reads it from a storage buffer as
// little-endian packed bytes; the text layout maps characters to cells with
// font_atlas_cell. Header-only apart from the bytes, so the build tool that
// generates them shares the one character table.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kc {

inline constexpr uint32_t FONT_ATLAS_WIDTH = 288;
inline constexpr uint32_t FONT_ATLAS_HEIGHT = 238;
inline constexpr uint32_t FONT_CELL_WIDTH = 18;
inline constexpr uint32_t FONT_CELL_HEIGHT = 34;
inline constexpr uint32_t FONT_ATLAS_COLUMNS = FONT_ATLAS_WIDTH / FONT_CELL_WIDTH;  // 16
inline constexpr uint32_t FONT_ATLAS_ROWS = FONT_ATLAS_HEIGHT / FONT_CELL_HEIGHT;   // 7
inline constexpr uint32_t FONT_ATLAS_CELLS = FONT_ATLAS_COLUMNS * FONT_ATLAS_ROWS;  // 112
inline constexpr size_t FONT_ATLAS_BYTES = size_t{FONT_ATLAS_WIDTH} * FONT_ATLAS_HEIGHT;

// Cells 1 to FONT_LAST_GLYPH_CELL hold glyphs; cell 0 (space) and the cells
// after the last glyph are empty.
inline constexpr uint32_t FONT_LAST_GLYPH_CELL = 98;
inline constexpr uint32_t FONT_FALLBACK_CELL = 31;  // the question mark

// Every glyph's ink lies inside these texel columns and rows of its cell
// (inclusive), so all glyphs share one base line and one cap height and
// filtering at a cell's border reads only empty margin.
inline constexpr uint32_t FONT_INK_LEFT = 1;
inline constexpr uint32_t FONT_INK_RIGHT = 16;
inline constexpr uint32_t FONT_INK_TOP = 5;
inline constexpr uint32_t FONT_INK_BOTTOM = 31;

// The atlas cell of a character; characters the font lacks get the question mark.
constexpr uint32_t font_atlas_cell(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<uint32_t>(c) - 0x20;
  switch (c) {
    case 0x00B0: return 95;  // degree sign
    case 0x00B7: return 96;  // middle dot
    case 0x00B5: return 97;  // micro sign
    case 0x2299: return 98;  // circled dot operator, the solar symbol
    default: return FONT_FALLBACK_CELL;
  }
}

// The character drawn in a cell: the inverse of font_atlas_cell for cells
// 1 to FONT_LAST_GLYPH_CELL; U+0020 for cell 0; 0 for the empty cells after.
constexpr char32_t font_cell_char(uint32_t cell) {
  if (cell <= 94) return static_cast<char32_t>(0x20 + cell);
  switch (cell) {
    case 95: return 0x00B0;
    case 96: return 0x00B7;
    case 97: return 0x00B5;
    case 98: return 0x2299;
    default: return 0;
  }
}

// Top-left texel of a cell.
constexpr uint32_t font_cell_x(uint32_t cell) { return FONT_CELL_WIDTH * (cell % FONT_ATLAS_COLUMNS); }
constexpr uint32_t font_cell_y(uint32_t cell) { return FONT_CELL_HEIGHT * (cell / FONT_ATLAS_COLUMNS); }

// The atlas bytes, row by row from the top, one coverage byte (0 to 255) per
// texel: exactly the contents of the "font atlas" storage buffer.
std::span<const uint8_t, FONT_ATLAS_BYTES> font_atlas();

}  // namespace kc
