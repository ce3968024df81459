#pragma once
// Where the parts of the HUD overlay stand in a window: the status panel at
// the top left, the information panel at the top right, the centred lines
// (autopilot, status message, star generation, data download), the hint bar
// and the two HUD buttons along the bottom, and the controls help in the
// middle. One layout per frame, computed from the window size, the UI scale
// and the texts: the overlay draws it, the HUD buttons stand where it says,
// and the world labels keep clear of it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text_layout.h"

namespace kc {

// The window the HUD is laid out for at UI scale 1. In a window smaller than
// that times the UI scale the HUD takes a smaller scale of its own (as the
// menu does), so that its panels keep apart, the tallest information panel
// still ends above the centred lines and the help panel above the toast.
inline constexpr float HUD_FIT_WIDTH = 800;
inline constexpr float HUD_FIT_HEIGHT = 464;

// The scale the HUD is laid out at in a W x H window at UI scale s.
float hud_layout_scale(float s, float W, float H);

inline constexpr float HUD_LINE_SIZE = 16;   // autopilot, status message, star generation
inline constexpr float HUD_SMALL_SIZE = 13;  // data download, hint bar

// The left edges of the two HUD buttons at the bottom right of a window w
// wide at scale s: "Menu  (Esc)", and "Update available" 12 s left of it.
inline float menu_button_x(float w, float s) { return w - 108 * s; }
inline float update_button_x(float w, float s) { return w - 2.6f * 96 * s - 24 * s; }

// What the overlay shows this frame; an empty text or list shows nothing.
struct HudContent {
  std::vector<HudLine> status;
  std::vector<HudLine> info;  // the information panel, its key line included
  std::vector<HudLine> help;  // the controls help, while it is open
  std::string autopilot;
  std::string toast;
  std::string generating;
  std::string download;
  std::string hints;  // the hint bar: hints separated by " | "
  bool release_known = false;  // "Update available" stands beside the menu button
};

// A text panel as drawn: its box, and its lines shortened to fit it.
struct PlacedPanel {
  ScreenRect rect;
  std::vector<HudLine> lines;
};

// A line of text as drawn: its text, shortened to fit the window, where the
// text starts, and the box the text and the backing behind it take.
struct PlacedLine {
  std::string text;
  float x = 0, y = 0, size = 0;
  ScreenRect rect;
};

struct HudLayout {
  float scale = 1;  // what the overlay is laid out and drawn at
  std::optional<PlacedPanel> status, info, help;
  std::optional<PlacedLine> autopilot, toast, generating, download, hints;
  ScreenRect menu_button;
  std::optional<ScreenRect> update_button;

  // Every part that is drawn, the buttons included. No two of them meet, and
  // each lies inside the window.
  std::vector<ScreenRect> rects() const;
};

// The hints from the first on, as many whole ones as fit into `room` pixels.
std::string fitted_hints(float scale, std::string_view hints, float room);

// The overlay of a W x H window at UI scale s. The panels keep their corners
// and the lines their heights; where the status and information panels
// cannot both stand whole, the status panel keeps its lines and the
// information panel room for 30 characters, and lines too long for their
// panel end in "...". A centred line that would meet a panel moves
// below it. The help panel hides every part it would lie over.
HudLayout layout_hud(const HudContent& content, float W, float H, float s);

}  // namespace kc
