/*
 * Picks a present mode from those the surface offers and sizes growable buffers; both are pure
 * functions that keep no state.
 */
#include "render/frame_rules.h"

#include <algorithm>
#include <bit>

namespace kc {

PresentMode choose_present_mode(uint32_t vsync, std::span<const PresentMode> offered) {
  auto has = [&](PresentMode mode) { return std::find(offered.begin(), offered.end(), mode) != offered.end(); };
  switch (vsync) {
    case 0:
      if (has(PresentMode::Immediate)) return PresentMode::Immediate;
      if (has(PresentMode::Mailbox)) return PresentMode::Mailbox;
      // Returned without looking it up in the offered list, so an empty list gives Fifo too.
      return PresentMode::Fifo;
    case 2:
      return has(PresentMode::Mailbox) ? PresentMode::Mailbox : PresentMode::Fifo;
    default:
      return PresentMode::Fifo;
  }
}

uint32_t grown_capacity(uint32_t capacity, uint64_t needed) {
  if (needed <= capacity) return capacity;
  constexpr uint64_t LARGEST = uint64_t{1} << 31;  // the largest power of two a u32 holds
  // Needing 5 records with room for 4 gives 8. The cap comes first because bit_ceil past 2^31
  // would not fit the result.
  return static_cast<uint32_t>(std::bit_ceil(std::min(needed, LARGEST)));
}

}  // namespace kc
