#pragma once
// The application object: all state of the main thread for the life of the
// event loop.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/planet_map_table.h"
#include "app/screenshot_save.h"
#include "app/search_worker.h"
#include "app/settings.h"
#include "app/world_labels.h"
#include "base/channel.h"
#include "base/math/quat.h"
#include "data/release.h"
#include "render/records.h"
#include "sim/bookmark.h"
#include "sim/selection.h"
#include "sim/sim_clock.h"
#include "sim/splitmix.h"
#include "sim/star_identity.h"
#include "app/streamed_stars.h"
#include "sim/star_streamer.h"
#include "sim/system.h"
#include "sim/units.h"
#include "sim/universe_pos.h"
#include "ui/object_search.h"
#include "ui/text_layout.h"
#include "ui/ui_action.h"

namespace kc {

class Window;
struct Renderer;

// A status message and the seconds it stays on screen.
struct Toast {
  std::string text;
  double seconds = 0;
};

inline constexpr double TOAST_SECONDS = 3.0;
inline constexpr double WELCOME_TOAST_SECONDS = 7.0;
inline constexpr const char* WELCOME_TOAST = "Welcome to Korvane Cosmos - F1 controls, Esc menu, Ctrl+F search";

// The camera and its flight.
struct CameraState {
  UniversePos position;
  Quat orientation;
  double fov_y = 0;
  Vec3 velocity;
  double cruise_factor = 1;
  double speed = 0;
};

// The selected, followed and autopilot targets.
struct TargetState {
  std::optional<SelectionTarget> selected;
  std::optional<SelectionTarget> followed;
  AutopilotState autopilot;  // its target is the autopilot target
};

// The exchange with the star-streaming worker and the star list it sent last.
struct StarStreamState {
  Sender<StarRequest> star_requests;
  Receiver<StreamedStars> star_batches;
  // The generation of the star lists wanted now: raised whenever the seed,
  // the star count or the star catalogue makes the lists asked for so far
  // stale. Each request carries it; a batch of another generation is freed
  // unseen.
  uint64_t generation = 0;
  bool request_in_flight = false;  // a request of this generation awaits its answer
  std::shared_ptr<const StarList> local_stars = std::make_shared<const StarList>();
  StarIndex star_index;
  StarGrid star_grid;  // for the nearest star
  Vec3 stream_centre = SUN_POSITION_LY;
  double stream_radius = 150;  // ly
  std::optional<NearestStar> nearest_star;
  uint64_t last_seed = 0;
  double last_star_count = 0;
  // The batch whose sprites are on their way to the GPU: it replaces the stars
  // in use once the renderer holds them whole, so that the stars drawn are
  // always the ones picked, labelled and searched. No new batch is asked for
  // meanwhile.
  std::optional<StreamedStars> arriving;
  uint64_t arriving_list = 0;  // the id of its sprite list (0: it has none)
  uint64_t shown_list = 0;     // the id of the sprite list of local_stars (0: none)
  uint64_t lists_made = 0;     // ids given out so far
  // Set while a renderer draws the lists, with its word after each frame on
  // whether it holds arriving_list whole. Without one a batch is taken at once.
  bool upload_to_gpu = false;
  bool arriving_uploaded = false;
};

struct FollowState {
  std::optional<UniversePos> follow_anchor;
  bool pending_home = false;
};

struct FrameCounters {
  uint64_t frame_counter = 0;
  uint32_t window_size[2] = {1280, 720};
  double fps_average = 60;
  uint32_t catalogue_generation = 0;  // the CATALOGUE_GENERATION the derived lists were built for
};

// The search box (open while a query is present), the widgets' pointer state
// and the status message.
struct InterfaceState {
  std::optional<std::string> search_query;
  uint32_t menu_tab = 0;  // a MenuTab value; kept while the menu is closed
  std::vector<SearchResult> search_results;
  size_t search_selected = 0;  // the highlighted result
  size_t search_first_shown = 0;  // the first result the box showed, which keeps the highlighted one in view
  // The query shown, counted up with every search, and whether the rest of
  // its list is still on its way from the worker (the list shown is then the
  // part found at once).
  uint64_t search_generation = 0;
  bool search_pending = false;
  // Up and Down typed while the rest is on its way move through a list whose
  // length is not known yet: the row they reach, for each length it may have
  // (entry n - 1 for n rows).
  std::array<size_t, SEARCH_RESULT_LIMIT> pending_selected{};
  // A new seed dropped the stars the box searches: its query is searched
  // again once the new seed's stars are in.
  bool search_again_with_stars = false;
  UiInput ui_input;
  InterfaceArea interface_area;  // the HUD as last built, which the pointer's events are judged against
  std::optional<Toast> toast;
  // The menu's memory between frames: each page's scroll in rows and its
  // content height in unscaled units as last drawn, the time left to confirm
  // "Reset to defaults", and the control the held button was pressed on.
  uint32_t menu_scroll[MENU_TAB_COUNT] = {};
  float menu_page_height[MENU_TAB_COUNT] = {};
  double reset_confirm_seconds = 0;
  const void* pressed_control = nullptr;
};

// The flags the parts of the program exchange through the App.
struct AppFlags {
  bool menu_open = false;
  bool help_visible = false;
  bool hud_visible = true;
  // The pointer lay over the interface when the HUD was last built. Input
  // judges each event by the pointer's place against interface_area instead.
  bool ui_has_pointer = false;
  bool screenshot_requested = false;
  bool quit_requested = false;
  bool restart_requested = false;
  bool deep_sky_changed = false;
  bool sky_refresh_all = true;  // the first frame draws the whole sky
  bool sky_refresh = false;
  bool data_check_done = false;
};

struct RenderLists {
  std::vector<DsoInstance> deep_sky_instances;
  std::vector<BodyInstance> body_instances;
  std::vector<BodyInstance> mapped_body_instances;  // the same bodies drawn with their planet maps
  std::vector<LineVertex> line_vertices;
  GlyphList glyphs;        // the HUD and menu of this frame
  LabelStars label_stars;  // the streamed stars that may carry a label
};

// Values prepared by the update for the renderer.
struct FrameBlock {
  GlobalsUniform globals{};
  Float4x4 hud_view_proj{};  // the view-projection the HUD places labels with
  DsoUniform deep_sky_uniform{};
  Float4 galaxy_camera{0, 65, 26000, 150};  // at the last sky refresh
  // The galaxy's light around galaxy_camera (before the brightness factor) and
  // the galaxy camera it was estimated for.
  double galaxy_sky = 0;
  Float4 galaxy_sky_at{0, 0, 0, -1};
  double galaxy_brightness_factor = 0.003;
  double exposure = 0.002;
};

// The window and the renderer: none until the event loop first resumes.
struct DisplayState {
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  double render_size[2] = {1, 1};
  std::string adapter_text;

