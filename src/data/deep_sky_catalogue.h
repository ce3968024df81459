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

// The bounds of hostile catalogue values. The distance and the true radius,
// light-years: the observable universe is about 4.6e10 ly in radius.
inline constexpr double DSO_DISTANCE_LIMIT = 1e10;
// The largest major axis, arcminutes: half of the whole sky.
inline constexpr double DSO_MAJOR_AXIS_LIMIT = 10800;
// The brightest surface brightness kept, magnitudes per square arcsecond: the
// brightest catalogued objects lie near 10. At 7 the sprite radiance is about
// 100, which the brightest sprite shape (the core of an elliptical, about 26)
// at the largest deep-sky brightness setting (20) keeps within the half-float
// scene target (65504).
inline constexpr double DSO_BRIGHTEST_SURFACE = 7;

// In file order; an object's catalogue index is its position here.
using DeepSkyCatalogue = std::vector<DeepSkyObject>;

// The slot of the loaded catalogue; empty until a data pack's catalogue loads.
SharedSlot<DeepSkyCatalogue>& deep_sky_slot();

// The loaded catalogue, or null when none is loaded.
std::shared_ptr<const DeepSkyCatalogue> deep_sky_catalogue();

// The objects of "dso.json" text. Fails with the JSON reader's text (with line
// and column) or "no objects"; objects without a positive distance are skipped.
// A distance, major axis or true radius beyond its limit is held at it, and a
// surface brighter than DSO_BRIGHTEST_SURFACE dimmed to it (by its magnitude);
// clamped_note, when given, then receives a text that counts those objects and
// names the first.
Result<DeepSkyCatalogue> parse_deep_sky_catalogue(std::string_view text, std::string* clamped_note = nullptr);

// The mean surface brightness of an ellipse of that magnitude, major axis
// (arcminutes) and axis ratio, magnitudes per square arcsecond; an area below
// one square arcsecond counts as one.
double dso_surface_brightness(double magnitude, double major_axis_arcmin, double axis_ratio);

// Reads, parses and publishes the folder's "dso.json"; a failure is logged and
// leaves the slot as it was, clamped values are noted in one warning. Returns whether a catalogue was published.
bool load_deep_sky_catalogue(const std::filesystem::path& folder);

}  // namespace kc
