#pragma once
// The kind code of a body, shared by the star-system bodies, the GPU body
// records and the display names.

#include <array>
#include <cstdint>
#include <string_view>

namespace kc {

enum class BodyKind : uint8_t {
  Star = 0,
  Barren = 1,
  Desert = 2,
  Terra = 3,
  Ocean = 4,
  Ice = 5,
  Lava = 6,
  Greenhouse = 7,
  GasGiant = 8,
  IceGiant = 9,
  BlackHole = 10,
};

// Planets and moons take the codes 1..9 of BodyKind.
using PlanetKind = BodyKind;

inline constexpr std::array<std::string_view, 11> BODY_KIND_NAMES = {
    "Star",       "Barren world", "Desert world",     "Terra (life-bearing)", "Ocean world", "Ice world",
    "Lava world", "Greenhouse world", "Gas giant", "Ice giant",            "Black hole",
};

constexpr uint8_t code(BodyKind k) { return static_cast<uint8_t>(k); }
// The rocky kinds, which carry terrain.
constexpr bool is_rocky(BodyKind k) { return code(k) >= 1 && code(k) <= 7; }
constexpr bool is_giant(BodyKind k) { return k == BodyKind::GasGiant || k == BodyKind::IceGiant; }
constexpr std::string_view body_kind_name(BodyKind k) {
  return code(k) < BODY_KIND_NAMES.size() ? BODY_KIND_NAMES[code(k)] : std::string_view{"?"};
}

}  // namespace kc
