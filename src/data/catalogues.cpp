#include "data/catalogues.h"

#include "data/deep_sky_catalogue.h"
#include "data/exoplanet_catalogue.h"
#include "data/star_catalogue.h"

namespace kc {

void load_catalogues(const std::filesystem::path& folder) {
  // Each phase stands alone: a failed file never skips the next one.
  load_star_catalogue(folder);
  load_exoplanet_catalogue(folder);
  load_deep_sky_catalogue(folder);
  CATALOGUE_GENERATION.fetch_add(1);
}

}  // namespace kc
