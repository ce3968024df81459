/*
 * Turns a selection target into a place in metres or a name, looking it up afresh on each call in
 * the current system, the streamed star list or the deep-sky catalogue. Nothing is cached, so a
 * target that resolved earlier can give nothing once that data has changed.
 */
#include "app/target_position.h"

#include "app/app.h"
#include "data/deep_sky_catalogue.h"
#include "sim/names.h"
#include "sim/units.h"

namespace kc {

std::optional<TargetPlace> target_position(const App& app, const SelectionTarget& target) {
  const std::optional<StarSystem>& system = app.current_system;
  switch (target.kind) {
    case SelectionTarget::Star: {
      // Body 0 supplies the star's radius here; a system without bodies falls through to the star
      // list, whose light-years and solar radii need converting.
      if (system && system->star == target.star && !system->bodies.empty()) {
        return TargetPlace{system->origin, system->bodies[0].radius};
      }
      std::optional<StarRecord> star = resolve_object(*app.stream.local_stars, app.stream.star_index, target.star);
      if (!star) return std::nullopt;
      return TargetPlace{universe_pos_from_ly(star->position), star->radius * SOLAR_RADIUS_M};
    }
    case SelectionTarget::Body: {
      if (!system || !(system->star == target.star)) return std::nullopt;
      // Bodies and positions are separate lists, so the index must fit both: with 5 bodies but 3
      // positions, body 3 has no place.
      if (target.body >= system->bodies.size() || target.body >= system->positions.size()) return std::nullopt;
      return TargetPlace{universe_pos_add(system->origin, system->positions[target.body]),
                         system->bodies[target.body].radius};
    }
    case SelectionTarget::DeepSky: {
      std::shared_ptr<const DeepSkyCatalogue> catalogue = deep_sky_catalogue();
      // An index from before a reload may lie beyond a smaller catalogue.
      if (!catalogue || target.deep_sky >= catalogue->size()) return std::nullopt;
      const DeepSkyObject& object = (*catalogue)[target.deep_sky];
      return TargetPlace{universe_pos_from_ly(object.position), object.radius * LIGHT_YEAR_M};
    }
  }
  return std::nullopt;
}

std::string target_name(const App& app, const SelectionTarget& target) {
  switch (target.kind) {
    case SelectionTarget::Star: {
      std::optional<StarRecord> star = resolve_object(*app.stream.local_stars, app.stream.star_index, target.star);
      return star ? star_display_name(*star) : "?";
    }
    case SelectionTarget::Body: {
      // A resolved place proves that current_system is set and the index is in range, which the
      // next line relies on.
      if (!target_position(app, target)) return "?";
      return app.current_system->bodies[target.body].name;
    }
    case SelectionTarget::DeepSky: {
      std::shared_ptr<const DeepSkyCatalogue> catalogue = deep_sky_catalogue();
      if (!catalogue || target.deep_sky >= catalogue->size()) return "?";
      const DeepSkyObject& object = (*catalogue)[target.deep_sky];
      // An object without names still has a place, but is called "?".
      return object.names.empty() ? "?" : object.names[0];
    }
  }
  return "?";
}

}  // namespace kc
