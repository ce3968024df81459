#pragma once
// The user's settings and the settings file "settings.cfg", which also holds
// the bookmarks.
//
// The reader is tolerant: whatever it cannot use keeps its default and every
// value is clamped to its range, so a hand-edited or damaged file never stops
// the program. The writer replaces the file whole through a temporary file, so
// a failed save leaves the earlier file as it was.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sim/bookmark.h"

namespace kc {

// Field names are the file's keys; the fields stand in the file's order.
struct Settings {
  double render_scale = 1;       // 0.25 .. 2, fraction of the window size
  uint32_t galaxy_quality = 2;   // 0 Low, 1 Medium, 2 High, 3 Ultra
  uint32_t cube_res = 1024;      // sky cube face size: 512, 1024 or 2048
  uint32_t terrain_quality = 2;  // 0 .. 3
  uint32_t atmo_quality = 2;     // 0 .. 3
  double bloom = 0.045;          // 0 .. 0.3
  double vignette = 0.35;        // 0 .. 1
  uint32_t tonemapper = 0;       // 0 ACES filmic, 1 AgX, 2 Reinhard, 3 Uncharted 2
  uint32_t vsync = 1;            // 0 off, 1 on, 2 mailbox
  uint32_t fps_limit = 0;        // frames per second; 0 = unlimited
  bool eclipses = true;
  bool clouds = true;
  bool city_lights = true;
  uint32_t lensing_quality = 2;  // 0 .. 3
  bool distant_galaxies = true;
  uint32_t texture_quality = 1;  // planet maps: 0 2K, 1 4K, 2 8K
  bool deep_sky = true;
  double dso_brightness = 1;     // 0 .. 20
  double fov = 60;               // vertical, degrees, 20 .. 120
  double hud_scale = 1;          // 0.5 .. 2.5
  double hud_opacity = 1;        // 0.2 .. 1
  bool labels = true;
  bool orbits = true;
  double orbit_opacity = 1;      // 0 .. 3
  double star_brightness = 1;    // 0.02 .. 20
  double galaxy_brightness = 1;  // 0 .. 10
  double exposure_bias = 0;      // EV, -8 .. 8
  bool auto_exposure = true;
  bool show_fps = true;
  bool imperial = false;
  bool fullscreen = false;       // borderless
  double mouse_sensitivity = 1;  // 0.1 .. 5
  bool invert_y = false;
  double camera_inertia = 0.5;   // 0 .. 1
  double autopilot_speed = 1;    // 0.25 .. 4
  double roll_speed = 1;         // 0.1 .. 5
  uint64_t universe_seed = 0;    // 0 is the reference Milky Way
  double star_count = 90000;     // resolved stars kept around the camera, 20000 .. 400000
  bool start_at_now = true;
  bool check_updates = true;
  bool auto_install_updates = true;

  bool operator==(const Settings&) const = default;
};

inline constexpr const char* SETTINGS_FILE_NAME = "settings.cfg";
inline constexpr const char* SETTINGS_HEADER = "# Korvane Cosmos settings";

// The values of a missing file and of "Reset to defaults".
Settings default_settings();

// $XDG_CONFIG_HOME/korvane-cosmos, else $HOME/.config/korvane-cosmos, else ".".
// An empty or relative XDG_CONFIG_HOME counts as unset (the XDG Base Directory
// rules). Reads the environment on every call; creates nothing.
std::filesystem::path config_dir();

struct SettingsData {
  Settings settings;
  std::vector<Bookmark> bookmarks;  // in file order
};

// Reads the file's text (already valid UTF-8). Never fails: unusable lines and
// values are skipped, and the settings are clamped to their ranges at the end.
SettingsData parse_settings(std::string_view text);

// Brings every setting into its range, as the reader does: the menu applies
// the same rules to what its controls wrote.
void clamp_settings(Settings& settings);

// The name a bookmark is held under: "|" becomes "/", control characters
// blanks, invalid UTF-8 U+FFFD, leading blanks go. Applied when a bookmark is
// read or made, so a name survives every later save and read unchanged.
std::string bookmark_name(std::string_view raw);

// The whole file content. Bookmark names are written with "|" as "/" and every
// control character as a blank, so that a name can never break its line.
std::string settings_file_text(const Settings& settings, const std::vector<Bookmark>& bookmarks);

enum class ParsedBool { False, True, Invalid };

// "1", "on", "yes", "true" / "0", "off", "no", "false"; exactly, lower case.
ParsedBool parse_settings_bool(std::string_view text);

// The piece at index as a signed 64-bit integer ("+"/"-", then digits only);
// 0 for anything else, a value out of range or an index outside the list.
int64_t parse_field_i64(std::span<const std::string_view> pieces, size_t index);

struct LoadedSettings : SettingsData {
  // False when a settings file exists but could not be read: saving would
  // replace every setting and bookmark in it with the defaults.
  bool may_overwrite = true;
};

// The longest settings file that is read: a real one is a few KiB even with
// thousands of bookmarks.
inline constexpr uint64_t SETTINGS_FILE_LIMIT = uint64_t(16) << 20;

// Reads the settings file at start-up, as every outside file is read: a
// regular file only, opened without waiting (a FIFO), at most
// SETTINGS_FILE_LIMIT bytes. A missing file gives the defaults; a file that is
// not valid UTF-8 is read with its bad bytes replaced, so its good lines still
// count; a file that cannot be read or is refused gives one warning naming it,
// the defaults and may_overwrite = false.
LoadedSettings read_settings_file(const std::filesystem::path& file);

// Writes folder/settings.cfg, creating the folder and its parents. The text
// goes to a temporary file in the same folder that is then renamed over the
// old file, so the old file stays whole until the new one is complete. The
// error text is "{path}: {the system's text}", the path being the folder or
// file that failed.
Result<void> write_settings_file(const std::filesystem::path& folder, const Settings& settings,
                                 const std::vector<Bookmark>& bookmarks);

// Writes the settings file in config_dir(); a failure is logged as a warning
// and not retried. Sets save_timer to 0 in every case.
void save_settings(const Settings& settings, const std::vector<Bookmark>& bookmarks, double& save_timer);

// The delay between the last settings change and the save.
inline constexpr double SETTINGS_SAVE_DELAY = 0.6;

// One frame of the pending-save countdown: while save_timer is above 0 it
// loses dt; returns true when it has run out and the settings must be saved.
bool save_timer_due(double& save_timer, double dt);

}  // namespace kc
