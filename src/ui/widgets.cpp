/*
 * Each widget tests the pointer against its rectangle, hands its rectangles and text to the
 * context's glyph list from back to front, and then applies the click, drag or wheel step.
 * Rectangles are in the same physical pixels as the pointer, while fixed margins and text sizes
 * are multiplied by the context's scale. The three row widgets share the helpers for hover, label
 * and value, and the slider turns values into track positions and back through one pair of
 * mappings. The context's flags are only raised here, so one context gathers the result of a whole
 * build.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace kc {
namespace {

constexpr float LABEL_SIZE = 14;
constexpr float VALUE_SIZE = 13;

// Multiplies the colour's own alpha, where with_alpha replaces it: UI_ROW_HOVER (0.95) at opacity
// 0.5 becomes 0.475 here and would become 0.5 there.
Float4 faded(Float4 c, float opacity) { return {c.x, c.y, c.z, c.w * opacity}; }
Float4 with_alpha(Float4 c, float alpha) { return {c.x, c.y, c.z, alpha}; }

void draw_row_hover(Ui& ui, float x, float y, float w, float h) {
  push_rect(ui.glyphs, faded(UI_ROW_HOVER, ui.glyphs.opacity), x, y, w, h);
}

void draw_row_label(Ui& ui, std::string_view label, float x, float y, float h) {
  const float s = ui.scale;
  // The size is passed unscaled, but the centring needs the scaled height: at scale 1 a row 32
  // high puts the text (32 - 14) / 2 - 1 = 8 below its top.
  draw_text(ui.glyphs, UI_TEXT, label, x + 10 * s, y + (h - LABEL_SIZE * s) / 2 - s, LABEL_SIZE);
}

// The value text right-aligned 10 s from the row's end; returns its x and width.
std::pair<float, float> draw_row_value(Ui& ui, std::string_view text, Float4 color, float x, float y, float w,
                                       float h) {
  const float s = ui.scale;
  const float vw = text_width(s, text, VALUE_SIZE);
  const float vx = x + w - vw - 10 * s;
  draw_text(ui.glyphs, color, text, vx, y + (h - VALUE_SIZE * s) / 2 - s, VALUE_SIZE);
  return {vx, vw};
}

// Where a value sits along the track, unclamped.
double slider_position(double v, bool logarithmic, double minimum, double maximum) {
  // Equal ratios take equal lengths of track: from 1 to 100, the value 10 sits at 0.5, against
  // about 0.09 in the linear mapping. The two range ends must differ, as their distance is the
  // divisor.
  if (logarithmic) return (std::log(v) - std::log(minimum)) / (std::log(maximum) - std::log(minimum));
  return (v - minimum) / (maximum - minimum);
}

// The value at a clamped track position; the ends give the range ends
// exactly, which the mappings alone would miss by rounding.
double slider_value(double t, bool logarithmic, double minimum, double maximum) {
  if (t <= 0) return minimum;
  if (t >= 1) return maximum;
  if (logarithmic) return std::exp(std::log(minimum) + (std::log(maximum) - std::log(minimum)) * t);
  return minimum + (maximum - minimum) * t;
}

}  // namespace

// With the far edges outside, two rows that share an edge are never both under the pointer.
bool pointer_inside(const Ui& ui, float x, float y, float w, float h) {
  const float px = ui.input.pointer_x, py = ui.input.pointer_y;
  return x <= px && px < x + w && y <= py && py < y + h;
}

void draw_panel(Ui& ui, Float4 fill, float x, float y, float w, float h) {
  if (pointer_inside(ui, x, y, w, h)) ui.pointer_over_ui = true;
  const float s = ui.scale;
  const float o = ui.glyphs.opacity;
  push_rect(ui.glyphs, faded(fill, o), x, y, w, h);
  const Float4 border = with_alpha(UI_PANEL_BORDER, o);
  push_rect(ui.glyphs, border, x, y, w, s);
  push_rect(ui.glyphs, border, x, y + h - s, w, s);
  push_rect(ui.glyphs, border, x, y, s, h);
  push_rect(ui.glyphs, border, x + w - s, y, s, h);
}

bool ui_button(Ui& ui, std::string_view label, bool highlighted, float x, float y, float w, float h) {
  const float s = ui.scale;
  const bool hovered = pointer_inside(ui, x, y, w, h);
  // Highlighting wins over hovering for the fill. Drawing through draw_panel also marks the
  // pointer as over the interface, which the plain rows do not do.
  draw_panel(ui, highlighted ? UI_ACTIVE_FILL : hovered ? UI_ROW_HOVER : UI_IDLE_BUTTON, x, y, w, h);
  const float lw = text_width(s, label, LABEL_SIZE);
  draw_text(ui.glyphs, highlighted || hovered ? UI_TEXT : UI_DIM_TEXT, label, x + (w - lw) / 2,
            y + (h - LABEL_SIZE * s) / 2 - s, LABEL_SIZE);
  if (!hovered || !ui.input.clicked) return false;
  ui.click_consumed = true;
  return true;
}

bool ui_choice(Ui& ui, std::string_view label, uint32_t& index, std::span<const std::string> options, float x,
               float y, float w, float h) {
  const bool hovered = pointer_inside(ui, x, y, w, h);
  if (hovered) draw_row_hover(ui, x, y, w, h);
  draw_row_label(ui, label, x, y, h);
  const size_t n = options.size();
  // An index past the options shows a question mark instead of reading beyond the span.
  const std::string value = fmt::format("<  {}  >", index < n ? std::string_view(options[index]) : "?");
  const auto [vx, vw] = draw_row_value(ui, value, hovered ? UI_ACCENT : UI_DIM_TEXT, x, y, w, h);
  if (!hovered || !ui.input.clicked) return false;
  // The click landed on the control even when there is nothing to choose.
  ui.click_consumed = true;
  if (n == 0) return false;
  const uint64_t i = index, count = n;
  // With the value at 300 and 100 wide, a pointer left of 330 steps back. Adding count first keeps
  // the unsigned subtraction from wrapping: of 3 options, 0 goes back to (0 + 3 - 1) % 3 = 2. The
  // remainder also brings an index that was out of range back into it.
  index = static_cast<uint32_t>(ui.input.pointer_x < vx + 0.3f * vw ? (i + count - 1) % count : (i + 1) % count);
  return true;
}

void ui_slider(Ui& ui, std::string_view label, double& value, bool logarithmic, ValueFormatter format, float x,
               float y, float w, float h, double minimum, double maximum) {
  const float s = ui.scale;
  const float o = ui.glyphs.opacity;
  const bool hovered = pointer_inside(ui, x, y, w, h);
  if (hovered) draw_row_hover(ui, x, y, w, h);
  draw_row_label(ui, label, x, y, h);

  // The clamp keeps the knob on the track for a value outside the range; drawing leaves the value
  // itself alone.
  const double t = std::clamp(slider_position(value, logarithmic, minimum, maximum), 0.0, 1.0);
  const float ft = static_cast<float>(t);
  const float tw = 0.38f * w;
  // The 90 s to the right of the track hold the value text: in a row 500 wide at scale 1 the track
  // runs from 220 to 410.
  const float tx = x + w - tw - 90 * s;
  const float ty = y + h / 2 - 2 * s;
  push_rect(ui.glyphs, with_alpha(UI_SLIDER_TRACK, o), tx, ty, tw, 4 * s);
  push_rect(ui.glyphs, with_alpha(UI_ACTIVE_FILL, o), tx, ty, ft * tw, 4 * s);
  push_rect(ui.glyphs, with_alpha(hovered ? UI_ACCENT : UI_TEXT, o), tx + ft * tw - 3.5f * s, y + h / 2 - 3.5f * s,
            7 * s, 7 * s);
  draw_row_value(ui, format(value), UI_DIM_TEXT, x, y, w, h);

  const UiInput& in = ui.input;
  if (in.clicked && tx - 8 * s <= in.pointer_x && in.pointer_x < tx + tw + 8 * s && y <= in.pointer_y &&
      in.pointer_y < y + h) {
    ui.pressed = &value;
  }
  // Only the slider that was pressed follows: a drag that rescales the
  // layout must not carry the pointer onto another row.
  if (in.held && ui.pressed == &value) {
    // A press that is still held reaches this in the same frame, so the value jumps to the pointer
    // at once. The slider is recognised by the address of value, so the caller must pass the same
    // variable throughout a drag.
    const double dragged = std::clamp(static_cast<double>((in.pointer_x - tx) / tw), 0.0, 1.0);
    const double v = slider_value(dragged, logarithmic, minimum, maximum);
    if (std::abs(v - value) > 1e-12) value = v;
    ui.click_consumed = true;
  }
  if (hovered && in.wheel != 0) {
    // The position is worked out again from value, since a drag may have changed it above. On a
    // logarithmic range from 1 to 100, one step multiplies the value by about 1.1.
    const double moved = std::clamp(slider_position(value, logarithmic, minimum, maximum) + 0.02 * in.wheel, 0.0, 1.0);
    value = slider_value(moved, logarithmic, minimum, maximum);
    ui.click_consumed = true;
  }
}

void ui_toggle(Ui& ui, std::string_view label, bool& value, float x, float y, float w, float h) {
  const float s = ui.scale;
  const float o = ui.glyphs.opacity;
  const bool hovered = pointer_inside(ui, x, y, w, h);
  if (hovered) draw_row_hover(ui, x, y, w, h);
  draw_row_label(ui, label, x, y, h);
  const float sx = x + w - 54 * s;
  const float sy = y + (h - 20 * s) / 2;
  push_rect(ui.glyphs, with_alpha(value ? UI_ACTIVE_FILL : UI_SWITCH_OFF, o), sx, sy, 42 * s, 20 * s);
  // The 16 s knob keeps a margin of 2 s in the 42 s switch at both ends: off it starts at 2, on it
  // ends at 24 + 16 = 40.
  push_rect(ui.glyphs, with_alpha(value ? UI_ACCENT : UI_DIM_TEXT, o), sx + (value ? 24 : 2) * s, sy + 2 * s, 16 * s,
            16 * s);
  // The whole row takes the click, not just the switch.
  if (hovered && ui.input.clicked) {
    value = !value;
    ui.click_consumed = true;
  }
}

}  // namespace kc
