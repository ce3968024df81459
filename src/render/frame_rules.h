#pragma once
// Rules of the frame renderer that need no GPU: the present-mode choice and the
// growth of the per-frame buffers.

#include <cstdint>
#include <span>

namespace kc {

// Present modes with the GPU layer's values.
enum class PresentMode : uint32_t { Fifo = 1, FifoRelaxed = 2, Immediate = 3, Mailbox = 4 };

// The present mode for a V-Sync setting (0 off, 1 on, 2 mailbox) among the
// modes the surface offers: 0 takes Immediate, else Mailbox, else Fifo; 2 takes
// Mailbox, else Fifo; anything else Fifo.
PresentMode choose_present_mode(uint32_t vsync, std::span<const PresentMode> offered);

// The capacity in records of a growable buffer that must hold `needed`
// records: unchanged while it fits, else the smallest power of two that holds
// them. Buffers never shrink.
uint32_t grown_capacity(uint32_t capacity, uint64_t needed);

}  // namespace kc
