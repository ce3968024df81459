#pragma once
// The "texture-loader" threads: one per planet-map slot, each reading the
// slot's map files and sending one PlanetMapSet back to the renderer.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/channel.h"
#include "render/texture_file.h"

namespace kc {

// The map files of one slot of the data pack's texture table.
struct PlanetMapFiles {
  std::optional<std::filesystem::path> color;
  std::optional<std::filesystem::path> aux;
  std::optional<std::filesystem::path> clouds;
  std::optional<std::filesystem::path> ring;
};

// The loaded maps of one slot; a map is absent when it has no file or its file
// failed. `generation` is the job's, so the renderer can drop results of jobs
// started before its slots were last forgotten.
struct PlanetMapSet {
  std::optional<DecodedTexture> color;
  std::optional<DecodedTexture> aux;
  std::optional<DecodedTexture> clouds;
  std::optional<DecodedTexture> ring;
  uint32_t slot = 0;
  uint64_t generation = 0;
};

struct PlanetMapJob {
  uint32_t slot = 0;
  std::optional<std::filesystem::path> color;
  std::optional<std::filesystem::path> aux;
  std::optional<std::filesystem::path> clouds;
  std::optional<std::filesystem::path> ring;
  bool bc_supported = false;
  uint32_t size_limit = 2048;  // the largest width loaded, in texels
  uint64_t generation = 0;
  Sender<PlanetMapSet> sender;
};

// Ring maps are small strips: they load with this limit whatever the quality.
inline constexpr uint32_t RING_SIZE_LIMIT = 16384;

// 2048, 4096 or 8192 texels for quality 0, 1 and 2 (2 for anything higher),
// never above the device's largest 2-D texture.
uint32_t planet_map_size_limit(uint32_t quality, uint32_t max_texture_size);

// Loads colour, auxiliary, clouds and ring in that order, each on its own, and
// sends the set; a renderer that is gone is no failure.
void texture_loader_main(PlanetMapJob job);

// Runs texture_loader_main on a detached thread named "texture-loader"; false
// when no thread could be started.
bool start_texture_loader(PlanetMapJob job);

}  // namespace kc
