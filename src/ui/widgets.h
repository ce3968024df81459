#pragma once
// Immediate-mode widgets: each call draws its control from the value passed
// in, then reads this frame's pointer and writes the new value straight into
// the caller's variable, so a change shows from the next frame on. The only
// state between frames is which control the held button was pressed on,
// which the caller keeps; there is no focus and no keyboard.

#include <span>
#include <string>
#include <string_view>

#include "render/records.h"
#include "ui/format.h"
#include "ui/text_layout.h"
#include "ui/ui_input.h"

namespace kc {

// The widget context of one HUD build.
struct Ui {
  GlyphList& glyphs;
  UiInput input;
  float scale = 1;
  bool click_consumed = false;   // a widget used the pointer this frame
  bool pointer_over_ui = false;  // the pointer lies over a panel
  // The control the held button went down on, named by the address of the
  // value it edits; null when none. A press sets it afresh; the caller keeps
  // it from frame to frame while the button is held and clears it after.
  const void* pressed = nullptr;
};

// A context over the list, at the list's scale, with both flags clear.
// pressed is the control kept from the last frame: it stays while the button
// is held, and a new press (or a released button) forgets it, so that only a
// control under this press can take it.
inline Ui make_ui(GlyphList& glyphs, const UiInput& input, const void* pressed = nullptr) {
  return Ui{glyphs, input, glyphs.scale, false, false, input.held && !input.clicked ? pressed : nullptr};
}

// --- Palette ------------------------------------------------------------------------
inline constexpr Float4 UI_TEXT{0.88f, 0.92f, 1.0f, 1.0f};
inline constexpr Float4 UI_DIM_TEXT{0.55f, 0.62f, 0.74f, 1.0f};
inline constexpr Float4 UI_ACCENT{0.35f, 0.68f, 1.0f, 1.0f};
inline constexpr Float4 UI_ACTIVE_FILL{0.14f, 0.30f, 0.55f, 1.0f};
inline constexpr Float4 UI_ROW_HOVER{0.09f, 0.12f, 0.19f, 0.95f};
inline constexpr Float4 UI_IDLE_BUTTON{0.06f, 0.075f, 0.11f, 0.95f};
inline constexpr Float4 UI_SLIDER_TRACK{0.14f, 0.16f, 0.22f, 1.0f};
inline constexpr Float4 UI_SWITCH_OFF{0.12f, 0.13f, 0.17f, 1.0f};
inline constexpr Float4 UI_PANEL_BORDER{0.18f, 0.26f, 0.40f, 1.0f};

// The left and top edges of a rectangle are inside, the right and bottom outside.
bool pointer_inside(const Ui& ui, float x, float y, float w, float h);

// A filled rectangle with a border one scale pixel thick; marks the pointer
// as over the interface when it lies inside.
void draw_panel(Ui& ui, Float4 fill, float x, float y, float w, float h);

// A button with a centred label; true on the frame it is clicked. Two
// overlapping buttons both report the click.
bool ui_button(Ui& ui, std::string_view label, bool highlighted, float x, float y, float w, float h);

// A row "label   <  option  >": a click on the right 70 % of the value text
// steps forward, anywhere else on the row steps back, both wrapping. Without
// options the row is drawn and nothing changes. True when the index changed.
bool ui_choice(Ui& ui, std::string_view label, uint32_t& index, std::span<const std::string> options, float x,
               float y, float w, float h);

// A row with a track, a knob and the formatted value. A press on the track
// (8 s wider on each side) takes the slider: while the button stays held, the
// value follows the pointer along the track wherever the pointer goes, and no
// other slider does. The wheel over the row moves it 2 % of the track per step.
// The logarithmic mapping needs a positive minimum.
void ui_slider(Ui& ui, std::string_view label, double& value, bool logarithmic, ValueFormatter format, float x,
               float y, float w, float h, double minimum, double maximum);

// A row with an on/off switch that flips on a click.
void ui_toggle(Ui& ui, std::string_view label, bool& value, float x, float y, float w, float h);

}  // namespace kc
