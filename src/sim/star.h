#pragma once
// Star identities and star records: the one form in which named, catalogue and
// procedural stars are handed around.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/math/vec3.h"

namespace kc {

// The identity of a star.
struct ObjectId {
  enum Tag : uint16_t {
    Named = 0,            // row of NAMED_STARS
    Catalogue = 1,        // index into the star catalogue
    Procedural = 2,       // ordinary procedural star: number within a 5 ly cell
    BrightProcedural = 3, // bright procedural star: number within a 100 ly cell
    None = 0xFFFF,
  };

  Tag tag = None;
  uint16_t row = 0;     // Named
  uint32_t index = 0;   // Catalogue
  uint16_t number = 0;  // Procedural, BrightProcedural
  std::array<int32_t, 3> cell{};  // Procedural, BrightProcedural

  static constexpr ObjectId named(uint16_t row) { return {Named, row, 0, 0, {}}; }
  static constexpr ObjectId catalogue(uint32_t index) { return {Catalogue, 0, index, 0, {}}; }
  static constexpr ObjectId procedural(uint16_t number, std::array<int32_t, 3> cell) {
    return {Procedural, 0, 0, number, cell};
  }
  static constexpr ObjectId bright(uint16_t number, std::array<int32_t, 3> cell) {
    return {BrightProcedural, 0, 0, number, cell};
  }
  static constexpr ObjectId none() { return {}; }

  constexpr bool is_none() const { return tag == None; }
  constexpr bool is_procedural() const { return tag == Procedural || tag == BrightProcedural; }

  // Equal when the tags and the fields the tag uses are equal.
  constexpr bool operator==(const ObjectId& o) const {
    if (tag != o.tag) return false;
    switch (tag) {
      case Named: return row == o.row;
      case Catalogue: return index == o.index;
      case Procedural:
      case BrightProcedural: return number == o.number && cell == o.cell;
      default: return true;
    }
  }
};

struct ObjectIdHash {
  size_t operator()(const ObjectId& id) const noexcept;
};

enum class StarClass : uint8_t { MainSequence = 0, Giant = 1, Supergiant = 2, WhiteDwarf = 3, BlackHole = 4 };

// A table value of 5 or more reads as main sequence.
constexpr StarClass star_class_from_code(unsigned code) {
  return code <= 4 ? static_cast<StarClass>(code) : StarClass::MainSequence;
}

// The small fields come last, so that a record has no padding but its last
// three bytes: a batch near the Sun holds up to 200000 catalogue stars as records.
struct StarRecord {
  ObjectId id;
  double mass = 0;         // solar masses
  double radius = 0;       // solar radii (event horizon for a black hole)
  double luminosity = 0;   // solar luminosities, bolometric
  double temperature = 0;  // kelvin
  Vec3 position;           // light-years, galactic frame
  double brightness_luminosity = 0;  // what point_brightness and the sprites use
  std::array<float, 3> colour{1, 1, 1};  // linear RGB, brightest channel 1
  StarClass star_class = StarClass::MainSequence;
};
static_assert(sizeof(StarRecord) == 104);

enum class PopulationType : uint8_t {
  O = 0, B = 1, A = 2, F = 3, G = 4, K = 5, M = 6, WhiteDwarf = 7, Giant = 8, Supergiant = 9, BlackHole = 10,
};

inline constexpr std::array<double, 11> POPULATION_SHARES = {0.00003, 0.0013, 0.006, 0.029, 0.072, 0.115,
                                                             0.715,   0.055,  0.0065, 0.00006, 0.0003};

}  // namespace kc

template <>
struct std::hash<kc::ObjectId> : kc::ObjectIdHash {};
