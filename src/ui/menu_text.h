#pragma once
// Texts of the menu pages that depend on nothing but their inputs: the word
// wrap of the data-pack status, digit grouping and the update channel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kc {

// Characters per line of the data-pack status for a content area w pixels
// wide at UI scale s: one 7.2 s cell each, never fewer than 40.
size_t status_wrap_limit(float w, float s);

// Breaks text at its spaces into lines of at most limit bytes where it can (a
// longer word stands alone). Two spaces in a row keep an empty word between
// them. There is always at least one line.
std::vector<std::string> wrap_words(std::string_view text, size_t limit);

// 1234567 as "1,234,567".
std::string group_thousands(uint64_t n);

}  // namespace kc
