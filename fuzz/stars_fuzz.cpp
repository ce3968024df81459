// "stars.bin" bytes into the star columns.

#include <cstddef>
#include <cstdint>
#include <span>

#include "data/star_catalogue.h"

// Traps when an accepted catalogue has columns that disagree with its star count, or more stars
// than the input's size allows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kc::Result<kc::StarCatalogue> catalogue = kc::parse_star_catalogue(std::span(data, size), {});
  if (catalogue) {
    const kc::StarCatalogue& c = *catalogue;
    const size_t n = c.star_count();
    // Two stars need 16 + 48 = 64 bytes, so accepting two from 63 traps.
    if (c.star_luminosity.size() != n || c.star_tycho.size() != n || c.star_flags.size() != n ||
        16 + 24 * n > size) {
      __builtin_trap();
    }
  }
  return 0;
}
