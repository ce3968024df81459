#pragma once
// The data pack's planet-map files as the renderer takes them, rebuilt only
// when another pack is published.

#include <memory>
#include <vector>

#include "data/data_pack.h"
#include "render/texture_loader.h"

namespace kc {

struct PlanetMapTable {
  std::shared_ptr<const DataPackInfo> pack;  // the pack `files` was built from
  std::vector<PlanetMapFiles> files;         // one per entry of its texture table
};

// The files of `pack` (null: no data pack, and null comes back).
const std::vector<PlanetMapFiles>* planet_map_files(PlanetMapTable& table, std::shared_ptr<const DataPackInfo> pack);

}  // namespace kc
