#include "data/utf8_text.h"

namespace kc {
namespace {

constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";

// The length of the well-formed sequence at p, or 0 when it is not one; then
// *maximal holds the length of the maximal invalid subpart (at least 1).
size_t sequence_length(const uint8_t* p, size_t size, size_t* maximal) {
  uint8_t b = p[0];
  *maximal = 1;
  if (b < 0x80) return 1;
  size_t n;
  uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < n; ++i) {
    if (i >= size) return 0;
    uint8_t c = p[i];
    bool ok = i == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return 0;
    *maximal = i + 1;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t size = bytes.size();
  for (size_t i = 0; i < size;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t maximal;
    size_t n = sequence_length(p + i, size - i, &maximal);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8_lossy(std::string& out, const uint8_t* bytes, size_t size) {
  size_t run = 0;  // start of the pending run of valid bytes
  size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    size_t maximal;
    size_t n = sequence_length(bytes + i, size - i, &maximal);
    if (n > 0) {
      i += n;
      continue;
    }
    out.append(reinterpret_cast<const char*>(bytes + run), i - run);
    out += REPLACEMENT;
    i += maximal;
    run = i;
  }
  out.append(reinterpret_cast<const char*>(bytes + run), size - run);
}

}  // namespace kc
