#include "data/star_catalogue.h"

namespace kc {

SharedSlot<StarCatalogue>& star_catalogue_slot() {
  static SharedSlot<StarCatalogue> slot;
  return slot;
}

}  // namespace kc
