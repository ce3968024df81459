#pragma once
// The chosen data pack: its folder, version, planet-map table, size and
// completeness, shared read-only through a process-wide slot.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/shared_slot.h"

namespace kc {

// One planet-map entry of the pack manifest.
struct PackTexture {
  std::string name;     // the body name, ASCII lower-cased
  std::string credit;
  std::optional<std::filesystem::path> color;   // each present only when the file exists
  std::optional<std::filesystem::path> aux;
  std::optional<std::filesystem::path> clouds;
  std::optional<std::filesystem::path> ring;
  uint32_t w = 0;       // width in pixels
  float gain = 1.0f;    // brightness factor
  std::array<float, 3> mean{0.3f, 0.3f, 0.3f};  // mean colour
};

struct DataPackInfo {
  std::filesystem::path folder;
  std::string version;
  std::vector<PackTexture> textures;  // a body's map slot is its entry's position here
  uint64_t total_bytes = 0;
  bool complete = false;
};

// The slot of the chosen pack; empty until a pack is published.
inline SharedSlot<DataPackInfo>& data_pack_slot() {
  static SharedSlot<DataPackInfo> slot;
  return slot;
}

// The chosen pack, or null when none is published.
inline std::shared_ptr<const DataPackInfo> data_pack_info() { return data_pack_slot().get(); }

}  // namespace kc
