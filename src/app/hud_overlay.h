#pragma once
// The always-visible layer over the scene: the status panel at the top left,
// the information panel of the selection at the top right, the centred status
// lines (autopilot, toast, star generation, data download), the hint bar and
// the controls help panel.

#include <array>
#include <string>
#include <vector>

#include "sim/sim_clock.h"
#include "ui/hud_layout.h"
#include "ui/text_layout.h"

namespace kc {

struct App;

inline constexpr Float4 HUD_TITLE_COLOR{0.45f, 0.78f, 1.0f, 1.0f};
inline constexpr Float4 HUD_BRIGHT_COLOR{0.92f, 0.95f, 1.0f, 1.0f};
inline constexpr Float4 HUD_DIM_COLOR{0.62f, 0.68f, 0.78f, 1.0f};

inline constexpr const char* HINT_BAR_TEXT =
    "F1 help | Esc menu | Ctrl+F search | G go to | H home | J random star | F5 bookmark | F12 screenshot";

struct HelpLine {
  const char* text;
  Float4 color;
};

inline constexpr std::array<HelpLine, 17> HELP_LINES = {{
    {"CONTROLS", HUD_TITLE_COLOR},
    {"W A S D        fly forward / left / back / right", HUD_BRIGHT_COLOR},
    {"R F            fly up / down        Q E  roll", HUD_BRIGHT_COLOR},
    {"Shift / Ctrl   8x faster / 10x slower", HUD_BRIGHT_COLOR},
    {"Mouse wheel    cruise speed (zoom while following)", HUD_BRIGHT_COLOR},
    {"Left drag      look around       Right drag  orbit selection", HUD_BRIGHT_COLOR},
    {"Left click     select object     Double click  fly to it", HUD_BRIGHT_COLOR},
    {"G / Enter      fly to selection  C  center view on it", HUD_BRIGHT_COLOR},
    {"L              follow (lock onto) selection", HUD_BRIGHT_COLOR},
    {"N / B          next / previous body in this system", HUD_BRIGHT_COLOR},
    {"H / Home       return to Earth   J  fly to a random star", HUD_BRIGHT_COLOR},
    {"Ctrl+F / F3    search            F5  bookmark this place", HUD_BRIGHT_COLOR},
    {"Space          pause time        , .  slower / faster time", HUD_BRIGHT_COLOR},
    {"/              real-time rate    T  set time to now", HUD_BRIGHT_COLOR},
    {"[ ]            exposure -/+      - =  stars dimmer / brighter", HUD_BRIGHT_COLOR},
    {"O orbits  K labels  F2 HUD  F11 fullscreen  F12 screenshot", HUD_BRIGHT_COLOR},
    {"Backspace      deselect          Esc  menu / cancel", HUD_BRIGHT_COLOR},
}};

// The help panel's fill is nearly opaque: it lies over the planet in view.
inline constexpr float HELP_PANEL_ALPHA = 0.9f;

// "PAUSED", "real time" or the rate as "x1000", "x-10".
std::string clock_rate_text(const SimClock& clock);

// The frame rate as the status panel shows it: "60 fps", and below 10 with a
// tenth, "0.5 fps".
std::string frame_rate_text(double fps);

// A toast fades out over its last second.
float toast_alpha(double seconds_left);

// The lines of the status panel.
std::vector<HudLine> status_panel_lines(const App& app);

// What the overlay shows now: its panels' lines and its texts.
HudContent hud_content(const App& app);

// Draws the overlay as laid out, at the layout's scale. The caller sets the
// list's opacity to the hud_opacity setting around the call.
void draw_hud_overlay(const App& app, GlyphList& list, const HudLayout& layout);

// Lays the overlay out for a window of w x h pixels at UI scale s and draws it.
void draw_hud_overlay(const App& app, GlyphList& list, float w, float h, float s);

}  // namespace kc
