/*
 * Compares pack pointers, not contents: an unchanged pack gets the cached vector back untouched,
 * and a null pack empties it.
 */
#include "app/planet_map_table.h"

namespace kc {

const std::vector<PlanetMapFiles>* planet_map_files(PlanetMapTable& table, std::shared_ptr<const DataPackInfo> pack) {
  if (pack != table.pack) {
    table.files.clear();
    if (pack) {
      for (const PackTexture& t : pack->textures) table.files.push_back({t.color, t.aux, t.clouds, t.ring});
    }
    table.pack = std::move(pack);
  }
  return table.pack ? &table.files : nullptr;
}

}  // namespace kc
