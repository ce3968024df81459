/*
 * Builds the selection's fact lines from live simulation state and the loaded catalogues.
 * build_info_panel first finds where the target is and how far the camera is from it, then passes
 * that distance in metres to the writer for the target's kind. The writers append to one shared
 * Lines object, so the order of calls is the order on screen. A writer that cannot resolve its
 * target returns without adding anything, and the caller takes an empty result as no panel.
 */
#include "app/info_panel.h"

#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/target_position.h"
#include "data/deep_sky_catalogue.h"
#include "data/star_catalogue.h"
#include "render/map_slot_state.h"
#include "sim/body_kind.h"
#include "sim/catalogue_stars.h"
#include "sim/exoplanets.h"
#include "sim/names.h"
#include "sim/star_identity.h"
#include "sim/star_physics.h"
#include "sim/units.h"
#include "ui/format.h"

namespace kc {
namespace {

// Twice the gravitational constant in SI units, the 2G of the Schwarzschild radius 2GM/c².
constexpr double TWO_G = 1.33486e-10;
constexpr double LIGHT_SPEED_SQUARED = 89875517873681760.0;
constexpr double STANDARD_GRAVITY = 9.80665;
constexpr double DISTANCE_MODULUS_LY = 32.6156;  // 10 parsecs
constexpr double AU_EXACT_M = 149597870700.0;
// Below this semi-major axis an orbit is given in kilometres.
constexpr double ORBIT_KM_LIMIT_M = 1495978707.0;
// A bit mask for a star's flags, not a count or an index.
constexpr uint8_t FLAG_EXOPLANET_HOST = 8;

// Collects the panel in order. The three helpers differ only in colour, so picking one sets a
// line's emphasis.
struct Lines {
  std::vector<HudLine> out;
  void title(std::string text) { out.push_back({std::move(text), INFO_TITLE_COLOR}); }
  void kind(std::string text) { out.push_back({std::move(text), INFO_KIND_COLOR}); }
  void text(std::string text) { out.push_back({std::move(text), INFO_TEXT_COLOR}); }
};

// Joins at most count names starting at first, stopping at the end of the list. With three names,
// a first of 1 and a count of 4, it gives the second and third; a first past the end gives an
// empty string.
std::string joined(const std::vector<std::string>& names, size_t first, size_t count) {
  std::string out;
  for (size_t i = first; i < names.size() && i < first + count; ++i) {
    if (!out.empty()) out += ", ";
    out += names[i];
  }
  return out;
}

void black_hole_lines(Lines& l, const StarRecord& star, double dist, bool imperial) {
  l.kind("Black hole (Schwarzschild, non-rotating)");
  l.text(fmt::format("Mass         {} x Sun", fmt_number(star.mass)));
  // The Schwarzschild radius in metres, from a mass in solar masses. Ten Suns give about 29.5 km,
  // which puts the photon sphere at about 44 km and the innermost stable orbit at about 89 km.
  const double rs = star.mass * TWO_G * SOLAR_MASS_KG / LIGHT_SPEED_SQUARED;
  l.text(fmt::format("Event horizon radius  {}", fmt_distance_units(rs, imperial)));
  l.text(fmt::format("Photon sphere  {}", fmt_distance_units(1.5 * rs, imperial)));
  l.text(fmt::format("Innermost stable orbit  {}", fmt_distance_units(3 * rs, imperial)));
  // Luminosity doubles as the sign of an accretion disk: zero means the hole is dormant.
  if (star.luminosity > 0) {
    l.text(fmt::format("Accretion luminosity  {} x Sun", fmt_number(star.luminosity)));
  } else {
    l.text("Dormant - no accretion disk");
  }
  l.kind(fmt::format("Distance     {}", fmt_distance_units(dist, imperial)));
  if (star.id.tag == ObjectId::Named) l.text("Real object (catalog data)");
}

void catalogue_star_lines(Lines& l, uint32_t index) {
  std::shared_ptr<const StarCatalogue> catalogue = star_catalogue();
  // The catalogue may not be loaded, or may be shorter than the index. The star then keeps its
  // general lines and only the catalogue facts are left out.
  if (!catalogue || index >= catalogue->star_count()) return;
  // Measured from the Sun, unlike the panel's Distance line, which is measured from the camera.
  const double d = length(catalogue_star_position(*catalogue, index) - SUN_POSITION_LY);
  const double abs_mag = index < catalogue->star_abs_magnitude.size() ? catalogue->star_abs_magnitude[index] : 0;
  // Apparent magnitude is M + 5 log10(d / 10 pc), with M stored in thousandths: 4830 means 4.83.
  // At 32.6156 light years the second term is 0, and at ten times that it adds 5. The floor on d
  // keeps the logarithm finite for the Sun itself.
  const double m = abs_mag / 1000 + 5 * std::log10(std::max(d, 1e-6) / DISTANCE_MODULUS_LY);
  l.text(fmt::format("From Earth   {} away, magnitude {:.2f}", fmt_light_years(d), m));
  const std::vector<std::string> names = catalogue_star_names(*catalogue, index);
  // The first name is skipped and up to four others are listed.
  if (names.size() >= 2) l.text(fmt::format("Also         {}", joined(names, 1, 4)));
  if (size_t planets = exoplanet_count(index); planets > 0) l.title(fmt::format("Known exoplanets {}", planets));
  const bool exoplanet_host =
      index < catalogue->star_flags.size() && (catalogue->star_flags[index] & FLAG_EXOPLANET_HOST) != 0;
  l.text(fmt::format("Real star ({})", exoplanet_host ? "Open Exoplanet Catalogue"
                                                       : "AT-HYG: Hipparcos, Tycho-2, Gaia DR3"));
}

void star_lines(Lines& l, const App& app, const StarRecord& star, double dist) {
  const bool imperial = app.settings.imperial;
  l.kind(fmt::format("Star - {}", spectral_class(star.star_class, star.temperature)));
  l.text(fmt::format("Temperature  {:.0f} K", star.temperature));
  l.text(fmt::format("Luminosity   {} x Sun", fmt_number(star.luminosity)));
  l.text(fmt::format("Radius       {} x Sun", fmt_number(star.radius)));
  l.text(fmt::format("Mass         {} x Sun", fmt_number(star.mass)));
  l.kind(fmt::format("Distance     {}", fmt_distance_units(dist, imperial)));
  switch (star.id.tag) {
    case ObjectId::Named: l.text("Real star (catalog data)"); break;
    case ObjectId::Procedural:
    case ObjectId::BrightProcedural: l.text("Procedural star"); break;
    case ObjectId::Catalogue: catalogue_star_lines(l, star.id.index); break;
    default: break;
  }
  // Only the system the camera is in has its bodies at hand, so other stars get no planet count.
  if (app.current_system && app.current_system->star == star.id) {
    const size_t n = app.current_system->bodies.size();
    // Body 0 is the one planets orbit and is not counted. The test for zero matters because n is
    // unsigned and 0 - 1 would wrap to a huge number.
    l.text(fmt::format("Planets/moons {}", n > 0 ? n - 1 : 0));
  }
}

void body_lines(Lines& l, const App& app, const SelectionTarget& target, double dist) {
  const std::optional<StarSystem>& system = app.current_system;
  // A body index means something only within its own star's system, so after a change of system an
  // old target must not pick a body of the new one.
  if (!system || !(system->star == target.star) || target.body >= system->bodies.size()) return;
  const SystemBody& body = system->bodies[target.body];
  const bool imperial = app.settings.imperial;
  l.title(body.name);
  // A parent of index 0 makes the body a planet, and a parent of any other index makes it a moon.
  // With no parent, or one out of range, only the kind is named.
  if (body.parent && *body.parent < system->bodies.size()) {
    l.kind(fmt::format("{} ({} of {})", body_kind_name(body.kind), *body.parent == 0 ? "planet" : "moon",
                       system->bodies[*body.parent].name));
  } else {
    l.kind(std::string(body_kind_name(body.kind)));
  }
  if (!body.note.empty()) l.title(body.note);
  // Only what is drawn: a map still loading, or one that failed, is not shown.
  const Renderer* renderer = app.display.renderer.get();
  if (body.appearance.map_slot && renderer && map_slot_loaded(*renderer, *body.appearance.map_slot)) {
    l.text("Surface: real spacecraft map");
  }
  const double r = body.radius;
  // Above 500 km the radius is in whole kilometres with a comparison to Earth; below it, as with
  // 250000 m, the text is "250.0 km".
  if (r > 500000) {
    l.text(fmt::format("Radius       {:.0f} km ({:.2f} x Earth)", r / 1000, r / EARTH_RADIUS_M));
  } else {
    l.text(fmt::format("Radius       {:.1f} km", r / 1000));
  }
  l.text(fmt::format("Mass         {} x Earth", fmt_number(body.mass / EARTH_MASS_KG)));
  // Surface gravity GM/r² in units of standard gravity, so a body with Earth's mass and radius
  // reads about 1 g.
  l.text(fmt::format("Gravity      {:.2f} g", body.mass * GRAVITATIONAL_CONSTANT / (r * r) / STANDARD_GRAVITY));
  if (body.orbit) {
    const double a = body.orbit->semi_major_axis;
    // The switch comes at 0.01 AU: an axis of 384400000 m prints as "384400 km", and one of
    // 149597870700 m as "1.000 AU".
    const std::string axis =
        a > ORBIT_KM_LIMIT_M ? fmt::format("{:.3f} AU", a / AU_EXACT_M) : fmt::format("{:.0f} km", a / 1000);
    l.text(fmt::format("Orbit        a={}  e={:.3f}", axis, body.orbit->eccentricity));
    l.text(fmt::format("Period       {}", fmt_duration(body.orbit->period)));
  }
  // A negative rotation period loses its sign here, since a day's length is shown as a plain
  // duration.
  l.text(fmt::format("Day length   {}", fmt_duration(std::abs(body.rotation_period))));
  l.text(fmt::format("Temperature  {:.0f} K (equilibrium)", body.temperature));
  if (body.appearance.atmosphere) l.text("Atmosphere   yes");
  if (body.appearance.ring) l.text("Ring system  yes");
  // The distance runs to the body's centre, so taking off the radius leaves the height above a
  // sphere of that size.
  l.kind(fmt::format("Altitude     {}", fmt_distance_units(dist - r, imperial)));
}

void deep_sky_lines(Lines& l, const SelectionTarget& target, double dist) {
  const std::shared_ptr<const DeepSkyCatalogue> catalogue = deep_sky_catalogue();
  if (!catalogue || target.deep_sky >= catalogue->size()) return;
  const DeepSkyObject& o = (*catalogue)[target.deep_sky];
  l.title(o.names.empty() ? "?" : o.names[0]);
  const std::string_view kind = dso_kind_name(o.shape);
  // This relies on the enum's order: the galaxy shapes must come no later than IrregularGalaxy, or
  // they lose their Hubble type here.
  const bool galaxy = o.shape <= IrregularGalaxy;
  l.kind(galaxy && !o.hubble_type.empty() ? fmt::format("{} ({})", kind, o.hubble_type) : std::string(kind));
  if (o.names.size() >= 2) l.text(fmt::format("Also         {}", joined(o.names, 1, 3)));
  l.text(fmt::format("Diameter     {}", fmt_light_years(2 * o.radius)));
  l.text(fmt::format("From Earth   {} away, magnitude {:.1f}, {:.1f}' across", fmt_light_years(o.distance),
                     o.magnitude, o.major_axis_arcmin));
  // Catalogue distances are in light years from Earth, while dist is in metres from the camera and
  // has to be converted.
  l.kind(fmt::format("Distance     {}", fmt_light_years(dist / LIGHT_YEAR_M)));
  l.text("Real object (OpenNGC) - appearance is procedural");
}

}  // namespace

std::vector<HudLine> build_info_panel(const App& app, const SelectionTarget& target) {
  const std::optional<TargetPlace> place = target_position(app, target);
  if (!place) return {};
  const double dist = length(universe_pos_delta(place->position, app.camera.position));
  Lines l;
  switch (target.kind) {
    case SelectionTarget::Star: {
      const std::optional<StarRecord> star =
          resolve_object(*app.stream.local_stars, app.stream.star_index, target.star);
      // A star can have a place and still fail to resolve to a record; the panel is then empty.
      if (!star) return {};
      l.title(star_display_name(*star));
      if (star->star_class == StarClass::BlackHole) {
        black_hole_lines(l, *star, dist, app.settings.imperial);
      } else {
        star_lines(l, app, *star, dist);
      }
      break;
    }
    case SelectionTarget::Body: body_lines(l, app, target, dist); break;
    case SelectionTarget::DeepSky: deep_sky_lines(l, target, dist); break;
  }
  // A member of a local object is not moved implicitly on return, so without std::move the lines
  // would be copied.
  return std::move(l.out);
}

}  // namespace kc
