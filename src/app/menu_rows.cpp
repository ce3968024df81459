/*
 * Holds the contents of the menu's setting rows as constant tables, and converts between a
 * choice's position and the value its setting stores. A row names its setting by a pointer to a
 * member of Settings, so the tables hold no values and the same row works on whichever Settings
 * object the page passes. The order within a table is the order on the page. The accessors hand
 * out views of these tables, and choice_index and choice_value are the two directions of the
 * conversion.
 */
#include "app/menu_rows.h"

#include <string>

namespace kc {
namespace {

// Used without a value table, so the position is the stored value: "High" is 2. Reordering or
// inserting names would change what existing settings mean; the same holds for TONE_MAPPERS, VSYNC
// and MAP_SIZES.
const std::string QUALITY[] = {"Low", "Medium", "High", "Ultra"};
const std::string SKY_RESOLUTION[] = {"512", "1024", "2048"};
// Paired by position with the names above: both arrays need the same length and order.
constexpr uint32_t SKY_RESOLUTION_VALUES[] = {512, 1024, 2048};
const std::string TONE_MAPPERS[] = {"ACES filmic", "AgX", "Reinhard", "Uncharted 2"};
const std::string VSYNC[] = {"Off", "On", "Mailbox (low latency)"};
const std::string FRAME_RATE[] = {"Unlimited", "30", "60", "120", "144", "240"};
// Paired with FRAME_RATE by position; 0 stands for no limit, so "Unlimited" has to stay first here
// and there.
constexpr uint32_t FRAME_RATE_VALUES[] = {0, 30, 60, 120, 144, 240};
const std::string MAP_SIZES[] = {"2K", "4K", "8K (needs 2 GB VRAM)"};

// The braces in this and the next two helpers fill SettingRow by position, so they have to follow
// the order of its fields.
constexpr SettingRow slider(std::string_view label, double Settings::*f, double min, double max, bool log,
                            ValueFormatter format) {
  return {label, RowControl::Slider, f, min, max, log, format, {}, {}};
}
constexpr bool LIN = false;
constexpr bool LOG = true;

// Without stored values the option's index itself goes into the setting. Both spans only refer to
// their arrays, which therefore must outlive the row, as the constants above do.
constexpr SettingRow choice(std::string_view label, uint32_t Settings::*f, std::span<const std::string> options,
                            std::span<const uint32_t> stored = {}) {
  return {label, RowControl::Choice, f, 0, 0, false, nullptr, options, stored};
}

constexpr SettingRow toggle(std::string_view label, bool Settings::*f) {
  return {label, RowControl::Toggle, f, 0, 0, false, nullptr, {}, {}};
}

// Sky resolution and frame rate limit pass a value table because their settings hold the real
// number, not the option's position.
const SettingRow GRAPHICS[] = {
    slider("Render resolution scale", &Settings::render_scale, 0.25, 2, LIN, fmt_percent),
    choice("Galaxy volume quality", &Settings::galaxy_quality, QUALITY),
    choice("Sky resolution", &Settings::cube_res, SKY_RESOLUTION, SKY_RESOLUTION_VALUES),
    choice("Terrain detail", &Settings::terrain_quality, QUALITY),
    choice("Atmosphere quality", &Settings::atmo_quality, QUALITY),
    choice("Black hole lensing quality", &Settings::lensing_quality, QUALITY),
    choice("Tone mapping", &Settings::tonemapper, TONE_MAPPERS),
    slider("Bloom", &Settings::bloom, 0, 0.3, LIN, fmt_3dp),
    slider("Vignette", &Settings::vignette, 0, 1, LIN, fmt_percent),
    choice("V-Sync", &Settings::vsync, VSYNC),
    choice("Frame rate limit", &Settings::fps_limit, FRAME_RATE, FRAME_RATE_VALUES),
    toggle("Eclipse shadows", &Settings::eclipses),
    toggle("Clouds", &Settings::clouds),
    toggle("City lights", &Settings::city_lights),
    toggle("Distant galaxies", &Settings::distant_galaxies),
    choice("Planet maps (real surface textures)", &Settings::texture_quality, MAP_SIZES),
};

// A LOG slider needs a minimum above zero, so ranges that reach zero or below, such as orbit
// brightness or exposure compensation, are LIN.
const SettingRow DISPLAY[] = {
    slider("Field of view", &Settings::fov, 20, 120, LIN, fmt_degrees),
    slider("HUD scale", &Settings::hud_scale, 0.5, 2.5, LIN, fmt_percent),
    slider("HUD opacity", &Settings::hud_opacity, 0.2, 1, LIN, fmt_percent),
    toggle("Labels", &Settings::labels),
    toggle("Orbits", &Settings::orbits),
    slider("Orbit line brightness", &Settings::orbit_opacity, 0, 3, LIN, fmt_2dp),
    slider("Star brightness", &Settings::star_brightness, 0.02, 20, LOG, fmt_2dp),
    slider("Milky Way brightness", &Settings::galaxy_brightness, 0, 10, LIN, fmt_2dp),
    toggle("Galaxies, nebulae and clusters", &Settings::deep_sky),
    slider("Deep-sky brightness", &Settings::dso_brightness, 0.1, 20, LOG, fmt_2dp),
    toggle("Automatic exposure (eye adaptation)", &Settings::auto_exposure),
    slider("Exposure compensation", &Settings::exposure_bias, -8, 8, LIN, fmt_ev),
    toggle("Show FPS", &Settings::show_fps),
    toggle("Imperial units", &Settings::imperial),
    toggle("Fullscreen (F11)", &Settings::fullscreen),
};

// The length of this table also sets where the help text begins: five rows put it in row 5.
const SettingRow CONTROLS[] = {
    slider("Mouse sensitivity", &Settings::mouse_sensitivity, 0.1, 5, LOG, fmt_2dp),
    toggle("Invert mouse Y", &Settings::invert_y),
    slider("Camera inertia", &Settings::camera_inertia, 0, 1, LIN, fmt_percent),
    slider("Autopilot speed", &Settings::autopilot_speed, 0.25, 4, LOG, fmt_times),
    slider("Roll speed", &Settings::roll_speed, 0.1, 5, LOG, fmt_2dp),
};

// star_count is edited by a slider and so is a double in Settings, although it counts stars.
const SettingRow SIMULATION[] = {
    slider("Resolved stars around you", &Settings::star_count, 20000, 400000, LOG, fmt_kilo),
    toggle("Start at the current date and time", &Settings::start_at_now),
};

// updates_page starts its status text at row 6 whatever the length of this table, so a row added
// here needs room made there.
const SettingRow UPDATES[] = {
    toggle("Check for updates at startup", &Settings::check_updates),
    toggle("Install updates automatically", &Settings::auto_install_updates),
};

// The runs of spaces line the key columns up.
constexpr std::string_view CONTROLS_HELP[] = {
    "W A S D / arrows  fly        R F  up / down       Q E  roll",
    "Shift / Ctrl      faster / slower     wheel  speed or zoom",
    "Left drag  look   Right drag  orbit   click  select   dbl-click  fly to",
    "G  go to   C  center   L  follow   N/B  next/prev body   J  random star",
    "H  home    Ctrl+F / F3  search   F5  bookmark   F12  screenshot",
    "Space pause   , .  time   /  real time   T  now   Esc  menu",
};

// One string is one drawn line: the page does not wrap them, so they must fit its width.
constexpr std::string_view SIMULATION_NOTES[] = {
    "The seed changes every procedural star, planet and moon.",
    "Seed 0 is the reference Milky Way (real Solar System and named stars stay in place).",
    "More resolved stars look richer but use more memory and generation time.",
};

}  // namespace

// The views point at arrays that live as long as the program, so callers may keep them.
std::span<const SettingRow> graphics_rows() { return GRAPHICS; }
std::span<const SettingRow> display_rows() { return DISPLAY; }
std::span<const SettingRow> controls_rows() { return CONTROLS; }
std::span<const SettingRow> simulation_rows() { return SIMULATION; }
std::span<const SettingRow> updates_rows() { return UPDATES; }
std::span<const std::string_view> controls_help_lines() { return CONTROLS_HELP; }
std::span<const std::string_view> simulation_notes() { return SIMULATION_NOTES; }

// Gives the option to show for a stored value. With the frame rate table 60 gives 2, while 75 is
// not in it and gives the last index, 5. Without a table the value comes back unchanged, with no
// check against the number of options.
uint32_t choice_index(const SettingRow& row, uint32_t value) {
  if (row.stored.empty()) return value;
  for (size_t i = 0; i < row.stored.size(); ++i) {
    if (row.stored[i] == value) return static_cast<uint32_t>(i);
  }
  // The table cannot be empty here, so the subtraction does not wrap.
  return static_cast<uint32_t>(row.stored.size() - 1);
}

// The way back from option to stored value: frame rate index 3 gives 120, and an index past the
// end gives the last value, 240. A value missing from the table does not survive the round trip,
// so call this only when the user has changed the choice.
uint32_t choice_value(const SettingRow& row, uint32_t index) {
  if (row.stored.empty()) return index;
  return index < row.stored.size() ? row.stored[index] : row.stored.back();
}

}  // namespace kc
