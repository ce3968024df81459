/*
 * Compares the catalogues' generation counter with the one the App last took and, when it differs,
 * replaces what was derived from the old data: star lists first, then deep-sky instances, then the
 * current system.
 */
#include "app/catalogue_reload.h"

#include <utility>

#include "app/app.h"
#include "app/streamed_stars.h"
#include "data/catalogues.h"
#include "data/deep_sky_catalogue.h"
#include "sim/orbits.h"
#include "ui/deep_sky_instances.h"

namespace kc {
namespace {

bool is_body(const std::optional<SelectionTarget>& target) {
  return target && target->kind == SelectionTarget::Body;
}

}  // namespace

void take_catalogue_reload(App& app) {
  const uint32_t generation = CATALOGUE_GENERATION.load();
  if (generation == app.frame.catalogue_generation) return;
  // Recorded before the early returns below, so each of them still counts the load as taken.
  app.frame.catalogue_generation = generation;

  StarStreamState& stream = app.stream;
  drop_star_lists(app);

  if (std::shared_ptr<const DeepSkyCatalogue> deep_sky = deep_sky_catalogue()) {
    app.lists.deep_sky_instances = build_dso_instances(*deep_sky);
    app.flags.deep_sky_changed = true;
  }

  if (!app.current_system) return;
  std::optional<StarRecord> star = resolve_object(*stream.local_stars, stream.star_index, app.current_system->star);
  // A star that can't be resolved leaves the old system in place.
  if (!star) return;
  StarSystem system = build_star_system(*star);
  system.positions = body_positions(system.bodies, app.clock.time);
  if (system.bodies.size() != app.current_system->bodies.size()) {
    // Body indices no longer match.
    if (is_body(app.targets.selected)) app.targets.selected.reset();
    // Star targets are kept: they hold no body index.
    if (is_body(app.targets.followed)) {
      app.targets.followed.reset();
      app.follow.follow_anchor.reset();
    }
  }
  app.current_system = std::move(system);
}

}  // namespace kc
