/*
 * Builds the failure text once and sends it to standard error, flushed at once, and then to the
 * error log, which gets it without the extra line break.
 */
#include "app/startup.h"

#include <cstdio>

#include "base/crash.h"

namespace kc {

std::string startup_failure_message(std::string_view error) {
  std::string m = "Korvane Cosmos failed to start: ";
  m += error;
  m += "\n\nA GPU with Vulkan (Linux/Windows) or DirectX 12 (Windows) support and up-to-date drivers is required.\n";
  return m;
}

void report_startup_failure(std::string_view error) {
  std::string m = startup_failure_message(error);
  std::string shown = m + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
  write_error_log(m);
}

}  // namespace kc
