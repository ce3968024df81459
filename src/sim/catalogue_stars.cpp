/*
 * Turns one row of the star catalogue into a star record or into its names. The record is built in
 * a fixed order: magnitude and temperature give the luminosity, which then gives the mass and the
 * radius. Names are reached in two steps, from the star to its range of name numbers and from a
 * name number to a slice of one shared text, with the Tycho-2 numbers as a second source.
 */
#include "sim/catalogue_stars.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc {
namespace {

// Bolometric correction of an effective temperature: the polynomials of Flower
// (1996) as corrected by Torres (2010), in x = log10 T.
double bolometric_correction(double temperature) {
  // Keeps x between about 3.3 and 4.78, because a polynomial taken far outside its fitted range
  // runs off to wild values.
  double x = std::log10(std::clamp(temperature, 2000.0, 60000.0));
  if (x < 3.7) {
    return -19053.7291496456 + x * (15514.4866764412 + x * (-4212.78819301717 + x * 381.476328422343));
  }
  if (x < 3.9) {
    return -37051.0203809015 +
           x * (38567.2629965804 + x * (-15065.1486316025 + x * (2617.24637119416 + x * -170.623810323864)));
  }
  return -118115.450538963 +
         x * (137145.973583929 +
              x * (-63623.3812100225 + x * (14741.2923562646 + x * (-1705.87278406872 + x * 78.873172180499))));
}

// The entry number of the star's names, if it has any.
std::optional<size_t> name_entry_of(const StarCatalogue& cat, uint32_t index) {
  // The binary search relies on name_entry_star being in ascending order.
  auto it = std::lower_bound(cat.name_entry_star.begin(), cat.name_entry_star.end(), index);
  if (it == cat.name_entry_star.end() || *it != index) return std::nullopt;
  size_t e = static_cast<size_t>(it - cat.name_entry_star.begin());
  // Entry e owns the name numbers from name_entry_first[e] up to name_entry_first[e + 1], so the
  // table needs one closing element after the last entry.
  if (e + 1 >= cat.name_entry_first.size()) return std::nullopt;
  return e;
}

std::optional<std::string> tycho_designation(const StarCatalogue& cat, uint32_t index) {
  // A first number of 0 marks a star without a designation.
  if (index >= cat.star_tycho.size() || cat.star_tycho[index][0] == 0) return std::nullopt;
  const auto& t = cat.star_tycho[index];
  return fmt::format("TYC {}-{}-{}", t[0], t[1], t[2]);
}

}  // namespace

Vec3 catalogue_star_position(const StarCatalogue& catalogue, uint32_t index) {
  const auto& p = catalogue.star_position[index];
  return Vec3{p[0], p[1], p[2]} + SUN_POSITION_LY;
}

StarRecord catalogue_star_record(const StarCatalogue& catalogue, uint32_t index) {
  double t = std::max<double>(catalogue.star_temperature[index], 500.0);
  double abs_magnitude = catalogue.star_abs_magnitude[index] / 1000.0;
  // A bolometric magnitude of 4.74 gives luminosity 1, and one five magnitudes brighter gives 100.
  double l = std::pow(10.0, -0.4 * (abs_magnitude + bolometric_correction(t) - 4.74));

  StarClass star_class = star_class_from_code(catalogue.star_class[index]);
  double mass;
  switch (star_class) {
    // A luminosity of 100 gives 1 + 0.4 * 2 = 1.8; the inner max stops faint giants from lowering
    // the sum below 1.
    case StarClass::Giant: mass = std::clamp(1 + 0.4 * std::max(std::log10(l), 0.0), 0.8, 6.0); break;
    case StarClass::Supergiant: mass = std::clamp(std::pow(l / 1.4, 1 / 3.5), 8.0, 60.0); break;
    case StarClass::WhiteDwarf: mass = 0.6; break;
    default:
      // The catalogue holds no black holes of its own; any other code is a
      // main-sequence star, massed by inverting the mass-luminosity relation.
      star_class = StarClass::MainSequence;
      // The branches nearly meet: about 0.43 on both sides of 0.033, and 2.00 against 2.01 at 16.
      // Moving one limit alone would open a jump in mass.
      if (l < 0.033) {
        mass = std::max(std::pow(l / 0.23, 1 / 2.3), 0.08);
      } else if (l < 16) {
        mass = std::pow(l, 0.25);
      } else {
        mass = std::pow(l / 1.4, 1 / 3.5);
      }
      break;
  }
  double ratio = t / 5772;
  // Luminosity goes as radius squared times temperature to the fourth, so at equal luminosity a
  // star twice as hot has a quarter of the radius.
  double radius = std::sqrt(l) / (ratio * ratio);
  radius = radius > 0.005 ? radius : 0.005;  // also catches NaN

  StarRecord r;
  r.id = ObjectId::catalogue(index);
  r.mass = mass;
  r.radius = radius;
  r.luminosity = l;
  r.temperature = t;
  r.star_class = star_class;
  r.position = catalogue_star_position(catalogue, index);
  r.brightness_luminosity = catalogue.star_luminosity[index];
  r.colour = star_colour(t);
  return r;
}

std::string catalogue_star_name(const StarCatalogue& catalogue, uint32_t index) {
  if (auto e = name_entry_of(catalogue, index)) {
    uint32_t first = catalogue.name_entry_first[*e];
    // An entry with an empty range falls through to the Tycho-2 designation.
    if (first < catalogue.name_entry_first[*e + 1]) return std::string(catalogue_name_at(catalogue, first));
  }
  if (auto tycho = tycho_designation(catalogue, index)) return *tycho;
  return fmt::format("Star {}", index);
}

// The list stays empty for a star with neither names nor a designation; the "Star <index>" text is
// not added here.
std::vector<std::string> catalogue_star_names(const StarCatalogue& catalogue, uint32_t index) {
  std::vector<std::string> names;
  if (auto e = name_entry_of(catalogue, index)) {
    for (uint32_t k = catalogue.name_entry_first[*e]; k < catalogue.name_entry_first[*e + 1]; ++k) {
      names.emplace_back(catalogue_name_at(catalogue, k));
    }
  }
  if (auto tycho = tycho_designation(catalogue, index)) names.push_back(std::move(*tycho));
  return names;
}

std::string_view catalogue_name_at(const StarCatalogue& catalogue, uint32_t k) {
  // A name number kept from before a reload may lie beyond a smaller catalogue.
  if (size_t(k) + 1 >= catalogue.name_offset.size()) return {};
  uint32_t begin = catalogue.name_offset[k];
  uint32_t end = catalogue.name_offset[k + 1];
  // Checked first because substr throws when its start lies past the end of the text.
  if (begin > end || end > catalogue.name_text.size()) return {};
  return std::string_view(catalogue.name_text).substr(begin, end - begin);
}

}  // namespace kc
