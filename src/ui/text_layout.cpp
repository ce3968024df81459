/*
 * Turns HUD text, rectangles and backings into quads appended to a GlyphList, where the order of
 * the calls is the drawing order. The measuring functions use the same cell aspect and advance as
 * draw_text, so a box or a cut computed beforehand matches what is later drawn. Drawing calls read
 * the scale from the list, while measuring calls take it as an argument, and both must be given
 * the same value.
 */
#include "ui/text_layout.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "render/font_atlas.h"

namespace kc {
namespace {

constexpr float CELL_ASPECT = float(FONT_CELL_WIDTH) / float(FONT_CELL_HEIGHT);  // 18 / 34
// Neighbouring cells overlap slightly: the ink is narrower than the cell.
constexpr float ADVANCE = 0.92f;
constexpr float SHADOW_ALPHA = 0.7f;

// A backing reaches this far (times the scale) beside a line and above and
// below its cells, so that the line stands on it with room to spare.
constexpr float BACKING_SIDE = 6;
constexpr float BACKING_ABOVE = 4;
constexpr float BACKING_BELOW = 4;

constexpr float PANEL_TEXT_SIZE = TEXT_PANEL_SIZE;
constexpr float PANEL_LINE_STEP = 1.25f * PANEL_TEXT_SIZE;
constexpr float PANEL_MARGIN = 8;
constexpr Float4 PANEL_FILL{0.02f, 0.03f, 0.06f, TEXT_PANEL_ALPHA};

GlyphInstance quad(float x, float y, float w, float h, float glyph, Float4 color) {
  return GlyphInstance{{x, y, w, h}, {glyph, 0, 0, 0}, color};
}

}  // namespace

// The reserve only avoids reallocations: a frame may push more than the capacity, and the vector
// then grows and invalidates pointers into it.
GlyphList new_glyph_list(float scale) {
  GlyphList list;
  list.instances.reserve(GLYPH_LIST_CAPACITY);
  list.scale = scale;
  return list;
}

void push_rect(GlyphList& list, Float4 color, float x, float y, float w, float h) {
  list.instances.push_back(quad(x, y, w, h, GLYPH_RECT, color));
}

void push_backing(GlyphList& list, float x, float y, float w, float h, float strength) {
  // The colour channels carry the level to hold the scene under, and alpha carries how strongly.
  list.instances.push_back(
      quad(x, y, w, h, GLYPH_BACKING, {BACKING_LEVEL, BACKING_LEVEL, BACKING_LEVEL, strength * list.opacity}));
}

void push_text_backing(GlyphList& list, std::string_view text, float x, float y, float size, float strength) {
  if (text.empty()) return;
  const float s = list.scale;
  push_backing(list, x - BACKING_SIDE * s, y - BACKING_ABOVE * s, text_width(s, text, size) + 2 * BACKING_SIDE * s,
               size * s + (BACKING_ABOVE + BACKING_BELOW) * s, strength);
}

Pen draw_text(GlyphList& list, Float4 color, std::string_view text, float x, float y, float size) {
  if (text.empty()) return {x, y};
  const float s = list.scale;
  const float size_px = size * s;
  const float cw = size_px * CELL_ASPECT;
  const float advance = ADVANCE * cw;
  // The shadow's alpha derives from this product, so text and shadow fade together.
  const float alpha = color.w * list.opacity;
  const Float4 shadow{0, 0, 0, SHADOW_ALPHA * alpha};
  const Float4 ink{color.x, color.y, color.z, alpha};
  float pen = x;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_utf8(text, i);
    if (c != U' ') {
      const float cell = static_cast<float>(font_atlas_cell(c));
      // The shadow goes in before its own glyph, or it would darken the ink.
      list.instances.push_back(quad(pen + s, y + s, cw, size_px, cell, shadow));
      list.instances.push_back(quad(pen, y, cw, size_px, cell, ink));
    }
    // Spaces advance too, which keeps the returned pen in step with text_width's count of
    // characters.
    pen += advance;
  }
  return {pen, y};
}

