#include "data/exoplanet_catalogue.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "data/pack_files.h"

namespace kc {
namespace {

using nlohmann::json;

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<double> number(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<double> positive(const json& object, const char* key) {
  std::optional<double> v = number(object, key);
  if (v && *v > 0) return v;
  return std::nullopt;
}

std::string text(const json& object, const char* key) {
  const json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

ExoPlanet read_planet(const json& p) {
  ExoPlanet planet;
  if (!p.is_object()) return planet;
  planet.a = positive(p, "a");
  planet.p = positive(p, "p");
  planet.e = number(p, "e");
  planet.i = number(p, "i");
  planet.w = number(p, "w");
  planet.m = positive(p, "m");
  planet.r = positive(p, "r");
  planet.t = positive(p, "t");
  planet.tt = number(p, "tt");
  planet.name = text(p, "name");
  planet.method = text(p, "method");
  if (std::optional<double> y = number(p, "y")) {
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
  Result<json> root = parse_json_text(source);
  if (!root) return root.error();
  const json* systems = root->is_object() ? member(*root, "systems") : nullptr;
  if (!systems || !systems->is_array()) return Error{"no systems"};

  ExoplanetCatalogue catalogue;
  for (const json& s : *systems) {
    if (!s.is_object()) continue;
    const json* star = member(s, "star");
    if (!star || !star->is_number_unsigned()) continue;
    ExoSystem system;
    system.host_mass = positive(s, "mass");
    system.host_radius = positive(s, "radius");
    if (const json* planets = member(s, "planets"); planets && planets->is_array()) {
      system.planets.reserve(planets->size());
      for (const json& p : *planets) system.planets.push_back(read_planet(p));
    }
    catalogue.insert_or_assign(static_cast<uint32_t>(star->get<uint64_t>()), std::move(system));
  }
  return catalogue;
}

bool load_exoplanet_catalogue(const std::filesystem::path& folder) {
  Result<std::string> source = read_text_file(folder / "exoplanets.json");
  if (!source) {
    KC_WARN(target::DATA, "exoplanets: exoplanets.json: {}", source.message());
    return false;
  }
  Result<ExoplanetCatalogue> catalogue = parse_exoplanet_catalogue(*source);
  if (!catalogue) {
    KC_WARN(target::DATA, "exoplanets: {}", catalogue.message());
    return false;
  }
  exoplanet_slot().set(std::make_shared<const ExoplanetCatalogue>(std::move(catalogue).value()));
  return true;
}

}  // namespace kc
