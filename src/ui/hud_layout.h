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

// The search box while it is open: its number of results, the chosen one,
// and the first of them it showed in the last frame.
struct SearchBoxContent {
  size_t results = 0;
  size_t chosen = 0;
  size_t first_shown = 0;
};

// The search box's rows, each 30 s high: the query line, then the results
// shown, with 6 s of margin above and below them.
inline constexpr float SEARCH_ROW_HEIGHT = 30;
inline constexpr float SEARCH_BOX_MARGIN = 6;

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
  std::optional<SearchBoxContent> search;  // laid out with the HUD, shown or not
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

// The search box as laid out: its box and the run of results shown in it,
// the chosen one among them.
struct PlacedSearchBox {
  ScreenRect rect;
  size_t first = 0;  // the first result shown
  size_t rows = 0;   // how many are shown
  // The top of the k-th result shown.
  float row_y(size_t k, float s) const {
    return rect.y + SEARCH_BOX_MARGIN * s + static_cast<float>(k + 1) * SEARCH_ROW_HEIGHT * s;
  }
};

struct HudLayout {
  float scale = 1;  // what the overlay is laid out and drawn at
  std::optional<PlacedPanel> status, info, help;
  std::optional<PlacedLine> autopilot, toast, generating, download, hints;
  ScreenRect menu_button;
  std::optional<ScreenRect> update_button;
  std::optional<PlacedSearchBox> search;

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
// below it. The search box, 560 s wide and centred, stands 70 s from the
// top or below the top panels and the download line where it would meet
// them, and ends above the lines and buttons at the bottom: it shows as many
// results as fit there (at least one), the chosen one among them, and hides
// what it still lies over. The help panel hides every part it would lie
// over, and is itself left out where it would meet the search box.
HudLayout layout_hud(const HudContent& content, float W, float H, float s);

}  // namespace kc
