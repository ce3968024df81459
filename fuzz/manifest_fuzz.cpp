// "manifest.json" text into a pack description. The folder does not exist, so
// only the reading of the text and of the listed paths is exercised.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/data_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<kc::DataPackInfo> info = kc::parse_pack_manifest("/nonexistent-korvane-fuzz-pack", text);
  // Nothing exists inside a missing folder, and nothing outside it may be looked at.
  if (info) {
    for (const kc::PackTexture& t : info->textures) {
      if (t.color || t.aux || t.clouds || t.ring) __builtin_trap();
    }
  }
  return 0;
}
