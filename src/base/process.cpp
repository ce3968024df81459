/*
 * Resolves the /proc/self/exe link into a file-wide variable; executable_path returns a reference
 * to it, empty until remember_executable_path succeeds.
 */
#include "base/process.h"

#include <system_error>

namespace kc {
namespace {
std::filesystem::path g_executable;
}

void remember_executable_path() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  g_executable = ec ? std::filesystem::path{} : p;
}

const std::filesystem::path& executable_path() { return g_executable; }

}  // namespace kc
