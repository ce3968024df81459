#pragma once
// From a star's identity back to the star: its record and the stable seed of
// its planetary system.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "sim/star.h"

namespace kc {

// Position of every star of the streamed star list in that list.
using StarIndex = std::unordered_map<ObjectId, uint32_t>;

// Each star's position in the list, by identity.
StarIndex build_star_index(std::span<const StarRecord> stars);

// The root seed of a star's planetary system. Named and catalogue stars keep
// theirs in every universe; procedural stars change with the universe seed.
uint64_t object_seed(const ObjectId& id);

// The star's record: from the streamed list when it holds the star, else from
// the named-star table or the loaded star catalogue; none for a procedural star
// that is not streamed.
std::optional<StarRecord> resolve_object(std::span<const StarRecord> local_stars, const StarIndex& star_index,
                                         const ObjectId& id);

}  // namespace kc
