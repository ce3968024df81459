#pragma once
// What the per-frame update takes from the release workers and the data
// download: status lines, toasts, the automatic install, the restart, the
// periodic release check and the one automatic start of the download.

#include <chrono>
#include <string_view>

#include "data/release.h"

namespace kc {

struct App;

// Starts a release check when checks are on, no restart is pending and the
// last one began an interval ago.
void run_release_check_timer(App& app, std::chrono::steady_clock::time_point now);

// Takes every waiting release message, then acts on the last one: an install
// saves and asks for the restart, a newer release starts the automatic
// install or says how to install it.
void take_update_messages(App& app);

// Once, after frame 30: starts the data-pack download when checks are on, the
// build names a release server and the installed pack is missing, incomplete
// or of another version.
void start_data_download_when_due(App& app, std::string_view release_url = RELEASE_URL);

}  // namespace kc
