#include "data/utf8_text.h"

#include "base/utf8.h"

namespace kc {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Whether the character that next_utf8 read from text[begin, end) is well
// formed: anything but U+FFFD is, and U+FFFD only when written out as such.
bool well_formed(std::string_view text, size_t begin, size_t end, char32_t c) {
  return c != REPLACEMENT_CHARACTER || text.substr(begin, end - begin) == REPLACEMENT;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t begin = i;
    char32_t c = next_utf8(bytes, i);
    if (!well_formed(bytes, begin, i, c)) return false;
  }
  return true;
}

void append_utf8_lossy(std::string& out, const uint8_t* bytes, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  size_t run = 0;  // start of the pending run of well-formed bytes
  for (size_t i = 0; i < size;) {
    size_t begin = i;
    char32_t c = next_utf8(text, i);
    if (well_formed(text, begin, i, c)) continue;
    out.append(text.substr(run, begin - run));
    out.append(REPLACEMENT);
    run = i;
  }
  out.append(text.substr(run));
}

}  // namespace kc
