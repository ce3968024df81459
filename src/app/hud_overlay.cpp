#include "app/hud_overlay.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/info_panel.h"
#include "app/location_text.h"
#include "app/target_position.h"
#include "data/data_download.h"
#include "sim/units.h"
#include "ui/format.h"

namespace kc {
namespace {

constexpr Float4 INFO_HINT_COLOR{0.5f, 0.6f, 0.7f, 1.0f};
constexpr Float4 AUTOPILOT_COLOR{1.0f, 0.78f, 0.35f, 1.0f};
constexpr Float4 HINT_BAR_COLOR{0.55f, 0.62f, 0.72f, 0.9f};
constexpr float HELP_TEXT_SIZE = 15;
constexpr float HINT_BAR_SIZE = 13;

// A centred line stands on a backing of its own that fades with it, so that
// it reads over a bright scene (the Sun's glare, a planet's clouds).
void draw_centred(GlyphList& list, Float4 color, std::string_view text, float w, float y, float size) {
  const float x = w / 2 - text_width(list.scale, text, size) / 2;
  push_text_backing(list, text, x, y, size, color.w);
  draw_text(list, color, text, x, y, size);
}

}  // namespace

std::string clock_rate_text(const SimClock& clock) {
  if (clock.paused) return "PAUSED";
  if (std::abs(clock.rate - 1) < 1e-9) return "real time";
  return fmt::format("x{}", clock.rate);
}

std::string hint_bar_text(float s, float room) {
  constexpr std::string_view SEPARATOR = " | ";
  const std::string_view all = HINT_BAR_TEXT;
  size_t end = 0;
  while (end < all.size()) {
    const size_t next = std::min(all.find(SEPARATOR, end == 0 ? 0 : end + SEPARATOR.size()), all.size());
    if (text_width(s, all.substr(0, next), HINT_BAR_SIZE) > room) break;
    end = next;
  }
  return std::string(all.substr(0, end));
}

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
  const std::string following =
      app.targets.followed ? fmt::format("   following {}", target_name(app, *app.targets.followed)) : "";
  lines.push_back({fmt::format("Stars loaded {}   exposure {:+.1f} EV{}", app.stream.local_stars->size(),
                               settings.exposure_bias, following),
                   HUD_DIM_COLOR});
  if (settings.show_fps) {
    lines.push_back({fmt::format("{:.0f} fps   {}", app.frame.fps_average, app.display.adapter_text), HUD_DIM_COLOR});
  }
  return lines;
}

void draw_hud_overlay(const App& app, GlyphList& list, float w, float h, float s) {
  draw_text_panel(list, status_panel_lines(app), false, 12 * s, 12 * s);

  if (app.targets.selected) {
    std::vector<HudLine> info = build_info_panel(app, *app.targets.selected);
    if (!info.empty()) {
      info.push_back({"G: go to   C: center   L: follow", INFO_HINT_COLOR});
      draw_text_panel(list, info, true, w - 12 * s, 12 * s);
    }
  }

  if (app.targets.autopilot.target) {
    const double left = std::max(app.targets.autopilot.duration - app.targets.autopilot.elapsed, 0.0);
    draw_centred(list, AUTOPILOT_COLOR,
                 fmt::format("AUTOPILOT -> {}  ({:.1f} s)", target_name(app, *app.targets.autopilot.target), left), w,
                 h - 90 * s, 16);
  }

  if (app.ui.toast) {
    draw_centred(list, {0.9f, 0.95f, 1.0f, toast_alpha(app.ui.toast->seconds)}, app.ui.toast->text, w, h - 60 * s, 16);
  }

  if (app.stream.local_stars->empty()) {
    draw_centred(list, HUD_DIM_COLOR, "Generating the galaxy...", w, h / 2 + 40 * s, 16);
  }

  const DataStatus data = data_status();
  if (const DataStatus::Downloading* d = data.get<DataStatus::Downloading>()) {
    const std::string text =
        d->total == 0 ? std::string("Downloading real-universe data...")
                      : fmt::format("Downloading real-universe data: {:.0f}% of {:.0f} MB",
                                    100.0 * static_cast<double>(d->done) / static_cast<double>(d->total),
                                    static_cast<double>(d->total) / 1e6);
    draw_centred(list, HUD_DIM_COLOR, text, w, 44 * s, 13);
  }

  // The hint bar keeps 12 s clear of the buttons beside it.
  const float buttons_x = app.update.release ? update_button_x(w, s) : menu_button_x(w, s);
  const std::string hints = hint_bar_text(s, buttons_x - 24 * s);
  push_text_backing(list, hints, 12 * s, h - 28 * s, HINT_BAR_SIZE);
  draw_text(list, HINT_BAR_COLOR, hints, 12 * s, h - 28 * s, HINT_BAR_SIZE);

  if (app.flags.help_visible) {
    float widest = 0;
    std::vector<HudLine> help;
    help.reserve(HELP_LINES.size());
    for (const HelpLine& line : HELP_LINES) {
      help.push_back({line.text, line.color});
      widest = std::max(widest, text_width(s, line.text, HELP_TEXT_SIZE));
    }
    const float pw = widest + 16 * s;
    const float ph = 1.25f * HELP_TEXT_SIZE * s * static_cast<float>(HELP_LINES.size()) + 16 * s;
    draw_text_panel(list, help, false, w / 2 - pw / 2, h / 2 - ph / 2, HELP_PANEL_ALPHA);
  }
}

}  // namespace kc
