#include "ui/hud_layout.h"

#include <algorithm>
#include <cmath>

namespace kc {
namespace {

constexpr float EDGE = 12;        // the panels' and lines' distance from the window's edges
constexpr float GAP = 12;         // between the status and the information panel
constexpr float LINE_GAP = 4;     // between a moved line's box and the panel above it
constexpr float PAD_X = 6;        // a line's box around its text, its shadow and the
constexpr float PAD_Y = 4;        // margin of the backing it stands on
constexpr size_t INFO_KEEPS = 30;  // characters the information panel keeps room for
constexpr std::string_view HINT_SEPARATOR = " | ";

std::vector<HudLine> fitted_lines(float s, const std::vector<HudLine>& lines, float panel_width) {
  const float room = text_panel_content_width(s, panel_width);
  std::vector<HudLine> out;
  out.reserve(lines.size());
  for (const HudLine& line : lines) out.push_back({fitted_text(s, line.text, TEXT_PANEL_SIZE, room), line.color});
  return out;
}

float panel_width(float s, const std::vector<HudLine>& lines) { return text_panel_rect(s, lines, false, 0, 0).w; }

PlacedLine line_at(float s, std::string text, float x, float y, float size) {
  const float w = text_width(s, text, size);
  return {std::move(text), x, y, size, {x - PAD_X * s, y - PAD_Y * s, w + 2 * PAD_X * s, size * s + 2 * PAD_Y * s}};
}

// A line centred on the window at height y, shortened to the window's width.
std::optional<PlacedLine> centred_line(float s, std::string_view text, float W, float y, float size) {
  if (text.empty()) return std::nullopt;
  std::string fitted = fitted_text(s, text, size, W - 2 * EDGE * s);
  if (fitted.empty()) return std::nullopt;
  const float x = W / 2 - text_width(s, fitted, size) / 2;
  return line_at(s, std::move(fitted), x, y, size);
}

// Moves a box down below every panel it meets, and below any it then meets;
// returns how far it moved.
float move_below(ScreenRect& rect, std::initializer_list<const ScreenRect*> panels, float s) {
  const float from = rect.y;
  for (bool moved = true; moved;) {
    moved = false;
    for (const ScreenRect* p : panels) {
      if (!p || !rect.meets(*p)) continue;
      rect.y = p->bottom() + LINE_GAP * s;
      moved = true;
    }
  }
  return rect.y - from;
}

void keep_below(std::optional<PlacedLine>& line, std::initializer_list<const ScreenRect*> panels, float s) {
  if (line) line->y += move_below(line->rect, panels, s);
}

bool side_by_side(const ScreenRect& a, const ScreenRect& b) { return a.x < b.right() && b.x < a.right(); }

template <class Part>
const ScreenRect* rect_of(const std::optional<Part>& part) {
  return part ? &part->rect : nullptr;
}

template <class Part>
void hide_under(std::optional<Part>& part, const ScreenRect& cover) {
  if (part && part->rect.meets(cover)) part.reset();
}

// The search box among the parts already placed, which it keeps clear of
// where it can, and hides where it cannot.
PlacedSearchBox place_search_box(HudLayout& out, const SearchBoxContent& c, float W, float H, float s) {
  const float row = SEARCH_ROW_HEIGHT * s, margins = 2 * SEARCH_BOX_MARGIN * s;
  const float bw = std::min(560 * s, W - 40 * s);
  PlacedSearchBox box;
  box.rect = {(W - bw) / 2, 70 * s, bw, row + margins};
  move_below(box.rect, {rect_of(out.status), rect_of(out.info), rect_of(out.download)}, s);

  float bottom = H - EDGE * s;
  const ScreenRect* update = out.update_button ? &*out.update_button : nullptr;
  for (const ScreenRect* p : {rect_of(out.autopilot), rect_of(out.toast), rect_of(out.hints),
                              static_cast<const ScreenRect*>(&out.menu_button), update}) {
    if (p && side_by_side(*p, box.rect) && p->y > box.rect.y) bottom = std::min(bottom, p->y - LINE_GAP * s);
  }
  const float room = bottom - box.rect.y - row - margins;
  const size_t fit = room > 0 ? static_cast<size_t>(std::floor(room / row + 1e-4f)) : 0;
  box.rows = std::min(c.results, std::max<size_t>(fit, 1));
  // The chosen result in view, the run moving no more than it must.
  box.first = std::min(c.first_shown, c.chosen);
  if (box.rows > 0 && c.chosen >= box.first + box.rows) box.first = c.chosen + 1 - box.rows;
  box.first = std::min(box.first, c.results - box.rows);
  box.rect.h = static_cast<float>(box.rows + 1) * row + margins;

  for (auto* line : {&out.autopilot, &out.toast, &out.generating, &out.download}) hide_under(*line, box.rect);
  return box;
}

}  // namespace

float hud_layout_scale(float s, float W, float H) {
  return std::max(std::min({s, W / HUD_FIT_WIDTH, H / HUD_FIT_HEIGHT}), 0.05f);
}

std::string fitted_hints(float scale, std::string_view hints, float room) {
  size_t end = 0;
  while (end < hints.size()) {
    const size_t from = end == 0 ? 0 : end + HINT_SEPARATOR.size();
    const size_t next = std::min(hints.find(HINT_SEPARATOR, from), hints.size());
    if (text_width(scale, hints.substr(0, next), HUD_SMALL_SIZE) > room) break;
    end = next;
  }
  return std::string(hints.substr(0, end));
}

std::vector<ScreenRect> HudLayout::rects() const {
  std::vector<ScreenRect> out;
  for (const auto* p : {&status, &info, &help}) {
    if (*p) out.push_back((*p)->rect);
  }
  for (const auto* l : {&autopilot, &toast, &generating, &download, &hints}) {
    if (*l) out.push_back((*l)->rect);
  }
  out.push_back(menu_button);
  if (update_button) out.push_back(*update_button);
  if (search) out.push_back(search->rect);
  return out;
}

HudLayout layout_hud(const HudContent& c, float W, float H, float ui_scale) {
  HudLayout out;
  const float s = hud_layout_scale(ui_scale, W, H);
  out.scale = s;

  out.menu_button = {menu_button_x(W, s), H - 40 * s, 96 * s, 28 * s};
  if (c.release_known) out.update_button = ScreenRect{update_button_x(W, s), H - 40 * s, 1.6f * 96 * s, 28 * s};

  // The hint bar ends 12 s left of the buttons beside it.
  if (!c.hints.empty()) {
    const float buttons_x = out.update_button ? out.update_button->x : out.menu_button.x;
    std::string hints = fitted_hints(s, c.hints, buttons_x - 2 * EDGE * s);
    if (!hints.empty()) out.hints = line_at(s, std::move(hints), EDGE * s, H - 28 * s, HUD_SMALL_SIZE);
  }

  // The top corners: the status panel keeps its lines whole where it can,
  // the information panel room for INFO_KEEPS characters of its own.
  const float room = W - 2 * EDGE * s - (c.info.empty() ? 0 : GAP * s);
  float status_w = c.status.empty() ? 0 : panel_width(s, c.status);
  float info_w = c.info.empty() ? 0 : panel_width(s, c.info);
  if (status_w + info_w > room) {
    const float info_keeps = std::min(info_w, panel_width(s, {HudLine{std::string(INFO_KEEPS, 'x'), {}}}));
    status_w = std::min(status_w, room - info_keeps);
    info_w = std::min(info_w, room - status_w);
  }
  if (!c.status.empty()) {
    std::vector<HudLine> lines = fitted_lines(s, c.status, status_w);
    const ScreenRect rect = text_panel_rect(s, lines, false, EDGE * s, EDGE * s);
    out.status = PlacedPanel{rect, std::move(lines)};
  }
  if (!c.info.empty()) {
    std::vector<HudLine> lines = fitted_lines(s, c.info, info_w);
    const ScreenRect rect = text_panel_rect(s, lines, true, W - EDGE * s, EDGE * s);
    out.info = PlacedPanel{rect, std::move(lines)};
  }

  out.autopilot = centred_line(s, c.autopilot, W, H - 90 * s, HUD_LINE_SIZE);
  out.toast = centred_line(s, c.toast, W, H - 60 * s, HUD_LINE_SIZE);
  out.download = centred_line(s, c.download, W, 44 * s, HUD_SMALL_SIZE);
  keep_below(out.download, {rect_of(out.status), rect_of(out.info)}, s);
  out.generating = centred_line(s, c.generating, W, H / 2 + 40 * s, HUD_LINE_SIZE);
  keep_below(out.generating, {rect_of(out.status), rect_of(out.info), rect_of(out.download)}, s);

  if (c.search) out.search = place_search_box(out, *c.search, W, H, s);

  if (!c.help.empty()) {
    std::vector<HudLine> lines = fitted_lines(s, c.help, W - 2 * EDGE * s);
    ScreenRect rect = text_panel_rect(s, lines, false, 0, 0);
    rect.x = W / 2 - rect.w / 2;
    rect.y = H / 2 - rect.h / 2;
    if (out.search && rect.meets(out.search->rect)) return out;
    hide_under(out.status, rect);
    hide_under(out.info, rect);
    for (auto* line : {&out.autopilot, &out.toast, &out.generating, &out.download, &out.hints}) hide_under(*line, rect);
    out.help = PlacedPanel{rect, std::move(lines)};
  }
  return out;
}

}  // namespace kc