  DisplayState();
  ~DisplayState();
  DisplayState(DisplayState&&) noexcept;
  DisplayState& operator=(DisplayState&&) noexcept;
};

struct App {
  // --- Settings and bookmarks ---
  Settings settings;
  std::vector<Bookmark> bookmarks;
  double save_timer = 0;          // seconds until a pending save; 0 when none
  bool settings_writable = true;  // false when the file exists but could not be read

  CameraState camera;
  SimClock clock;
  TargetState targets;
  std::optional<StarSystem> current_system;  // with its body positions
  StarStreamState stream;
  FollowState follow;
  FrameCounters frame;
  SplitMix64 rng;  // random star, new seed
  InterfaceState ui;
  std::optional<SearchWorkerEnds> search_worker;  // started by the first search that needs it
  ScreenshotWriters screenshots;  // failed writes reported back
  AppFlags flags;
  UpdateState update;  // the release jobs' channel, status line and known release
  RenderLists lists;
  FrameBlock block;
  DisplayState display;
  PlanetMapTable planet_maps;  // the published pack's map files for the renderer
  InputState input;                          // window input
  std::optional<std::string> startup_error;  // window or renderer
  bool display_lost = false;                 // the loop ended because the display went away
};

// Replaces the toast with text for 3 s.
void show_toast(App& app, std::string text, double seconds = TOAST_SECONDS);

// Writes the settings file now (unless it must not be overwritten).
void save_settings(App& app);

// Drops the streamed stars in use and the batch on its way (freed on another
// thread), starts a new generation and asks for a new batch: after a seed,
// star-count or catalogue change. Batches still being built for the old
// generation are freed as they come.
void drop_star_lists(App& app);

// The App's ends of the two star-streaming channels.
struct StarStreamEnds {
  Sender<StarRequest> requests;
  Receiver<StreamedStars> batches;
};

// Starts the detached "star-streamer" thread; it ends by itself once the
// App's channel ends are gone.
StarStreamEnds start_star_streamer();

// The App as the program starts: the settings and bookmarks read, the Solar
// System at the start time (the present, or with start_at_now off the time of
// the last bookmark) with the camera beside Earth, Earth selected and
// followed, the welcome toast. No window or renderer yet.
std::unique_ptr<App> build_app(LoadedSettings loaded, StarStreamEnds stream);

}  // namespace kc
