#pragma once
// UTF-8 decoding for text that may come from outside the program (catalogue
// names, bookmark names, the settings file, typed text): an ill-formed
// sequence becomes U+FFFD and the reader never looks past the end of the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kc {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// One decoded scalar value; valid is false for an ill-formed part, whose code
// is U+FFFD.
struct Utf8Char {
  char32_t code = REPLACEMENT_CHARACTER;
  bool valid = false;
};

// The scalar value that starts at text[i], advancing i past it. Each maximal
// ill-formed part (a stray continuation byte, a cut-off sequence, an overlong
// form, a surrogate, a value above U+10FFFF) is one U+FFFD, so a bad byte
// never swallows the good character after it. Requires i < text.size().
constexpr Utf8Char decode_utf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i++);
  if (b0 < 0x80) return {b0, true};
  int extra = 0;
  char32_t cp = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return {};
    const uint8_t b = byte(i);
    if (b < lo || b > hi) return {};  // the byte starts the next character
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return {cp, true};
}

// decode_utf8's value alone.
constexpr char32_t next_utf8(std::string_view text, size_t& i) { return decode_utf8(text, i).code; }

// Appends the UTF-8 form of a scalar value (the caller keeps it a character:
// below U+110000 and not a surrogate).
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The number of scalar values next_utf8 reads from the text; for valid UTF-8
// the number of bytes that are not continuation bytes.
constexpr size_t utf8_length(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) next_utf8(text, i);
  return n;
}

constexpr bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (!decode_utf8(bytes, i).valid) return false;
  }
  return true;
}

// Appends bytes to out as UTF-8 text, each ill-formed part replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);
inline void append_utf8_lossy(std::string& out, const uint8_t* bytes, size_t size) {
  append_utf8_lossy(out, std::string_view(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace kc
