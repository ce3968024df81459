/*
 * Builds the table that maps a host star's index to its known planets, from the text of
 * "exoplanets.json". Each system entry is checked for a usable star index, then its planets are
 * read one by one, with unusable fields left empty instead of failing the whole load. The finished
 * table goes through the shared JSON loader into the slot, from which readers take it.
 */
#include "data/exoplanet_catalogue.h"

#include <algorithm>
#include <cmath>

#include "data/json_fields.h"

namespace kc {
namespace {

using nlohmann::json;

ExoPlanet read_planet(const json& p) {
  ExoPlanet planet;
  // An entry that is not an object still yields a planet, with every field empty, so later planets
  // keep their positions in the list.
  if (!p.is_object()) return planet;
  planet.a = json_positive(p, "a");
  planet.p = json_positive(p, "p");
  planet.e = json_number(p, "e");
  planet.i = json_number(p, "i");
  planet.w = json_number(p, "w");
  planet.m = json_positive(p, "m");
  planet.r = json_positive(p, "r");
  planet.t = json_positive(p, "t");
  planet.tt = json_number(p, "tt");
  planet.name = json_text(p, "name");
  planet.method = json_text(p, "method");
  // The clamp comes before the cast because converting an out-of-range double is undefined. A year
  // of 1995.7 becomes 1995 and -3 becomes 0.
  if (std::optional<double> y = json_number(p, "y")) {
    // A year beyond either end of u32 keeps that end; NaN cannot come from JSON.
    planet.y = static_cast<uint32_t>(std::trunc(std::clamp(*y, 0.0, 4294967295.0)));
  }
  return planet;
}

}  // namespace

SharedSlot<ExoplanetCatalogue>& exoplanet_slot() {
  static SharedSlot<ExoplanetCatalogue> slot;
  return slot;
}

std::shared_ptr<const ExoplanetCatalogue> exoplanet_catalogue() { return exoplanet_slot().get(); }

Result<ExoplanetCatalogue> parse_exoplanet_catalogue(std::string_view source) {
  Result<json> systems = parse_top_level_array(source, "systems");
  if (!systems) return systems.error();

  ExoplanetCatalogue catalogue;
  for (const json& s : *systems) {
    if (!s.is_object()) continue;
    const json* star = json_member(s, "star");
    // A negative, fractional or textual index cannot be a key, so the whole system is passed over.
    if (!star || !star->is_number_unsigned()) continue;
    ExoSystem system;
    system.host_mass = json_positive(s, "mass");
    system.host_radius = json_positive(s, "radius");
    if (const json* planets = json_member(s, "planets"); planets && planets->is_array()) {
      system.planets.reserve(planets->size());
      for (const json& p : *planets) system.planets.push_back(read_planet(p));
    }
    // When a star is listed twice the later system replaces the earlier one entirely; their
    // planets are not merged.
    catalogue.insert_or_assign(static_cast<uint32_t>(star->get<uint64_t>()), std::move(system));
  }
  return catalogue;
}

bool load_exoplanet_catalogue(const std::filesystem::path& folder) {
  return load_json_catalogue(
      folder, "exoplanets.json", "exoplanets",
      [](std::string_view text, std::string& /*note*/) { return parse_exoplanet_catalogue(text); }, exoplanet_slot());
}

}  // namespace kc
