#pragma once
// Saving a screenshot: the folder and file name, one writer thread per
// screenshot, and the report of a failed write back to the main thread.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/channel.h"
#include "render/screenshot.h"

namespace kc {

struct App;

inline constexpr double SCREENSHOT_TOAST_SECONDS = 5.0;

// The App's ends of the writers' failure channel: each writer holds a copy of
// `report` and sends the error text of a failed write.
struct ScreenshotWriters {
  Sender<std::string> report;
  Receiver<std::string> failures;

  ScreenshotWriters() {
    auto [tx, rx] = make_channel<std::string>();
    report = std::move(tx);
    failures = std::move(rx);
  }
};

// "$HOME/Pictures/Korvane Cosmos", or the relative folder "screenshots" when
// HOME is unset or empty.
std::filesystem::path screenshot_folder(const char* home);

// "korvane-{unix seconds}.png"; a clock before 1970 counts as 0.
std::string screenshot_file_name(int64_t unix_seconds);

// Names the file, shows "Screenshot saved: {path}" for 5 s and starts the
// detached writer thread. Failing to start it is fatal.
void save_screenshot(App& app, ScreenshotImage image);

// Replaces the toast with "Screenshot failed: {}" for every write that failed
// since the last frame.
void take_screenshot_failures(App& app);

}  // namespace kc
