/*
 * Feeds widgets made-up pointer input and checks what they leave behind: the value changed through
 * its reference, the flags in the Ui, and the quads added to the GlyphList. A Ui stands for one
 * frame, made from the list and that frame's input. A drag spans frames, so the pressed control of
 * one Ui has to be handed to the next make_ui. Many checks pick instances by index and so depend
 * on the exact order in which a widget draws; one more quad in a widget shifts them.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kc {
namespace {

// clicked stands for the frame in which the button goes down, held for the button being down; a
// press that starts a drag sets both.
UiInput pointer(float x, float y, bool clicked = false, bool held = false, float wheel = 0) {
  UiInput in;
  in.pointer_x = x;
  in.pointer_y = y;
  in.clicked = clicked;
  in.held = held;
  in.wheel = wheel;
  return in;
}

// Row used throughout: x 100..500, y 200..230.
constexpr float X = 100, Y = 200, W = 400, H = 30;

// The ranges are half-open, so of two rows that touch only one can contain the pointer: x = 100 is
// inside, 499.99 is inside, 500 is not.
TEST(Widgets, HoverIncludesLeftAndTopEdgesOnly) {
  GlyphList list = new_glyph_list(1);
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{X, Y, true}, {X + W, Y + 10, false}, {X + 10, Y + H, false}, {X - 0.01f, Y + 10, false},
               {X + W - 0.01f, Y + H - 0.01f, true}};
  for (const Case& c : cases) {
    Ui ui = make_ui(list, pointer(c.x, c.y));
    EXPECT_EQ(pointer_inside(ui, X, Y, W, H), c.inside) << c.x << ", " << c.y;
  }
}

TEST(Widgets, PanelMarksThePointerAndDrawsFillThenBorders) {
  GlyphList list = new_glyph_list(2);
  list.opacity = 0.5f;
  Ui ui = make_ui(list, pointer(X + 1, Y + 1));
  draw_panel(ui, {0.1f, 0.2f, 0.3f, 0.8f}, X, Y, W, H);
  EXPECT_TRUE(ui.pointer_over_ui);
  EXPECT_FALSE(ui.click_consumed);
  ASSERT_EQ(list.instances.size(), 5u);
  EXPECT_EQ(list.instances[0].rect, (Float4{X, Y, W, H}));
  EXPECT_FLOAT_EQ(list.instances[0].color.w, 0.4f);
  // Top, bottom, left, right. The thickness is one pixel times the scale, 2 here, while the
  // rectangle passed in is not scaled. The list's opacity multiplies the alphas of fill and
  // borders alike: 0.8 * 0.5 = 0.4 for the fill.
  const Float4 borders[] = {{X, Y, W, 2}, {X, Y + H - 2, W, 2}, {X, Y, 2, H}, {X + W - 2, Y, 2, H}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.instances[1 + i].rect, borders[i]);
    EXPECT_EQ(list.instances[1 + i].color, (Float4{0.18f, 0.26f, 0.40f, 0.5f}));
  }
  // The list still holds the first panel's quads; only the flag of the new Ui matters here.
  Ui away = make_ui(list, pointer(X - 1, Y));
  draw_panel(away, {0, 0, 0, 1}, X, Y, W, H);
  EXPECT_FALSE(away.pointer_over_ui);
}

// Only clicked triggers the button. A button held down over it gives the hover look and no action,
// so a press made elsewhere and moved here does nothing.
TEST(Widgets, ButtonActsOnceOnAClickInside) {
  struct Case {
    const char* name;
    UiInput input;
    bool highlighted;
    bool clicked;
    Float4 fill;
  } cases[] = {
      {"click inside", pointer(X + 5, Y + 5, true), false, true, UI_ROW_HOVER},
      {"hover without press", pointer(X + 5, Y + 5, false, true), false, false, UI_ROW_HOVER},
      {"click outside", pointer(X - 5, Y + 5, true), false, false, UI_IDLE_BUTTON},
      {"highlighted, pointer away", pointer(0, 0), true, false, UI_ACTIVE_FILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphList list = new_glyph_list(1);
    Ui ui = make_ui(list, c.input);
    EXPECT_EQ(ui_button(ui, "Go", c.highlighted, X, Y, W, H), c.clicked);
    EXPECT_EQ(ui.click_consumed, c.clicked);
    EXPECT_EQ(list.instances.at(0).color, c.fill);
    // The label's glyph (after its shadow) is bright when hovered or highlighted.
    const bool bright = c.highlighted || pointer_inside(ui, X, Y, W, H);
    // The fill is instance 0 and the G is instance 6, right after its shadow at 5.
    EXPECT_EQ(list.instances.at(6).color, bright ? UI_TEXT : UI_DIM_TEXT);
    // Centred: the label's advance is split evenly on both sides.
    EXPECT_NEAR(list.instances.at(6).rect.x, X + (W - text_width(1, "Go", 14)) / 2, 1e-3);
  }
}

// A click steps back when it lies left of the point 30 % into the value text, the label included,
// and forward otherwise. Both directions wrap over three options: back from 0 gives 2, forward
// from 2 gives 0. From the invalid index 7, forward gives (7 + 1) % 3 = 2.
TEST(Widgets, ChoiceCyclesAndStepsBackLeftOfTheValue) {
  const std::vector<std::string> options{"Low", "Medium", "High"};
  // Pointer positions as fractions of the value text "<  option  >" at the
  // row's right end; a negative fraction is a point on the label.
  struct Case {
    const char* name;
    uint32_t start;
    float at;
    bool clicked;
    uint32_t expected;
  } cases[] = {
      {"forward on the value", 0, 0.5f, true, 1},
      {"forward on the value's right 70 %", 1, 0.31f, true, 2},
      {"forward wraps", 2, 0.9f, true, 0},
      {"back on the value's left 30 %", 1, 0.29f, true, 0},
      {"back on the label wraps", 0, -1, true, 2},
      {"out of range steps forward", 7, 0.9f, true, 2},
      {"no press", 0, 0.5f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphList list = new_glyph_list(1);
    // The width of the value text, and with it the 30 % point, depends on the option shown, so the
    // text is rebuilt here as the widget draws it, with "?" for an index out of range.
    const std::string value = "<  " + (c.start < options.size() ? options[c.start] : "?") + "  >";
    const float vw = text_width(1, value, 13);
    // The value ends 10 pixels before the row's right edge. "<  Low  >" is 9 * 6.33 = 57 wide at
    // size 13, so it starts near 433.
    const float vx = X + W - vw - 10;
    Ui ui = make_ui(list, pointer(c.at < 0 ? X + 20 : vx + c.at * vw, Y + 10, c.clicked));
    uint32_t index = c.start;
    EXPECT_EQ(ui_choice(ui, "Quality", index, options, X, Y, W, H), c.clicked);
    EXPECT_EQ(index, c.expected);
    EXPECT_EQ(ui.click_consumed, c.clicked);
  }
}

TEST(Widgets, ChoiceShowsQuestionMarkAndWithoutOptionsChangesNothing) {
  GlyphList list = new_glyph_list(1);
  // This click lands on the value, one pixel inside its right end, where it would step forward if
  // there were an option to step to.
  Ui ui = make_ui(list, pointer(X + W - 11, Y + 10, true));
  uint32_t index = 0;
  EXPECT_FALSE(ui_choice(ui, "Empty", index, {}, X, Y, W, H));
  EXPECT_EQ(index, 0u);
  // Hover row, the label "Empty" and the value "<  ?  >" (five drawn characters).
  EXPECT_EQ(list.instances.size(), 1u + 2 * 5 + 2 * 3);
  EXPECT_EQ(list.instances.back().glyph.x, 30);  // ">"
  // Counting from the end: the ">" glyph, its shadow, the "?" glyph, then the "?" shadow. This is
  // the shadow, which carries the same cell as its glyph.
  EXPECT_EQ(list.instances[list.instances.size() - 4].glyph.x, 31);  // "?"
}

// The track of the row: 0.38 of its width, ending 90 px before its right edge.
constexpr float TW = 0.38f * W;
// With the row used here the track runs from 258 to 410, 152 pixels wide.
constexpr float TX = X + W - TW - 90;

TEST(Widgets, SliderDraggedToItsEndsHitsTheRangeEnds) {
  struct Case {
    const char* name;
    bool logarithmic;
    double minimum, maximum;
  } cases[] = {{"linear", false, 0.1, 0.7}, {"logarithmic", true, 0.02, 20}, {"logarithmic wide", true, 3e-3, 7e5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const struct {
      float px;
      double expected;
    } drags[] = {{TX - 5, c.minimum}, {TX, c.minimum}, {TX + TW, c.maximum}, {TX + TW + 7.9f, c.maximum}};
    for (const auto& d : drags) {
      GlyphList list = new_glyph_list(1);
      Ui ui = make_ui(list, pointer(d.px, Y + 15, true, true));
      // Starting at the geometric mean, strictly between the ends, means each drag has to change
      // the value to pass.
      double value = std::sqrt(c.minimum * c.maximum);
      ui_slider(ui, "Value", value, c.logarithmic, fmt_2dp, X, Y, W, H, c.minimum, c.maximum);
      // The comparison is exact: a logarithmic range must give its end itself, not the result of a
      // logarithm and a power, which may differ in the last bit. Presses slightly off the track
      // clamp to the nearest end.
      EXPECT_EQ(value, d.expected) << "dragged to " << d.px;
      EXPECT_TRUE(ui.click_consumed);
    }
  }
}

// Two frames of a slider at 0.25: the press, then the pointer moved with the
// button still held; the control the press took is carried over as the HUD
// build carries it.
TEST(Widgets, ASliderFollowsThePressThatTookIt) {
  // The press must land on the track or in the grab zone beside it, which takes 7 pixels to the
  // left but not 9. From then on only the pointer's x counts, even far below the row. On release
  // the value stays where the last held frame put it, 0.5 here, and does not jump to the pointer.
  struct Case {
    const char* name;
    UiInput press, moved;
    double expected;
    bool consumed;  // in the second frame
  } cases[] = {
      {"pressed on the track", pointer(TX + TW / 2, Y + 15, true, true), pointer(TX + TW * 0.75f, Y + 15, false, true),
       0.75, true},
      {"pressed in the grab zone left of the track", pointer(TX - 7, Y + 15, true, true),
       pointer(TX + TW, Y + 15, false, true), 1, true},
      {"the pointer left the row while held", pointer(TX + TW / 2, Y + 15, true, true),
       pointer(TX + TW * 0.75f, Y + H + 200, false, true), 0.75, true},
      {"pressed outside the grab zone", pointer(TX - 9, Y + 15, true, true), pointer(TX + TW / 2, Y + 15, false, true),
       0.25, false},
      {"pressed elsewhere, then held over the track", pointer(TX + TW / 2, Y - 100, true, true),
       pointer(TX + TW / 2, Y + 15, false, true), 0.25, false},
      {"released", pointer(TX + TW / 2, Y + 15, true, true), pointer(TX + TW * 0.75f, Y + 15), 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphList list = new_glyph_list(1);
    // The slider is recognised in the next frame by the address of its value, so the variable must
    // stay in place between the two calls.
    double value = 0.25;
    Ui first = make_ui(list, c.press);
    ui_slider(first, "Value", value, false, fmt_2dp, X, Y, W, H, 0, 1);
    Ui second = make_ui(list, c.moved, first.pressed);
    ui_slider(second, "Value", value, false, fmt_2dp, X, Y, W, H, 0, 1);
    EXPECT_NEAR(value, c.expected, 1e-9);
    EXPECT_EQ(second.click_consumed, c.consumed);
  }
}

// A drag that moves the rows under the held pointer (as the HUD scale does)
// changes the slider it began on and no other.
TEST(Widgets, OnlyThePressedSliderFollowsThePointer) {
  GlyphList list = new_glyph_list(1);
  double scale = 0.25, opacity = 0.25;
  const void* pressed = nullptr;
  // The press sets the scale to 0.5. In the next two frames the opacity row lies under the
  // pointer, yet the scale goes on to 0.75 and 1, and the opacity keeps 0.25.
  const struct {
    UiInput input;
    float scale_row_y, opacity_row_y;
  } frames[] = {
      {pointer(TX + TW / 2, Y + 15, true, true), Y, Y + 34},
      {pointer(TX + TW * 0.75f, Y + 15, false, true), Y - 34, Y},  // the rows moved up one
      {pointer(TX + TW, Y + 15, false, true), Y - 34, Y},
  };
  for (const auto& f : frames) {
    Ui ui = make_ui(list, f.input, pressed);
    ui_slider(ui, "HUD scale", scale, false, fmt_2dp, X, f.scale_row_y, W, H, 0, 1);
    ui_slider(ui, "HUD opacity", opacity, false, fmt_2dp, X, f.opacity_row_y, W, H, 0, 1);
    pressed = ui.pressed;
  }
  EXPECT_EQ(scale, 1);
  EXPECT_EQ(opacity, 0.25);
  EXPECT_EQ(pressed, &scale);
}

// One wheel step moves the knob by 2 % of the track, not the value by 2 %. On the logarithmic
// range 0.01 to 100, four decades, that is 0.08 decades, a factor of about 1.2. The pointer is
// over the label, so the wheel works outside the track as well.
TEST(Widgets, SliderWheelMovesTwoPercentOfTheTrack) {
  struct Case {
    const char* name;
    bool logarithmic;
    double start, minimum, maximum, wheel, expected;
  } cases[] = {
      {"linear up", false, 0, 0, 1, 1, 0.02},
      {"linear at the maximum", false, 1, 0, 1, 1, 1},
      {"linear down past the minimum", false, 0.01, 0, 1, -1, 0},
      {"logarithmic is a constant ratio", true, 1, 0.01, 100, 1, std::pow(10.0, 0.08)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphList list = new_glyph_list(1);
    Ui ui = make_ui(list, pointer(X + 20, Y + 15, false, false, c.wheel));
    double value = c.start;
    ui_slider(ui, "Value", value, c.logarithmic, fmt_2dp, X, Y, W, H, c.minimum, c.maximum);
    EXPECT_NEAR(value, c.expected, 1e-12);
    // The wheel counts as used even at the end of the range, where the value cannot move.
    EXPECT_TRUE(ui.click_consumed);
  }
}

TEST(Widgets, LogarithmicSliderPutsTheGeometricMeanMidTrack) {
  GlyphList list = new_glyph_list(1);
  // The pointer is kept off the row so that no hover quad comes first and shifts the indexes
  // below.
  Ui ui = make_ui(list, pointer(0, 0));
  double value = std::sqrt(0.02 * 20);
  ui_slider(ui, "Exposure", value, true, fmt_2dp, X, Y, W, H, 0.02, 20);
  // Label glyphs first, then track, fill and knob.
  const size_t label = 2 * std::string("Exposure").size();
  const GlyphInstance& fill = list.instances.at(label + 1);
  const GlyphInstance& knob = list.instances.at(label + 2);
  EXPECT_NEAR(fill.rect.z, TW / 2, 1e-3);
  // The knob is centred on the value's position, 3.5 being half its width: 258 + 76 = 334.
  EXPECT_NEAR(knob.rect.x + 3.5f, TX + TW / 2, 1e-3);
  EXPECT_EQ(knob.color, UI_TEXT);
}

TEST(Widgets, ToggleFlipsOnAClick) {
  struct Case {
    bool start;
    UiInput input;
    bool expected;
  } cases[] = {{false, pointer(X + 5, Y + 5, true), true},
               {true, pointer(X + 5, Y + 5, true), false},
               {true, pointer(X + 5, Y + 5, false, true), true},
               {false, pointer(X + 5, Y - 1, true), false}};
  for (const Case& c : cases) {
    GlyphList list = new_glyph_list(1);
    Ui ui = make_ui(list, c.input);
    bool value = c.start;
    ui_toggle(ui, "", value, X, Y, W, H);
    EXPECT_EQ(value, c.expected);
    // The click is consumed exactly when the value flips; a held button or a click above the row
    // leaves both alone.
    EXPECT_EQ(ui.click_consumed, c.start != c.expected);
    // The switch and its knob, drawn from the value passed in.
    const GlyphInstance& knob = list.instances.back();
    const float sx = X + W - 54, sy = Y + 5;
    // The knob shows the value from before the click, so a flip becomes visible one frame later.
    // Off puts it at 446 + 2 = 448, on at 446 + 24 = 470.
    EXPECT_EQ(knob.rect, (Float4{sx + (c.start ? 24.0f : 2.0f), sy + 2, 16, 16}));
    EXPECT_EQ(knob.color, c.start ? UI_ACCENT : UI_DIM_TEXT);
  }
}

}  // namespace
}  // namespace kc
