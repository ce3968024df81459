/*
 * Reads environment variables, folding unset and empty into nothing; the folder lookup builds on
 * the value lookup and accepts only values starting with a slash.
 */
#include "base/environment.h"

#include <cstdlib>

namespace kc {

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> xdg_base_folder(const char* name) {
  std::optional<std::string> value = environment_value(name);
  if (!value || !value->starts_with('/')) return std::nullopt;
  return std::filesystem::path(*value);
}

}  // namespace kc
