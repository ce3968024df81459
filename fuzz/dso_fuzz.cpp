// "dso.json" text into the deep-sky catalogue; every kept object has unit axes
// or zero ones, and a ratio within its clamp.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/deep_sky_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kc::Result<kc::DeepSkyCatalogue> catalogue =
      kc::parse_deep_sky_catalogue(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!catalogue) {
    if (catalogue.message().empty()) __builtin_trap();
    return 0;
  }
  for (const kc::DeepSkyObject& o : *catalogue) {
    if (!(o.distance > 0) || !(o.axis_ratio >= 0.05 && o.axis_ratio <= 1)) __builtin_trap();
    const double l = kc::length(o.view_dir);
    if (std::isfinite(l) && l != 0 && std::abs(l - 1) > 1e-9) __builtin_trap();
  }
  return 0;
}
