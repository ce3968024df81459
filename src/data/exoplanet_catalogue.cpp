#include "data/exoplanet_catalogue.h"

namespace kc {

SharedSlot<ExoplanetCatalogue>& exoplanet_slot() {
  static SharedSlot<ExoplanetCatalogue> slot;
  return slot;
}

std::shared_ptr<const ExoplanetCatalogue> exoplanet_catalogue() { return exoplanet_slot().get(); }

}  // namespace kc
