#pragma once
// Real exoplanet systems: the planets the catalogue lists for a catalogue star,
// with whatever the catalogue leaves out drawn from the star's seed.

#include <cstddef>
#include <cstdint>

#include "data/exoplanet_catalogue.h"
#include "sim/system.h"

namespace kc {

// The number of planets listed for a catalogue star; 0 without an entry.
size_t exoplanet_count(const ExoplanetCatalogue& catalogue, uint32_t star_index);
// The same, in the loaded catalogue; 0 when none is loaded.
size_t exoplanet_count(uint32_t star_index);

// The host star as body 0 and one body per usable planet of the entry.
PlanetarySystem exoplanet_system(const StarRecord& star, const ExoSystem& entry);

}  // namespace kc
