// "exoplanets.json" text into the exoplanet catalogue.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/exoplanet_catalogue.h"

// Passes the raw bytes to the parser as text and traps if a refusal has an empty message; accepted
// catalogues are not inspected.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kc::Result<kc::ExoplanetCatalogue> catalogue =
      kc::parse_exoplanet_catalogue(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!catalogue && catalogue.message().empty()) __builtin_trap();
  return 0;
}
