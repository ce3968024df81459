#pragma once
// The program's version, the release feed it checks, and the two release
// jobs (check and install) that report over the App's update channel.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.h"

namespace kc {

inline constexpr const char* APP_VERSION = "0.4.2";

// The HTTPS URL of the release feed, ending in "/latest.json"; a build setting
// (the CMake cache variable KC_RELEASE_URL). Empty when the build names no
// server: a check then fails at once and reaches no host.
extern const std::string_view RELEASE_URL;

// A newer release as the feed announces it.
struct ReleaseInfo {
  std::string version;  // leading "v" and "V" removed
  std::string url;
  std::string sha256;   // lower-case
  std::string notes;    // at most 2000 characters
  uint64_t published = 0;
};

inline ReleaseInfo clone_release_info(const ReleaseInfo& r) { return r; }

// What the release workers send to the App.
struct UpdateMessage {
  struct UpToDate {};
  struct Available {
    ReleaseInfo release;
  };
  struct Progress {
    float fraction = 0;  // of the download received so far, in [0, 1]
  };
  struct Installed {};
  struct Failed {
    std::string message;  // shown to the user
  };
  std::variant<UpToDate, Available, Progress, Installed, Failed> value;

  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
};

// The App's update block: both ends of the update channel (each job gets a
// copy of the sending end), the status line, the known release, when the last
// check began, and the busy and restart-pending flags.
struct UpdateState {
  Sender<UpdateMessage> sender;
  Receiver<UpdateMessage> receiver;
  std::string status = "Not checked yet.";
  std::optional<ReleaseInfo> release;
  std::chrono::steady_clock::time_point last_check = std::chrono::steady_clock::now();
  bool busy = false;             // a check or an install runs
  bool restart_pending = false;  // an update was installed
  std::vector<std::string> auto_installed;  // digests of the releases installed automatically in this run
};

// A fresh state with a new channel.
UpdateState make_update_state();

// Starts the release check thread unless a job is busy.
void start_update_check(UpdateState& state);

// Starts installing the known release unless there is none or a job is busy.
void start_update_install(UpdateState& state);

// Bodies of the two job threads. The install sends UpToDate, and downloads
// nothing, when the executable already is the release.
void update_check_main(Sender<UpdateMessage> sender);
void update_install_main(Sender<UpdateMessage> sender, ReleaseInfo release);

inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{14400};

// Whether the periodic check is due: no restart pending and the interval has
// passed since the last check began. The caller also asks check_updates.
bool update_check_due(const UpdateState& state, std::chrono::steady_clock::time_point now);

// Takes every waiting message, in order, and sets the status line, the busy
// and restart-pending flags and the known release from each. Returns the last
// message of this frame, on which the caller acts (install, toasts, restart);
// nothing when none was waiting.
std::optional<UpdateMessage> drain_update_messages(UpdateState& state);

// A version text as a list of numbers: trimmed, leading "v"/"V" removed, split
// at ".", "-" and "+", read up to the first piece that is not a number.
std::vector<uint64_t> parse_version(std::string_view text);

// Whether remote is a later version than local; missing numbers count as 0.
bool version_is_newer(const std::vector<uint64_t>& remote, const std::vector<uint64_t>& local);

// The update channel as the Updates page shows it: RELEASE_URL without its
// scheme and its "/latest.json", or "(not configured)".
std::string update_channel_text(std::string_view release_url = RELEASE_URL);

// Starts the executable taken at start-up again (no arguments, everything
// else inherited) and ends this process with exit code 0, whether or not the
// start succeeded. The caller saves the settings first.
[[noreturn]] void relaunch();

}  // namespace kc
