#pragma once
// The universe seed in force, process-wide. Written by the run function, by the
// per-frame update on a seed change and by the star streamer for each request;
// read by naming, search and the seeding of star systems.

#include <atomic>
#include <cstdint>

namespace kc {

inline std::atomic<uint64_t> UNIVERSE_SEED{0};

inline uint64_t universe_seed() { return UNIVERSE_SEED.load(std::memory_order_relaxed); }
inline void set_universe_seed(uint64_t seed) { UNIVERSE_SEED.store(seed, std::memory_order_relaxed); }

}  // namespace kc
