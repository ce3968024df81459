#pragma once
// The real star catalogue of a data pack, held as columns: the star streamer
// scans the position and luminosity columns of every star, so each field is its
// own array. Published once loaded and never changed afterwards; a reload swaps
// in a new catalogue whole.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/shared_slot.h"
#include "base/uninitialized_vector.h"
#include "base/worker_pool.h"

namespace kc {

struct StarCatalogue {
  // One element per star, at the star's index. The loader sizes each column
  // once and fills ranges of it on several threads, so a resize does not clear.
  UninitializedVector<std::array<float, 3>> star_position;  // ly from the Sun, galactic-frame axes
  UninitializedVector<float> star_luminosity;                // brightness luminosity, solar units
  UninitializedVector<uint16_t> star_temperature;            // kelvin
  UninitializedVector<int16_t> star_abs_magnitude;           // thousandths of a magnitude
  UninitializedVector<uint8_t> star_class;                   // StarClass code as stored
  UninitializedVector<uint8_t> star_flags;
  UninitializedVector<std::array<uint16_t, 3>> star_tycho;   // first part 0: no Tycho-2 identifier

  // Names. Entry e owns names name_entry_first[e] .. name_entry_first[e + 1];
  // name k is name_text[name_offset[k] .. name_offset[k + 1]). Both index
  // columns end with a closing value, unless the names are absent altogether.
  std::vector<uint32_t> name_entry_star;   // per entry, ascending star index
  std::vector<uint32_t> name_entry_first;  // per entry, then the total name count
  std::vector<uint32_t> name_offset;       // per name, then the length of name_text
  std::vector<uint32_t> name_star;         // per name: the star index of its entry
  std::string name_text;
  std::string name_text_lower;  // name_text with A-Z lowered byte for byte

  // Records whose position is not finite: they keep their index, since names
  // and planets refer to stars by index, with a NaN position and luminosity 0,
  // and are nowhere to be found or flown to.
  size_t unplaced_count = 0;

  size_t star_count() const { return star_position.size(); }
  // Whether star i exists and has a place in space.
  bool star_located(size_t i) const {
    if (i >= star_position.size()) return false;
    const std::array<float, 3>& p = star_position[i];
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  }
  // Names in name_offset, without its closing value.
  size_t name_count() const { return name_offset.empty() ? 0 : name_offset.size() - 1; }
};

inline constexpr size_t STARS_HEADER_BYTES = 16;
inline constexpr size_t STAR_RECORD_BYTES = 24;
inline constexpr size_t NAMES_HEADER_BYTES = 12;

// The star columns of "stars.bin" and the name columns of "names.bin" (empty
// when names is not a names file). Fails with "stars.bin: not a star catalogue"
// or "stars.bin: unsupported or truncated". A record whose position is NaN or
// infinite is skipped (see unplaced_count). The records are read in ranges
// side by side on the workers, the names beside them; without workers all on
// the calling thread. The catalogue is the same either way.
Result<StarCatalogue> parse_star_catalogue(std::span<const uint8_t> stars, std::span<const uint8_t> names,
                                           WorkerPool* workers = nullptr);

// Fills the six name columns from a names file; they stay empty when it is too
// short or not a names file. A file that ends early keeps the names read so far.
void parse_star_names(std::span<const uint8_t> names, StarCatalogue& catalogue);

class RegularFile;
using PackFile = RegularFile;

// The catalogue of an open stars file and of the names file at names_path,
// as load_star_catalogue reads them: each range of records is read from the
// file block by block and parsed, the names beside them, on up to `threads`
// threads in all (helpers named "star-reader", as many as the file has work
// for). Fails as parse_star_catalogue does, with "stars.bin: " and the
// system's error text when a read fails, and as truncated when the file is cut
// short while it is read. A names file that cannot be read leaves the
// catalogue nameless.
Result<StarCatalogue> read_star_catalogue(const PackFile& stars, const std::filesystem::path& names_path,
                                          size_t threads);

// Reads, parses and publishes the folder's star catalogue, each file only up
// to the length its header implies; a failure is logged and leaves the star
// slot as it was, and skipped records are counted in one warning. Returns
// whether a catalogue was published. It is read on up to `threads` threads in
// all, the caller's included.
bool load_star_catalogue(const std::filesystem::path& folder, size_t threads = machine_cores());

// The process-wide star slot, empty until a catalogue is loaded.
SharedSlot<StarCatalogue>& star_catalogue_slot();

// The loaded catalogue; null while no catalogue is loaded.
inline std::shared_ptr<const StarCatalogue> star_catalogue() { return star_catalogue_slot().get(); }

}  // namespace kc
