#pragma once
// The universe seed in force, process-wide. Written on the main thread only:
// by the run function and by the per-frame update on a seed change; read by
// naming, search and the seeding of star systems. The star streamer draws each
// batch with the seed of its request instead.

#include <atomic>
#include <cstdint>

namespace kc {

inline std::atomic<uint64_t> UNIVERSE_SEED{0};

inline uint64_t universe_seed() { return UNIVERSE_SEED.load(std::memory_order_relaxed); }
inline void set_universe_seed(uint64_t seed) { UNIVERSE_SEED.store(seed, std::memory_order_relaxed); }

}  // namespace kc