float text_width(float scale, std::string_view text, float size) {
  return static_cast<float>(utf8_length(text)) * size * scale * CELL_ASPECT * ADVANCE;
}

ScreenRect text_ink_rect(float scale, std::string_view text, float x, float y, float size) {
  if (text.empty()) return {x, y, 0, 0};
  // The last cell reaches past the last advance, and every shadow lies one
  // scale pixel right of and below its glyph.
  const float cw = size * scale * CELL_ASPECT;
  // The advances cover 0.92 of the last cell, so the remaining 0.08 is added, then one scale pixel
  // for the shadow.
  return {x, y, text_width(scale, text, size) + (1 - ADVANCE) * cw + scale, size * scale + scale};
}

std::string fitted_text(float scale, std::string_view text, float size, float width) {
  // A room measured from this very text, less and plus a margin, holds it
  // whatever the rounding of the sums.
  if (text_width(scale, text, size) <= width + 1e-3f * std::max(1.0f, width)) return std::string(text);
  constexpr std::string_view ELLIPSIS = "...";
  // Every character has the same advance, so any single one measures it.
  const float advance = text_width(scale, "x", size);
  const float room = width - advance * static_cast<float>(ELLIPSIS.size());
  // Written as negated tests so that NaN also ends here, before the division and the conversion to
  // an integer.
  if (!(room >= 0) || !(advance > 0)) return {};
  // At scale 1, size 15 and width 100 the advance is about 7.31 and the room 78.1, so 10
  // characters stay and the dots bring the line to about 95.
  const size_t keep = static_cast<size_t>(room / advance);
  size_t end = 0;
  // Steps over whole characters, so the cut never falls inside a UTF-8 sequence.
  for (size_t n = 0; n < keep && end < text.size(); ++n) next_utf8(text, end);
  // No space just before the dots: "Luminosity..." rather than "Luminosity ...".
  size_t trimmed = end;
  while (trimmed > 0 && text[trimmed - 1] == ' ') --trimmed;
  std::string out(text.substr(0, trimmed));
  out += ELLIPSIS;
  return out;
}

ScreenRect text_panel_rect(float scale, std::span<const HudLine> lines, bool right_align, float x, float y) {
  const float step = PANEL_LINE_STEP * scale;
  const float margin = PANEL_MARGIN * scale;
  float content = 0;
  for (const HudLine& line : lines) {
    const float w = text_width(scale, line.text, PANEL_TEXT_SIZE);
    if (!std::isnan(w)) content = std::max(content, w);
  }
  // The margin counts on both sides; right alignment then moves the left edge back by this full
  // width. Two lines at scale 1 give a height of 2 * 18.75 + 16 = 53.5.
  const float w = content + 2 * margin;
  return {right_align ? x - w : x, y, w, step * static_cast<float>(lines.size()) + 2 * margin};
}

// Undoes the margins of text_panel_rect. The result is negative for a width under 16 scaled units,
// and fitted_text answers that with an empty string.
float text_panel_content_width(float scale, float width) { return width - 2 * PANEL_MARGIN * scale; }

void draw_text_panel(GlyphList& list, std::span<const HudLine> lines, bool right_align, float x, float y,
                     float fill_alpha) {
  const float s = list.scale;
  const ScreenRect box = text_panel_rect(s, lines, right_align, x, y);
  const float step = PANEL_LINE_STEP * s;
  const float margin = PANEL_MARGIN * s;
  // The opacity is multiplied in here because push_rect does not apply it, whereas push_backing
  // and draw_text do so themselves.
  push_rect(list, {PANEL_FILL.x, PANEL_FILL.y, PANEL_FILL.z, fill_alpha * list.opacity}, box.x, box.y, box.w, box.h);
  push_backing(list, box.x, box.y, box.w, box.h);
  // The lines come last to lie over the fill and the backing.
  for (size_t i = 0; i < lines.size(); ++i) {
    draw_text(list, lines[i].color, lines[i].text, box.x + margin, box.y + margin + step * static_cast<float>(i),
              PANEL_TEXT_SIZE);
  }
}

}  // namespace kc
