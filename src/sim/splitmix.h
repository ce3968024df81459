#pragma once
// SplitMix64, the generator behind all procedural content: equal seeds give
// equal universes.

#include <cstdint>

namespace kc {

inline constexpr uint64_t SPLITMIX_GAMMA = 0x9E3779B97F4A7C15ull;

// The inverse of SPLITMIX_GAMMA modulo 2^64 (it is odd), by Newton's
// iteration: each step doubles the bits that are right.
inline constexpr uint64_t SPLITMIX_GAMMA_INVERSE = [] {
  uint64_t x = SPLITMIX_GAMMA;  // right in the lowest 3 bits
  for (int i = 0; i < 5; ++i) x *= 2 - SPLITMIX_GAMMA * x;
  return x;
}();
static_assert(SPLITMIX_GAMMA * SPLITMIX_GAMMA_INVERSE == 1);

constexpr uint64_t splitmix_finalise(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The output a generator with state v would give next, without keeping state.
constexpr uint64_t mix64(uint64_t v) { return splitmix_finalise(v + SPLITMIX_GAMMA); }

// A uniform value in [0, 1) from 64 random bits.
constexpr double unit_f64(uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

struct SplitMix64 {
  uint64_t state = 0;

  static constexpr SplitMix64 seeded(uint64_t seed) { return SplitMix64{seed}; }

  constexpr uint64_t next_u64() {
    state += SPLITMIX_GAMMA;
    return splitmix_finalise(state);
  }
  constexpr double next_f64() { return unit_f64(next_u64()); }

  // The draws taken since the generator was at state `from`.
  constexpr uint64_t draws_since(uint64_t from) const { return (state - from) * SPLITMIX_GAMMA_INVERSE; }
};

}  // namespace kc
