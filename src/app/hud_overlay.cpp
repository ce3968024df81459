/*
 * Turns the app's state into the overlay's strings and paints them where the layout put them.
 * hud_content collects the text, layout_hud gives it places, and draw_hud_overlay draws whatever
 * was placed. The text comes from the layout, but the toast's remaining time is read from the app
 * while drawing, so both should come from the same frame. An item with nothing to say is left
 * unset or empty in the content.
 */
#include "app/hud_overlay.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/info_panel.h"
#include "app/location_text.h"
#include "app/target_position.h"
#include "data/data_download.h"
#include "data/download_file.h"
#include "sim/units.h"
#include "ui/format.h"

namespace kc {
namespace {

constexpr Float4 INFO_HINT_COLOR{0.5f, 0.6f, 0.7f, 1.0f};
constexpr Float4 AUTOPILOT_COLOR{1.0f, 0.78f, 0.35f, 1.0f};
constexpr Float4 HINT_BAR_COLOR{0.55f, 0.62f, 0.72f, 0.9f};

// A line stands on a backing of its own, the line's box in the layout, that
// fades with it, so that it reads over a bright scene (the Sun's glare, a
// planet's clouds).
void draw_line(GlyphList& list, Float4 color, const std::optional<PlacedLine>& line, float strength) {
  // An item the layout did not place draws nothing, so callers can pass each optional line
  // unchecked.
  if (!line) return;
  push_backing(list, line->rect.x, line->rect.y, line->rect.w, line->rect.h, strength);
  draw_text(list, color, line->text, line->x, line->y, line->size);
}

}  // namespace

std::string clock_rate_text(const SimClock& clock) {
  if (clock.paused) return "PAUSED";
  // The tolerance lets a rate that rounding left a hair off 1 still read as real time. A rate of
  // -1 is 2 away from 1 and prints as "x-1".
  if (std::abs(clock.rate - 1) < 1e-9) return "real time";
  return fmt::format("x{}", clock.rate);
}

// Below 10 fps whole numbers would say "0 fps" for a frame every 2 s and
// "1 fps" for anything from 0.5 to 1.5 s a frame.
std::string frame_rate_text(double fps) {
  // The limit is 9.95 and not 10 because of rounding to a tenth: 9.94 gives "9.9 fps", while 9.96
  // would come out as "10.0 fps" and so takes the whole-number form, "10 fps".
  return fps < 9.95 ? fmt::format("{:.1f} fps", fps) : fmt::format("{:.0f} fps", fps);
}

// The seconds left serve directly as the alpha: 2.5 clamps to 1, 0.3 gives 0.3, and a time below
// zero gives 0.
float toast_alpha(double seconds_left) { return static_cast<float>(std::clamp(seconds_left, 0.0, 1.0)); }

std::vector<HudLine> status_panel_lines(const App& app) {
  const Settings& settings = app.settings;
  std::vector<HudLine> lines;
  lines.push_back({"KORVANE COSMOS", HUD_TITLE_COLOR});
  lines.push_back({fmt::format("{}   [{}]", fmt_utc_datetime(app.clock.time), clock_rate_text(app.clock)),
                   HUD_BRIGHT_COLOR});
  lines.push_back({fmt::format("Speed {}   (cruise x{:.2f})", fmt_speed(app.camera.speed, settings.imperial),
                               app.camera.cruise_factor),
                   HUD_BRIGHT_COLOR});
  lines.push_back({location_text(app), HUD_DIM_COLOR});
  const Vec3 ly = universe_pos_to_ly(app.camera.position);
  lines.push_back({fmt::format("Galactic position  {}, {}, {} ly", fmt_whole(ly.x), fmt_whole(ly.y), fmt_whole(ly.z)),
                   HUD_DIM_COLOR});
  // The separating spaces belong to this string, so the line ends cleanly when nothing is
  // followed.
  const std::string following =
      app.targets.followed ? fmt::format("   following {}", target_name(app, *app.targets.followed)) : "";
  lines.push_back({fmt::format("Stars loaded {}   exposure {:+.1f} EV{}", app.stream.local_stars->size(),
                               settings.exposure_bias, following),
                   HUD_DIM_COLOR});
  if (settings.show_fps) {
    lines.push_back(
        {fmt::format("{}   {}", frame_rate_text(app.frame.fps_average), app.display.adapter_text), HUD_DIM_COLOR});
  }
  return lines;
}

HudContent hud_content(const App& app) {
  HudContent c;
  c.status = status_panel_lines(app);
  if (app.targets.selected) {
    c.info = build_info_panel(app, *app.targets.selected);
    // The key hints follow only real facts; a target that cannot be resolved would otherwise show
    // a panel holding nothing but hints.
    if (!c.info.empty()) c.info.push_back({"G: go to   C: center   L: follow", INFO_HINT_COLOR});
  }
  if (app.flags.help_visible) {
    for (const HelpLine& line : HELP_LINES) c.help.push_back({line.text, line.color});
  }
  if (app.targets.autopilot.target) {
    // Elapsed time can run past the duration, and the floor at zero keeps the countdown from going
    // negative.
    const double left = std::max(app.targets.autopilot.duration - app.targets.autopilot.elapsed, 0.0);
    c.autopilot = fmt::format("AUTOPILOT -> {}  ({:.1f} s)", target_name(app, *app.targets.autopilot.target), left);
  }
  if (app.ui.toast) c.toast = app.ui.toast->text;
  // The list pointer must be set even before any stars have arrived: it is an empty list that
  // brings up this message.
  if (app.stream.local_stars->empty()) c.generating = "Generating the galaxy...";
  const DataStatus data = data_status();
  if (const DataStatus::Downloading* d = data.get<DataStatus::Downloading>()) {
    // Without a fraction the message carries no figures. A fraction of 0.25 with a total of
    // 600000000 bytes reads "25% of 600 MB", in decimal megabytes.
    const std::optional<double> fraction = progress_fraction(d->done, d->total);
    c.download = !fraction ? std::string("Downloading real-universe data...")
                           : fmt::format("Downloading real-universe data: {:.0f}% of {:.0f} MB", *fraction * 100,
                                         static_cast<double>(d->total) / 1e6);
  }
  c.hints = HINT_BAR_TEXT;
  c.release_known = app.update.release.has_value();
  return c;
}

void draw_hud_overlay(const App& app, GlyphList& list, const HudLayout& layout) {
  // Everything of the overlay is drawn at the layout's scale.
  const float ui_scale = list.scale;
  list.scale = layout.scale;
  if (layout.status) draw_text_panel(list, layout.status->lines, false, layout.status->rect.x, layout.status->rect.y);
  if (layout.info) draw_text_panel(list, layout.info->lines, false, layout.info->rect.x, layout.info->rect.y);
  draw_line(list, AUTOPILOT_COLOR, layout.autopilot, AUTOPILOT_COLOR.w);
  if (app.ui.toast) {
    const float alpha = toast_alpha(app.ui.toast->seconds);
    // The same alpha goes to the text and its backing, so the two fade together.
    draw_line(list, {0.9f, 0.95f, 1.0f, alpha}, layout.toast, alpha);
  }
  draw_line(list, HUD_DIM_COLOR, layout.generating, HUD_DIM_COLOR.w);
  draw_line(list, HUD_DIM_COLOR, layout.download, HUD_DIM_COLOR.w);
  draw_line(list, HINT_BAR_COLOR, layout.hints, 1);
  // The help panel comes last so that it covers the other panels and lines where they overlap.
  if (layout.help) {
    draw_text_panel(list, layout.help->lines, false, layout.help->rect.x, layout.help->rect.y, HELP_PANEL_ALPHA);
  }
  // The list belongs to the caller, who may go on drawing at the interface's scale.
  list.scale = ui_scale;
}

// Content and layout are both made here from the same state. The drawing itself takes its scale
// from the layout, which may differ from s.
void draw_hud_overlay(const App& app, GlyphList& list, float w, float h, float s) {
  draw_hud_overlay(app, list, layout_hud(hud_content(app), w, h, s));
}

}  // namespace kc
