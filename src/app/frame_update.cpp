#include "app/frame_update.h"

#include <cmath>

#include <fmt/format.h>

#include "app/app.h"
#include "app/camera_control.h"
#include "app/orbit_lines.h"
#include "app/render_block.h"
#include "sim/orbits.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

bool is_body_of(const std::optional<SelectionTarget>& target, const StarSystem& system) {
  return target && target->kind == SelectionTarget::Body && target->star == system.star;
}

void take_seed_change(App& app) {
  const Settings& s = app.settings;
  if (!star_list_stale(s.universe_seed, app.last_seed, s.star_count, app.last_star_count)) return;
  bool seed_changed = s.universe_seed != app.last_seed;
  app.last_seed = s.universe_seed;
  app.last_star_count = s.star_count;
  set_universe_seed(s.universe_seed);
  app.local_stars = std::make_shared<const std::vector<StarRecord>>();
  app.star_index.clear();
  app.nearest_star.reset();
  app.request_in_flight = false;
  app.stars_changed = true;
  app.sky_refresh = true;
  if (!seed_changed) return;
  if (app.current_system && app.current_system->star.is_procedural()) {
    app.current_system.reset();
    app.selected.reset();
    app.followed.reset();
    app.follow_anchor.reset();
    app.autopilot.target.reset();
  }
  show_toast(app, fmt::format("Universe seed {} - regenerating stars and planets", s.universe_seed));
}

InputSnapshot gate_input(const App& app, const InputSnapshot& input) {
  InputSnapshot in = input;
  if (app.menu_open || app.ui_has_pointer) {
    in.look_drag[0] = in.look_drag[1] = 0;
    in.orbit_drag[0] = in.orbit_drag[1] = 0;
    in.wheel = 0;
  }
  if (app.menu_open || app.search_query) in.forward = in.strafe = in.vertical = in.roll = 0;
  return in;
}

void take_star_batches(App& app) {
  while (std::optional<StarBatch> batch = app.star_batches.try_recv()) {
    app.request_in_flight = false;
    StarIndex index;
    index.reserve(batch->stars.size());
    for (size_t i = 0; i < batch->stars.size(); ++i) index[batch->stars[i].id] = static_cast<uint32_t>(i);
    app.star_index = std::move(index);
    app.local_stars = std::make_shared<const std::vector<StarRecord>>(std::move(batch->stars));
    app.stream_centre = batch->centre;
    if (std::abs(batch->radius - app.stream_radius) > 0.1 * app.stream_radius || app.galaxy_camera.w == 0) {
      app.sky_refresh = true;
    }
    app.stream_radius = batch->radius;
    app.stars_changed = true;
    app.nearest_star.reset();
  }
}

void send_star_request(App& app, const Vec3& camera_ly) {
  if (app.request_in_flight) return;
  if (!app.local_stars->empty() && length(camera_ly - app.stream_centre) <= 0.2 * app.stream_radius) return;
  StarRequest request{camera_ly, app.settings.star_count, app.settings.universe_seed};
  if (app.star_requests.send(request)) app.request_in_flight = true;
}

void find_nearest_star(App& app, const Vec3& camera) {
  const std::vector<StarRecord>& stars = *app.local_stars;
  if (stars.empty() || (app.nearest_star && app.frame_counter % 8 != 0)) return;
  size_t best = 0;
  double best_d2 = INFINITY;
  for (size_t i = 0; i < stars.size(); ++i) {
    double d2 = length_squared(stars[i].position - camera);
    if (d2 < best_d2) {
      best_d2 = d2;
      best = i;
    }
  }
  app.nearest_star = App::NearestStar{best, std::sqrt(best_d2)};
}

double distance_ly(const UniversePos& a, const UniversePos& b) { return length(universe_pos_delta(a, b)) / LIGHT_YEAR_M; }

void leave_or_enter_system(App& app) {
  if (app.current_system && distance_ly(app.position, app.current_system->origin) > 0.8) {
    std::string name = app.current_system->name;
    if (is_body_of(app.followed, *app.current_system)) {
      app.followed.reset();
      app.follow_anchor.reset();
    }
    if (is_body_of(app.selected, *app.current_system)) app.selected.reset();
    app.current_system.reset();
    show_toast(app, fmt::format("Left the {} system", name));
  }
  if (!app.current_system && app.nearest_star && app.nearest_star->index < app.local_stars->size()) {
    const StarRecord& star = (*app.local_stars)[app.nearest_star->index];
    // The stored distance may be up to eight frames old; measure it again so
    // that a system just left is not entered again in the same frame.
    double now = distance_ly(app.position, universe_pos_from_ly(star.position));
    app.nearest_star->distance_ly = now;
    if (now < 0.5) {
      app.current_system = build_star_system(star);
      show_toast(app, entered_system_text(app.current_system->name, app.current_system->bodies.size()));
    }
  }
  if (app.current_system) {
    app.current_system->positions = body_positions(app.current_system->bodies, app.clock.time);
  }
}

}  // namespace

bool star_list_stale(uint64_t seed, uint64_t last_seed, double star_count, double last_star_count) {
  return seed != last_seed || std::abs(star_count - last_star_count) > 0.05 * last_star_count;
}

std::string entered_system_text(const std::string& name, size_t bodies) {
  size_t n = bodies > 0 ? bodies - 1 : 0;
  const char* plural = n == 1 ? "" : "s";
  return fmt::format("Entered the {} system - {} planet{} and moon{}", name, n, plural, plural);
}

void update_frame(App& app, const InputSnapshot& input, uint32_t width, uint32_t height, double dt,
                  float scale_factor) {
  (void)scale_factor;  // scales the HUD
  const Settings& s = app.settings;

  // Frame start.
  app.frame_counter += 1;
  app.window_size[0] = width == 0 ? 1 : width;
  app.window_size[1] = height == 0 ? 1 : height;
  app.fov_y = s.fov * PI / 180.0;
  app.galaxy_brightness_factor = s.galaxy_brightness * 0.003;

  take_seed_change(app);
  if (save_timer_due(app.save_timer, dt)) save_settings(app);

  // Frame input, frame rate, toast and clock.
  InputSnapshot in = gate_input(app, input);
  app.fps_average = 0.95 * app.fps_average + 0.05 / std::max(dt, 0.0001);
  if (app.toast) {
    app.toast->seconds -= dt;
    if (app.toast->seconds <= 0) app.toast.reset();
  }
  app.clock.advance(dt);

  // Star streaming, with the camera where it stood before this frame's move.
  Vec3 camera_ly = universe_pos_to_ly(app.position);
  take_star_batches(app);
  send_star_request(app, camera_ly);
  find_nearest_star(app, camera_ly);
  leave_or_enter_system(app);

  update_camera(app, in, dt);
  prepare_render_block(app, dt);
  const StarSystem* system = app.current_system ? &*app.current_system : nullptr;
  Vec3 camera_in_system = system ? universe_pos_delta(app.position, system->origin) : Vec3{};
  build_orbit_lines(app.line_vertices, system, camera_in_system, app.clock.time, app.selected, s.orbits);
}

}  // namespace kc
