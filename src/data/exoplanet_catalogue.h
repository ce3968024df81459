#pragma once
// The known planets of catalogue stars, keyed by the host's catalogue index and
// shared read-only through a process-wide slot.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "base/shared_slot.h"

namespace kc {

// One planet as the catalogue lists it; absent values are left to the system builder.
struct ExoPlanet {
  std::optional<double> a;   // semi-major axis, astronomical units
  std::optional<double> p;   // orbital period, days
  std::optional<double> e;   // eccentricity
  std::optional<double> i;   // inclination, degrees
  std::optional<double> w;   // argument of periastron, degrees
  std::optional<double> m;   // mass, Jupiter masses
  std::optional<double> r;   // radius, Jupiter radii
  std::optional<double> t;   // temperature, kelvin
  std::optional<double> tt;  // Julian Date at which the mean anomaly is zero
  std::string name;
  std::string method;        // discovery method
  std::optional<uint32_t> y; // discovery year
};

struct ExoSystem {
  std::optional<double> host_mass;    // solar masses
  std::optional<double> host_radius;  // solar radii
  std::vector<ExoPlanet> planets;     // in catalogue order
};

using ExoplanetCatalogue = std::unordered_map<uint32_t, ExoSystem>;

// The slot of the loaded catalogue; empty until a data pack's catalogue is loaded.
SharedSlot<ExoplanetCatalogue>& exoplanet_slot();

// The loaded catalogue, or null when none is loaded.
std::shared_ptr<const ExoplanetCatalogue> exoplanet_catalogue();

// The systems of "exoplanets.json" text. Fails with the JSON reader's text
// (with line and column) or "no systems"; systems without a valid host star are
// skipped.
Result<ExoplanetCatalogue> parse_exoplanet_catalogue(std::string_view text);

// Reads, parses and publishes the folder's "exoplanets.json"; a failure is
// logged and leaves the slot as it was. Returns whether a catalogue was published.
bool load_exoplanet_catalogue(const std::filesystem::path& folder);

}  // namespace kc
