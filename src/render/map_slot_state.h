#pragma once
// What the renderer can say about a planet-map slot to the code that builds
// the body records.

#include <cstdint>

namespace kc {

struct Renderer;

// Whether the renderer holds the loaded maps of the slot, ready to draw.
bool map_slot_loaded(const Renderer& renderer, uint32_t slot);

}  // namespace kc
