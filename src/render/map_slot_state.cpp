#include "render/map_slot_state.h"

#include "render/renderer.h"

namespace kc {

// The renderer keeps no planet-map slots yet, so every body draws its
// procedural surface.
bool map_slot_loaded(const Renderer& renderer, uint32_t slot) {
  (void)renderer;
  (void)slot;
  return false;
}

}  // namespace kc
