#include "app/background_results.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "data/data_download.h"
#include "data/data_pack.h"
#include "data/release.h"

namespace kc {

void run_release_check_timer(App& app, std::chrono::steady_clock::time_point now) {
  if (app.settings.check_updates && update_check_due(app.update, now)) start_update_check(app.update);
}

void take_update_messages(App& app) {
  std::optional<UpdateMessage> last = drain_update_messages(app.update);
  if (!last) return;
  if (last->get<UpdateMessage::Installed>()) {
    save_settings(app);
    app.flags.restart_requested = true;
  } else if (const auto* available = last->get<UpdateMessage::Available>()) {
    const std::string& version = available->release.version;
    // Every check offers a release again until it is installed; one that does
    // not take is tried automatically once in a run, not at every check.
    std::vector<std::string>& tried = app.update.auto_installed;
    const bool tried_before = std::find(tried.begin(), tried.end(), available->release.sha256) != tried.end();
    if (app.settings.auto_install_updates && !tried_before) {
      tried.push_back(available->release.sha256);
      start_update_install(app.update);
      show_toast(app, fmt::format("Installing update {}...", version), 3);
    } else {
      show_toast(app, fmt::format("Update {} available - press Esc > Updates to install", version), 8);
    }
  }
}

void start_data_download_when_due(App& app, std::string_view release_url) {
  if (app.flags.data_check_done || app.frame.frame_counter <= 30) return;
  app.flags.data_check_done = true;
  // Without a server the download would only fail at once: say nothing.
  if (release_url.empty()) return;
  if (!app.settings.check_updates || !data_pack_needs_download(data_pack_info().get())) return;
  start_data_download();
  show_toast(app, "Downloading the real-universe data (stars, exoplanets, galaxies, planet maps) in the background...",
             8);
}

}  // namespace kc
