#include "app/run.h"

#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "app/app_event.h"
#include "app/window.h"
#include "base/process.h"
#include "data/data_pack.h"
#include "data/release.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

// A copy of the executable left behind by an update: its extension replaced
// by "old.exe". Every failure is ignored.
void remove_leftover_executable() {
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return;
  exe.replace_extension("old.exe");
  std::error_code ec;
  std::filesystem::remove(exe, ec);
}

}  // namespace

Result<RunEnd> run() {
  Result<std::unique_ptr<EventLoop>> loop = EventLoop::create();
  if (!loop) return make_error("event loop: {}", loop.message());

  // The catalogues load in the background while the program starts.
  load_data_pack();

  LoadedSettings loaded = read_settings_file(config_dir() / SETTINGS_FILE_NAME);
  set_universe_seed(loaded.settings.universe_seed);

  StarStreamEnds stream = start_star_streamer();
  std::unique_ptr<App> app = build_app(std::move(loaded), std::move(stream));
  remove_leftover_executable();
  if (app->settings.check_updates) start_update_check(app->update);

  Result<void> ran =
      loop.value()->run([&app](const AppEvent& e, EventLoop& l) { handle_app_event(*app, e, l); });
  if (!ran) return make_error("event loop: {}", ran.message());
  if (app->display_lost) {
    // The window, the GPU and the windowing layer are not torn down over a
    // connection that is gone; the process ends without them.
    (void)app.release();
    (void)loop.value().release();
    return RunEnd::DisplayLost;
  }
  save_settings(*app);
  if (app->startup_error) return Error{*app->startup_error};
  return RunEnd::Normal;
}

}  // namespace kc
