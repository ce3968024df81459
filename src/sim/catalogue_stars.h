#pragma once
// Stars of the real catalogue as records and names. The caller keeps index
// below the catalogue's star count; a name number past the catalogue's names
// (one kept from before a reload) reads as an empty text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/star_catalogue.h"
#include "sim/star.h"

namespace kc {

StarRecord catalogue_star_record(const StarCatalogue& catalogue, uint32_t index);
// Galactic-frame position in light-years.
Vec3 catalogue_star_position(const StarCatalogue& catalogue, uint32_t index);
// The display name: the first catalogue name, else the Tycho-2 designation,
// else "Star <index>".
std::string catalogue_star_name(const StarCatalogue& catalogue, uint32_t index);
// Every catalogue name of the star in order, then its Tycho-2 designation.
std::vector<std::string> catalogue_star_names(const StarCatalogue& catalogue, uint32_t index);
// Name number k, borrowed from the catalogue's name text.
std::string_view catalogue_name_at(const StarCatalogue& catalogue, uint32_t k);

}  // namespace kc
