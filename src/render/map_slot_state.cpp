/*
 * Looks the slot up without inserting it; unknown, pending and unavailable slots all give false.
 */
#include "render/map_slot_state.h"

#include "render/renderer.h"

namespace kc {

bool map_slot_loaded(const Renderer& renderer, uint32_t slot) {
  auto found = renderer.map_slots.find(slot);
  return found != renderer.map_slots.end() && found->second.state == PlanetMapEntry::State::Loaded;
}

}  // namespace kc
