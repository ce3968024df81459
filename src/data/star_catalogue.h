#pragma once
// The real star catalogue of a data pack, held as columns: the star streamer
// scans the position and luminosity columns of every star, so each field is its
// own array. Published once loaded and never changed afterwards; a reload swaps
// in a new catalogue whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/shared_slot.h"

namespace kc {

struct StarCatalogue {
  // One element per star, at the star's index.
  std::vector<std::array<float, 3>> star_position;  // ly from the Sun, galactic-frame axes
  std::vector<float> star_luminosity;                // brightness luminosity, solar units
  std::vector<uint16_t> star_temperature;            // kelvin
  std::vector<int16_t> star_abs_magnitude;           // thousandths of a magnitude
  std::vector<uint8_t> star_class;                   // StarClass code as stored
  std::vector<uint8_t> star_flags;
  std::vector<std::array<uint16_t, 3>> star_tycho;   // first part 0: no Tycho-2 identifier

  // Names. Entry e owns names name_entry_first[e] .. name_entry_first[e + 1];
  // name k is name_text[name_offset[k] .. name_offset[k + 1]). Both index
  // columns end with a closing value, unless the names are absent altogether.
  std::vector<uint32_t> name_entry_star;   // per entry, ascending star index
  std::vector<uint32_t> name_entry_first;  // per entry, then the total name count
  std::vector<uint32_t> name_offset;       // per name, then the length of name_text
  std::vector<uint32_t> name_star;         // per name: the star index of its entry
  std::string name_text;
  std::string name_text_lower;  // name_text with A-Z lowered byte for byte

  size_t star_count() const { return star_position.size(); }
};

// The process-wide star slot, empty until a catalogue is loaded.
SharedSlot<StarCatalogue>& star_catalogue_slot();

// The loaded catalogue; null while no catalogue is loaded.
inline std::shared_ptr<const StarCatalogue> star_catalogue() { return star_catalogue_slot().get(); }

}  // namespace kc
