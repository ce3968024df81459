#pragma once
// Environment variables that name folders.

#include <filesystem>
#include <optional>
#include <string>

namespace kc {

// The variable's value when it is set and not empty; an empty value counts
// as unset.
std::optional<std::string> environment_value(const char* name);

// A base folder variable by the XDG Base Directory rules (XDG_CONFIG_HOME,
// XDG_DATA_HOME): its value when it is an absolute path. An empty or relative
// value counts as unset.
std::optional<std::filesystem::path> xdg_base_folder(const char* name);

}  // namespace kc
