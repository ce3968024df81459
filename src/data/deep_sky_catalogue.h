#pragma once
// The real galaxies, nebulae and star clusters of a data pack, shared
// read-only through a process-wide slot. Directions, axes and radii are worked
// out once, when the catalogue loads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/shared_slot.h"
#include "base/math/vec3.h"

namespace kc {

// Shape codes, shared by the catalogue, the information panel and the deep-sky
// shader. Other codes are kept as they come and shown as a generic object.
enum DeepSkyShape : uint8_t {
  SpiralGalaxy = 0,
  EllipticalGalaxy = 1,
  IrregularGalaxy = 2,
  OpenCluster = 3,
  GlobularCluster = 4,
  EmissionNebula = 5,
  ReflectionNebula = 6,
  PlanetaryNebula = 7,
  SupernovaRemnant = 8,
};

inline constexpr std::array<const char*, 9> DSO_KIND_NAMES = {
    "Spiral galaxy",   "Elliptical galaxy", "Irregular galaxy", "Open star cluster", "Globular star cluster",
    "Emission nebula", "Reflection nebula", "Planetary nebula", "Supernova remnant",
};

// The kind name of a shape code; "Deep-sky object" for codes outside the table.
inline std::string_view dso_kind_name(uint8_t shape) {
  return shape < DSO_KIND_NAMES.size() ? DSO_KIND_NAMES[shape] : "Deep-sky object";
}

struct DeepSkyObject {
  std::vector<std::string> names;      // the first is the display name
  std::string hubble_type;             // galaxies only; may be empty
  Vec3 position;                       // light-years, galactic frame
  double distance = 0;                 // light-years from the Sun
  double radius = 0;                   // true radius, light-years
  double axis_ratio = 1;               // minor over major axis, 0.05 .. 1
  double magnitude = 12;               // visual magnitude
  Vec3 first_axis;                     // unit vector along the major axis on the sky
  Vec3 second_axis;                    // unit vector along the minor axis on the sky
  Vec3 view_dir;                       // unit vector from the Sun toward the object
  double major_axis_arcmin = 1;        // after its lower clamp
  uint8_t shape = 0;                   // DeepSkyShape code
};

// In file order; an object's catalogue index is its position here.
using DeepSkyCatalogue = std::vector<DeepSkyObject>;

// The slot of the loaded catalogue; empty until a data pack's catalogue loads.
SharedSlot<DeepSkyCatalogue>& deep_sky_slot();

// The loaded catalogue, or null when none is loaded.
std::shared_ptr<const DeepSkyCatalogue> deep_sky_catalogue();

// The objects of "dso.json" text. Fails with the JSON reader's text (with line
// and column) or "no objects"; objects without a positive distance are skipped.
Result<DeepSkyCatalogue> parse_deep_sky_catalogue(std::string_view text);

// Reads, parses and publishes the folder's "dso.json"; a failure is logged and
// leaves the slot as it was. Returns whether a catalogue was published.
bool load_deep_sky_catalogue(const std::filesystem::path& folder);

}  // namespace kc
