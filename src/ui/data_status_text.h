#pragma once
// The data-pack line of the Updates page and whether the page offers the
// download.

#include <cstddef>
#include <optional>
#include <string>

#include "data/data_download.h"
#include "data/data_pack.h"

namespace kc {

// What the loaded catalogues hold; no star count while no star catalogue is
// loaded.
struct CatalogueCounts {
  std::optional<size_t> stars;
  size_t exoplanet_systems = 0;
  size_t deep_sky_objects = 0;
};

// The running download, its failure, or the installed pack (pack null: none).
std::string data_status_text(const DataStatus& status, const DataPackInfo* pack, const CatalogueCounts& counts);

// Offered unless a download runs or a complete pack of this build's data
// version is installed.
bool data_download_offered(const DataStatus& status, const DataPackInfo* pack);

}  // namespace kc
