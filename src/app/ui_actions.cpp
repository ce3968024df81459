/*
 * Applies the menu's actions to the app in the order given. Changed settings and a new seed only
 * restart the save countdown, so a run of changes ends in one save, while deleting a bookmark and
 * quitting call save_settings directly.
 */
#include "app/ui_actions.h"

#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/bookmarks.h"
#include "data/data_download.h"
#include "data/release.h"

namespace kc {
namespace {

bool is_finite(const UniversePos& p) {
  return std::isfinite(p.offset[0]) && std::isfinite(p.offset[1]) && std::isfinite(p.offset[2]);
}

}  // namespace

// Scales to unit length, so a stored 0, 0, 0, 2 becomes 0, 0, 0, 1. A length near zero or not
// finite cannot be divided by and gives the default Quat.
Quat bookmark_orientation(const Quat& q) {
  double l = length(q);
  if (!std::isfinite(l) || l < 1e-6) return Quat{};
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

void reset_to_defaults(App& app) {
  // The seed is carried across the reset, so the user stays in the same universe.
  uint64_t seed = app.settings.universe_seed;
  app.settings = default_settings();
  app.settings.universe_seed = seed;
  app.save_timer = SETTINGS_SAVE_DELAY;
  show_toast(app, "Settings reset to defaults");
}

void jump_to_bookmark(App& app, size_t index) {
  if (index >= app.bookmarks.size()) return;
  const Bookmark& b = app.bookmarks[index];
  // Checked before anything is changed, so a refused bookmark leaves the camera, clock and targets
  // as they were.
  if (!is_finite(b.position) || !std::isfinite(b.time)) return;
  app.targets.autopilot.target.reset();
  // A Home flight waiting for the autopilot to end would otherwise start
  // right after the jump.
  app.follow.pending_home = false;
  app.targets.followed.reset();
  app.follow.follow_anchor.reset();
  app.camera.position = b.position;
  app.camera.orientation = bookmark_orientation(b.orientation);
  app.clock.time = b.time;
  app.camera.velocity = Vec3{};
  app.stream.nearest_star.reset();
  app.flags.sky_refresh_all = true;
  app.current_system.reset();
  show_toast(app, fmt::format("Jumped to {}", b.name));
}

// Later bookmarks move down by one: after deleting index 1, the former index 2 is index 1.
void delete_bookmark(App& app, size_t index) {
  if (index >= app.bookmarks.size()) return;
  app.bookmarks.erase(app.bookmarks.begin() + static_cast<std::ptrdiff_t>(index));
  save_settings(app);
}

void new_universe_seed(App& app) {
  // The remainder is 0 to 999999999; 0 means the reference Milky Way, so a draw of 3000000000
  // gives 1 instead.
  uint64_t seed = app.rng.next_u64() % 1000000000;
  app.settings.universe_seed = seed == 0 ? 1 : seed;
}

void handle_ui_actions(App& app, std::span<const UiAction> actions) {
  for (const UiAction& a : actions) {
    switch (a.tag) {
      case UiAction::CloseMenu: app.flags.menu_open = false; break;
      case UiAction::SettingsChanged: app.save_timer = SETTINGS_SAVE_DELAY; break;
      case UiAction::ResetDefaults: reset_to_defaults(app); break;
      case UiAction::CheckUpdates: start_update_check(app.update); break;
      case UiAction::InstallUpdate: start_update_install(app.update); break;
      case UiAction::AddBookmark: add_bookmark(app); break;
      // The menu closes even when the jump is refused.
      case UiAction::GoToBookmark:
        jump_to_bookmark(app, a.payload);
        app.flags.menu_open = false;
        break;
      case UiAction::DeleteBookmark: delete_bookmark(app, a.payload); break;
      case UiAction::Screenshot:
        app.flags.menu_open = false;
        app.flags.screenshot_requested = true;
        break;
      case UiAction::NewSeed:
        new_universe_seed(app);
        app.save_timer = SETTINGS_SAVE_DELAY;
        break;
      case UiAction::Quit:
        save_settings(app);
        app.flags.quit_requested = true;
        break;
      case UiAction::DownloadData: start_data_download(); break;
    }
  }
}

}  // namespace kc
