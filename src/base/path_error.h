#pragma once
// A failure named by the file or folder it concerns: the system's words alone
// ("Not a directory") do not tell the user what to mend.

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kc {

// "{path}: {error}".
inline std::string at_path(const std::filesystem::path& path, std::string_view error) {
  return fmt::format("{}: {}", path.string(), error);
}

}  // namespace kc
