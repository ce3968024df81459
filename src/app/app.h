#pragma once
// The application object: all state of the main thread for the life of the
// event loop.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "app/input.h"
#include "app/settings.h"
#include "render/records.h"
#include "render/renderer.h"
#include "sim/bookmark.h"
#include "sim/selection.h"
#include "sim/sim_clock.h"
#include "sim/splitmix.h"
#include "sim/star_identity.h"
#include "sim/star_streamer.h"
#include "sim/system.h"
#include "sim/units.h"
#include "sim/universe_pos.h"
#include "sim/vec.h"

namespace kc {

class Window;

// A status message and the seconds it stays on screen.
struct Toast {
  std::string text;
  double seconds = 0;
};

inline constexpr double TOAST_SECONDS = 3.0;
inline constexpr double WELCOME_TOAST_SECONDS = 7.0;
inline constexpr const char* WELCOME_TOAST = "Welcome to Korvane Cosmos - F1 controls, Esc menu, Ctrl+F search";

struct App {
  // --- Settings and bookmarks ---
  Settings settings;
  std::vector<Bookmark> bookmarks;
  double save_timer = 0;        // seconds until a pending save; 0 when none
  bool settings_writable = true;  // false when the file exists but could not be read

  // --- Camera ---
  UniversePos position;
  Quat orientation;
  double fov_y = 0;
  Vec3 velocity;
  double cruise_factor = 1;
  double speed = 0;

  // --- Simulated time ---
  SimClock clock;

  // --- Targets ---
  std::optional<SelectionTarget> selected;
  std::optional<SelectionTarget> followed;
  AutopilotState autopilot;  // its target is the autopilot target

  // --- Current star system, with its body positions ---
  std::optional<StarSystem> current_system;

  // --- Star streaming ---
  Sender<StarRequest> star_requests;
  Receiver<StarBatch> star_batches;
  bool request_in_flight = false;
  std::shared_ptr<const std::vector<StarRecord>> local_stars = std::make_shared<const std::vector<StarRecord>>();
  StarIndex star_index;
  Vec3 stream_centre = SUN_POSITION_LY;
  double stream_radius = 150;  // ly
  struct NearestStar {
    size_t index = 0;
    double distance_ly = 0;
  };
  std::optional<NearestStar> nearest_star;
  uint64_t last_seed = 0;
  double last_star_count = 0;

  // --- Follow state ---
  std::optional<UniversePos> follow_anchor;
  bool pending_home = false;

  // --- Frame bookkeeping ---
  uint64_t frame_counter = 0;
  uint32_t window_size[2] = {1280, 720};
  double fps_average = 60;
  uint64_t catalogue_generation = 0;

  // --- Random generator (random star, new seed) ---
  SplitMix64 rng;

  // --- Search box: open while a query is present ---
  std::optional<std::string> search_query;

  // --- Pointer input for the widgets ---
  UiInput ui_input;

  // --- Status message ---
  std::optional<Toast> toast;

  // --- Flags ---
  bool menu_open = false;
  bool help_visible = false;
  bool hud_visible = true;
  bool ui_has_pointer = false;
  bool screenshot_requested = false;
  bool quit_requested = false;
  bool restart_requested = false;
  bool stars_changed = false;
  bool deep_sky_changed = false;
  bool sky_refresh_all = true;  // the first frame draws the whole sky
  bool sky_refresh = false;
  bool data_check_done = false;

  // --- Render lists ---
  std::vector<StarInstance> star_instances;
  std::vector<DsoInstance> deep_sky_instances;
  std::vector<BodyInstance> body_instances;
  std::vector<LineVertex> line_vertices;
  std::vector<GlyphInstance> glyph_instances;

  // --- Frame block: values prepared by the update for the renderer ---
  GlobalsUniform globals{};
  Float4x4 hud_view_proj{};  // the view-projection the HUD places labels with
  DsoUniform deep_sky_uniform{};
  Float4 galaxy_camera{0, 65, 26000, 150};  // at the last sky refresh
  double galaxy_brightness_factor = 0.003;
  double exposure = 0.002;

  // --- Window and GPU ---
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  double render_size[2] = {1, 1};
  std::string adapter_text;

  // --- Window input ---
  InputState input;

  // --- Start-up error (window or renderer) ---
  std::optional<std::string> startup_error;

  ~App();
};

// Replaces the toast with text for 3 s.
void show_toast(App& app, std::string text, double seconds = TOAST_SECONDS);

// Writes the settings file now (unless it must not be overwritten).
void save_settings(App& app);

// The App's ends of the two star-streaming channels.
struct StarStreamEnds {
  Sender<StarRequest> requests;
  Receiver<StarBatch> batches;
};

// Starts the detached "star-streamer" thread; it ends by itself once the
// App's channel ends are gone.
StarStreamEnds start_star_streamer();

// The App as the program starts: the settings and bookmarks read, the Solar
// System at the present time with the camera beside Earth, Earth selected and
// followed, the welcome toast. No window or renderer yet.
std::unique_ptr<App> build_app(LoadedSettings loaded, StarStreamEnds stream);

}  // namespace kc
