#pragma once
// Loading a pack's catalogues: the star catalogue with its names, the
// exoplanet systems and the deep-sky objects, each published into its own slot
// only when its own file loaded.

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace kc {

// Raised by one (wrapping) at the end of every load of the catalogues, whatever
// loaded and after every publication of that load. Whoever caches something
// derived from a catalogue compares it with the value it last saw.
inline std::atomic<uint32_t> CATALOGUE_GENERATION{0};

// Loads "stars.bin" with "names.bin", "exoplanets.json" and "dso.json" from the
// pack folder; every failure ends in a warning and leaves that slot as it was.
void load_catalogues(const std::filesystem::path& folder);

}  // namespace kc
