#pragma once
// Saving the current place as a bookmark.

#include <cstddef>
#include <string>
#include <string_view>

namespace kc {

struct App;

inline constexpr size_t BOOKMARK_NAME_CHARACTERS = 60;

// Appends a bookmark of the camera's place, view and time, named after the
// selection (or the location) and the date; saves the settings file at once.
void add_bookmark(App& app);

// The first `characters` code points of UTF-8 text, never cut inside one.
std::string utf8_prefix(std::string_view text, size_t characters);

}  // namespace kc
