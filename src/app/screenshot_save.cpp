/*
 * Writes each screenshot on its own detached thread, so the caller does not wait for the PNG to be
 * written. save_screenshot derives the path from HOME and the clock and announces success early. A
 * writer that fails sends its error text through the channel, and take_screenshot_failures empties
 * that channel without blocking.
 */
#include "app/screenshot_save.h"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "app/app.h"
#include "base/thread.h"
#include "render/png_writer.h"

namespace kc {

std::filesystem::path screenshot_folder(const char* home) {
  if (home == nullptr || *home == '\0') return "screenshots";
  return std::filesystem::path(home) / "Pictures" / "Korvane Cosmos";
}

std::string screenshot_file_name(int64_t unix_seconds) {
  return fmt::format("korvane-{}.png", unix_seconds < 0 ? 0 : unix_seconds);
}

void save_screenshot(App& app, ScreenshotImage image) {
  const std::filesystem::path folder = screenshot_folder(std::getenv("HOME"));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const std::filesystem::path path = folder / screenshot_file_name(now.count());
  // Shown at once; a failed write replaces it when the writer reports back.
  show_toast(app, fmt::format("Screenshot saved: {}", path.string()), SCREENSHOT_TOAST_SECONDS);
  // The thread owns copies of all it uses and does not touch app, because it may still be writing
  // after this function, or even the App, is gone.
  spawn_thread("", [folder = folder.string(), path = path.string(), image = std::move(image),
                    report = app.screenshots.report] {
    if (std::optional<std::string> error = save_screenshot_png(folder, path, image)) report.send(*error);
  }).detach();
}

void take_screenshot_failures(App& app) {
  while (std::optional<std::string> error = app.screenshots.failures.try_recv()) {
    show_toast(app, fmt::format("Screenshot failed: {}", *error), SCREENSHOT_TOAST_SECONDS);
  }
}

}  // namespace kc
