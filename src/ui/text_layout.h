#pragma once
// Text layout: the frame's list of HUD quads, the one routine that turns a
// line of text into glyph quads, the width rule every caller centres and
// aligns with, and the translucent multi-line text panel. No font file, no
// kerning, no wrapping: one call draws one line.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/records.h"

namespace kc {

inline constexpr size_t GLYPH_LIST_CAPACITY = 2048;

// This frame's HUD quads in window pixels, in drawing order (later over
// earlier). Every HUD size is an unscaled unit times `scale`; `opacity`
// multiplies the alpha of what is pushed while it is set.
struct GlyphList {
  std::vector<GlyphInstance> instances;
  float scale = 1;
  float opacity = 1;
};

// An empty list with room for a frame, at the given scale and opacity 1.
GlyphList new_glyph_list(float scale);

// Glyph codes of the "hud" pipeline besides the atlas cells.
inline constexpr float GLYPH_RECT = -1;
inline constexpr float GLYPH_RING = -2;

// A solid rectangle; the colour's alpha is taken as given.
void push_rect(GlyphList& list, Float4 color, float x, float y, float w, float h);

// The pen after a text: x advanced by one step per character, y unchanged.
struct Pen {
  float x = 0, y = 0;
};

// Draws text with its top-left corner at (x, y), size in unscaled HUD units;
// each drawn character is a black shadow one scale pixel right and down, then
// the glyph. Spaces only advance; characters the font lacks, control
// characters and ill-formed UTF-8 draw the question mark.
Pen draw_text(GlyphList& list, Float4 color, std::string_view text, float x, float y, float size);

// The width draw_text advances for the text at this scale and size.
float text_width(float scale, std::string_view text, float size);

// A rectangle in window pixels; (x, y) is its top-left corner.
struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  // Whether the two share some area; rectangles that only touch do not, nor
  // those that share less than the rounding of their sums (a thousandth of a
  // pixel).
  bool meets(const ScreenRect& o) const {
    constexpr float EPS = 1e-3f;
    return x + EPS < o.right() && o.x + EPS < right() && y + EPS < o.bottom() && o.y + EPS < bottom();
  }
  bool holds(const ScreenRect& o) const { return x <= o.x && y <= o.y && o.right() <= right() && o.bottom() <= bottom(); }
};

// What a text drawn at (x, y) covers: every glyph quad with its shadow.
ScreenRect text_ink_rect(float scale, std::string_view text, float x, float y, float size);

// The text as it fits into `width` pixels at this scale and size: whole, or
// as many of its first characters as fit followed by "...", or empty when
// not even the dots fit.
std::string fitted_text(float scale, std::string_view text, float size, float width);

// One line of a text panel.
struct HudLine {
  std::string text;
  Float4 color;
};

// The text size of a text panel's lines.
inline constexpr float TEXT_PANEL_SIZE = 15;

// The level, as displayed, at or below which a backing holds the scene under
// HUD text: dark enough behind the dimmest text over the brightest scene.
inline constexpr float BACKING_LEVEL = 0.2f;

// A backing over the rectangle at BACKING_LEVEL, its strength times the
// list's opacity: nothing changes where the scene is already darker, so it
// shows only where the scene behind is bright.
void push_backing(GlyphList& list, float x, float y, float w, float h, float strength = 1);

// The backing of one line that draw_text draws at (x, y) and size: its
// characters and their shadows with a margin around them. None for an empty
// text.
void push_text_backing(GlyphList& list, std::string_view text, float x, float y, float size, float strength = 1);

// The fill alpha of a text panel, before the list's opacity.
inline constexpr float TEXT_PANEL_ALPHA = 0.55f;

// The box draw_text_panel draws for these lines at this scale.
ScreenRect text_panel_rect(float scale, std::span<const HudLine> lines, bool right_align, float x, float y);

// The widest line a text panel can hold when the panel may be `width` wide.
float text_panel_content_width(float scale, float width);

// A box of lines at size 15 on a dark translucent fill with a backing under
// the whole box: (x, y) is its top-left corner, or with right_align its
// top-right corner. It does not test the pointer.
void draw_text_panel(GlyphList& list, std::span<const HudLine> lines, bool right_align, float x, float y,
                     float fill_alpha = TEXT_PANEL_ALPHA);

}  // namespace kc
