// "names.bin" bytes into the name columns; every name must lie inside the text
// and the lower-case text must keep its offsets.

#include <cstddef>
#include <cstdint>
#include <span>

#include "data/star_catalogue.h"
#include "base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kc::StarCatalogue c;
  kc::parse_star_names(std::span(data, size), c);
  if (c.name_offset.empty()) {
    if (!c.name_entry_first.empty() || !c.name_text.empty()) __builtin_trap();
    return 0;
  }
  if (c.name_offset.back() != c.name_text.size() || c.name_text_lower.size() != c.name_text.size() ||
      c.name_entry_first.size() != c.name_entry_star.size() + 1 || c.name_star.size() + 1 != c.name_offset.size() ||
      !kc::is_valid_utf8(c.name_text)) {
    __builtin_trap();
  }
  for (size_t k = 0; k + 1 < c.name_offset.size(); ++k) {
    if (c.name_offset[k] > c.name_offset[k + 1]) __builtin_trap();
  }
  return 0;
}
