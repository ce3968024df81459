#pragma once
// UTF-8 checks and the lossy conversion of file bytes into text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kc {

bool is_valid_utf8(std::string_view bytes);

// Appends bytes to out as UTF-8 text, each maximal invalid subsequence
// replaced by one U+FFFD (the Unicode standard's recommended practice).
void append_utf8_lossy(std::string& out, const uint8_t* bytes, size_t size);

}  // namespace kc
