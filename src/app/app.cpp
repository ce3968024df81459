#include "app/app.h"

#include "app/window.h"
#include "base/log.h"
#include "base/numeric.h"
#include "base/thread.h"
#include "render/renderer.h"
#include "sim/galaxy.h"
#include "sim/named_stars.h"
#include "sim/orbits.h"
#include "sim/start_view.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

// Seeded from the wall clock's whole seconds: two programs started within the
// same second share a stream.
SplitMix64 seed_random_generator() {
  double now = sim_now();
  uint64_t s = now < 0 ? 0 : saturating_cast<uint64_t>(now);
  SplitMix64 g{s ^ 0x5bd1e995ull};
  return SplitMix64{g.next_u64()};
}

}  // namespace

DisplayState::DisplayState() = default;
DisplayState::~DisplayState() = default;
DisplayState::DisplayState(DisplayState&&) noexcept = default;
DisplayState& DisplayState::operator=(DisplayState&&) noexcept = default;

void show_toast(App& app, std::string text, double seconds) { app.ui.toast = Toast{std::move(text), seconds}; }

void save_settings(App& app) {
  if (!app.settings_writable) {
    // The file exists but could not be read: writing now would replace what
    // the user has with defaults.
    KC_WARN(target::SIM, "not saving settings: the existing settings file {} could not be read",
            (config_dir() / SETTINGS_FILE_NAME).string());
    app.save_timer = 0;
    return;
  }
  save_settings(app.settings, app.bookmarks, app.save_timer);
}

void drop_star_lists(App& app) {
  StarStreamState& stream = app.stream;
  release_in_background({std::exchange(stream.star_index, {}),
                         std::exchange(stream.local_stars, std::make_shared<const StarList>()),
                         std::exchange(stream.star_grid, {}), std::exchange(app.lists.label_stars, {})});
  if (stream.arriving) release_in_background(std::move(*stream.arriving));
  stream.arriving.reset();
  stream.arriving_list = 0;
  stream.shown_list = 0;
  stream.nearest_star.reset();
  stream.generation += 1;
  stream.request_in_flight = false;
  app.flags.sky_refresh = true;
}

StarStreamEnds start_star_streamer() {
  auto [request_tx, request_rx] = make_channel<StarRequest>();
  auto [batch_tx, batch_rx] = make_channel<StreamedStars>();
  auto mix = std::make_shared<const BrightStarMix>(build_bright_star_mix());
  spawn_thread(
      "star-streamer",
      [requests = std::move(request_rx), batches = std::move(batch_tx), mix]() mutable {
        // The streamer and its helpers work on every core, behind the frame.
        lower_thread_priority();
        star_streamer_entry(std::move(requests), std::move(batches), std::move(mix),
                            [](StarBatch batch, WorkerPool& workers) {
                              return prepare_streamed_stars(std::move(batch), &workers);
                            });
      },
      "spawn star streaming thread")
      .detach();
  return {std::move(request_tx), std::move(batch_rx)};
}

std::unique_ptr<App> build_app(LoadedSettings loaded, StarStreamEnds stream) {
  // With start_at_now off the program opens at the time of the last bookmark.
  // The start view is taken at that time as well: Earth moves 2.6 million km a
  // day, so a view taken at the present would leave the camera far from the
  // Earth it follows.
  const bool at_bookmark = !loaded.settings.start_at_now && !loaded.bookmarks.empty();
  double t0 = at_bookmark ? loaded.bookmarks.back().time : sim_now();
  StarSystem solar_system = build_star_system(named_star_record(0));
  solar_system.positions = body_positions(solar_system.bodies, t0);
  StartView view = start_view(solar_system);

  auto app = std::make_unique<App>();
  app->settings = loaded.settings;
  app->bookmarks = std::move(loaded.bookmarks);
  app->settings_writable = loaded.may_overwrite;
  app->camera.position = view.position;
  app->camera.orientation = view.orientation;
  app->camera.fov_y = app->settings.fov * PI / 180.0;
  app->clock.time = t0;
  app->targets.selected = SelectionTarget::body_target(solar_system.star, view.earth);
  app->targets.followed = app->targets.selected;
  app->current_system = std::move(solar_system);
  app->stream.star_requests = std::move(stream.requests);
  app->stream.star_batches = std::move(stream.batches);
  app->stream.last_seed = app->settings.universe_seed;
  app->stream.last_star_count = app->settings.star_count;
  app->rng = seed_random_generator();
  app->update = make_update_state();
  show_toast(*app, WELCOME_TOAST, WELCOME_TOAST_SECONDS);
  app->block.galaxy_brightness_factor = app->settings.galaxy_brightness * 0.003;
  return app;
}

}  // namespace kc
