#pragma once
// Facts about the running process that must be taken at start-up.

#include <filesystem>

namespace kc {

// Reads the executable's path once. On Linux the path of a running program
// that was replaced by a rename reads "... (deleted)", so it is taken before an
// update can replace the file, and kept for the relaunch.
void remember_executable_path();

// The path taken at start-up; empty when it could not be found.
const std::filesystem::path& executable_path();

}  // namespace kc
