// Build tool: rasterises the HUD font atlas from a TrueType font with FreeType
// and writes it as a C++ source file that defines kc::font_atlas().
//
//   font_atlas <font.ttf> <out.cpp>
//
// Every glyph is drawn at one pixel size on one base line, placed on the
// font's own advance box centred in the cell's ink columns. The size is the
// largest at which every glyph's ink fits the ink box of its cell; the build
// fails rather than clip a glyph.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/font_atlas.h"

namespace {

using namespace kc;

constexpr int INK_COLUMNS = FONT_INK_RIGHT - FONT_INK_LEFT + 1;  // 16
constexpr int INK_ROWS = FONT_INK_BOTTOM - FONT_INK_TOP + 1;     // 27
constexpr int LARGEST_SIZE = 40;
constexpr int SMALLEST_SIZE = 12;

struct Glyph {
  int left = 0;     // ink's first column relative to the pen
  int top = 0;      // rows of ink above the base line
  int advance = 0;  // pixels
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> coverage;  // width x rows
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "font_atlas: %s\n", text.c_str());
  std::exit(1);
}

// Renders every glyph cell's character at one pixel size; false when the font
// lacks one of them.
bool render_glyphs(FT_Face face, int pixels, std::array<Glyph, FONT_LAST_GLYPH_CELL + 1>& glyphs) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
  for (uint32_t cell = 1; cell <= FONT_LAST_GLYPH_CELL; ++cell) {
    const FT_UInt index = FT_Get_Char_Index(face, font_cell_char(cell));
    if (index == 0) die("the font has no glyph for U+" + std::to_string(font_cell_char(cell)));
    // Light hinting snaps horizontal edges to whole rows, so the base line and
    // the cap height land on the same rows in every cell.
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256) return false;
    Glyph& g = glyphs[cell];
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y) {
      for (int x = 0; x < g.width; ++x) {
        g.coverage[static_cast<size_t>(y) * g.width + x] = bitmap.buffer[y * bitmap.pitch + x];
      }
    }
  }
  return true;
}

// Where the pen and the base line sit in a cell for this set of glyphs, or
// false when some glyph's ink does not fit the ink box.
struct Placement {
  int pen_x = 0;     // cell column of the pen
  int baseline = 0;  // cell row just below the base line
};

bool place(const std::array<Glyph, FONT_LAST_GLYPH_CELL + 1>& glyphs, Placement& out) {
  int ascent = 0;
  int descent = 0;
  for (uint32_t cell = 1; cell <= FONT_LAST_GLYPH_CELL; ++cell) {
    const Glyph& g = glyphs[cell];
    if (g.rows == 0) continue;
    ascent = std::max(ascent, g.top);
    descent = std::max(descent, g.rows - g.top);
  }
  if (ascent + descent > INK_ROWS) return false;
  out.baseline = static_cast<int>(FONT_INK_TOP) + ascent + (INK_ROWS - ascent - descent) / 2;

  // A monospaced font: one advance for all, centred in the ink columns.
  const int advance = glyphs[font_atlas_cell(U'M')].advance;
  out.pen_x = static_cast<int>(FONT_INK_LEFT) + (INK_COLUMNS - advance) / 2;
  for (uint32_t cell = 1; cell <= FONT_LAST_GLYPH_CELL; ++cell) {
    const Glyph& g = glyphs[cell];
    if (g.width == 0) continue;
    const int first = out.pen_x + g.left;
    if (first < static_cast<int>(FONT_INK_LEFT) || first + g.width - 1 > static_cast<int>(FONT_INK_RIGHT)) {
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> build_atlas(const std::array<Glyph, FONT_LAST_GLYPH_CELL + 1>& glyphs, const Placement& at) {
  std::vector<uint8_t> atlas(FONT_ATLAS_BYTES, 0);
  for (uint32_t cell = 1; cell <= FONT_LAST_GLYPH_CELL; ++cell) {
    const Glyph& g = glyphs[cell];
    const int x0 = static_cast<int>(font_cell_x(cell)) + at.pen_x + g.left;
    const int y0 = static_cast<int>(font_cell_y(cell)) + at.baseline - g.top;
    for (int y = 0; y < g.rows; ++y) {
      for (int x = 0; x < g.width; ++x) {
        atlas[static_cast<size_t>(y0 + y) * FONT_ATLAS_WIDTH + (x0 + x)] =
            g.coverage[static_cast<size_t>(y) * g.width + x];
      }
    }
  }
  return atlas;
}

void write_source(const std::vector<uint8_t>& atlas, const std::string& font, int pixels, const std::string& path) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) die("cannot write " + temp);
    out << "// Generated by tools/font_atlas.cpp from " << std::filesystem::path(font).filename().string() << " at "
        << pixels << " px; do not edit.\n"
        << "#include \"render/font_atlas.h\"\n\n"
        << "namespace kc {\nnamespace {\n\n"
        << "alignas(4) constexpr uint8_t atlas_bytes[FONT_ATLAS_BYTES] = {\n";
    for (size_t row = 0; row < FONT_ATLAS_HEIGHT; ++row) {
      for (size_t x = 0; x < FONT_ATLAS_WIDTH; ++x) {
        out << static_cast<unsigned>(atlas[row * FONT_ATLAS_WIDTH + x]) << ',';
      }
      out << '\n';
    }
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const uint8_t, FONT_ATLAS_BYTES> font_atlas() { return std::span(atlas_bytes); }\n\n"
        << "}  // namespace kc\n";
    if (!out.flush()) die("cannot write " + temp);
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) die("cannot move " + temp + " to " + path + ": " + error.message());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: font_atlas <font.ttf> <out.cpp>");
  const std::string font = argv[1];

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) die("FreeType did not start");
  FT_Face face = nullptr;
  if (FT_New_Face(library, font.c_str(), 0, &face) != 0) die("cannot open the font " + font);

  std::array<Glyph, FONT_LAST_GLYPH_CELL + 1> glyphs;
  Placement placement;
  int pixels = LARGEST_SIZE;
  for (; pixels >= SMALLEST_SIZE; --pixels) {
    if (render_glyphs(face, pixels, glyphs) && place(glyphs, placement)) break;
  }
  if (pixels < SMALLEST_SIZE) die("no size of " + font + " fits the atlas cells");
  const std::vector<uint8_t> atlas = build_atlas(glyphs, placement);

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  write_source(atlas, font, pixels, argv[2]);
  return 0;
}
