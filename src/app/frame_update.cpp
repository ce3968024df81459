#include "app/frame_update.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/app.h"
#include "app/background_results.h"
#include "app/body_instances.h"
#include "app/build_ui.h"
#include "app/camera_control.h"
#include "app/catalogue_reload.h"
#include "app/commands.h"
#include "app/frame_block.h"
#include "app/key_bindings.h"
#include "app/orbit_lines.h"
#include "app/screenshot_save.h"
#include "app/ui_actions.h"
#include "sim/orbits.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

bool is_body_of(const std::optional<SelectionTarget>& target, const StarSystem& system) {
  return target && target->kind == SelectionTarget::Body && target->star == system.star;
}

// A procedural star, or a body of its system: another seed gives another star
// (or none) under the same id.
bool is_generated(const std::optional<SelectionTarget>& target) {
  return target && target->kind != SelectionTarget::DeepSky && target->star.is_procedural();
}

void take_seed_change(App& app) {
  const Settings& s = app.settings;
  if (!star_list_stale(s.universe_seed, app.stream.last_seed, s.star_count, app.stream.last_star_count)) return;
  bool seed_changed = s.universe_seed != app.stream.last_seed;
  app.stream.last_seed = s.universe_seed;
  app.stream.last_star_count = s.star_count;
  set_universe_seed(s.universe_seed);
  drop_star_lists(app);
  if (!seed_changed) return;
  if (app.current_system && app.current_system->star.is_procedural()) {
    app.current_system.reset();
    app.follow.pending_home = false;
  }
  // Wherever the camera is: kept, a generated target would name whichever star
  // the new seed puts under its id.
  TargetState& targets = app.targets;
  if (is_generated(targets.selected)) targets.selected.reset();
  if (is_generated(targets.followed)) {
    targets.followed.reset();
    app.follow.follow_anchor.reset();
  }
  if (is_generated(targets.autopilot.target)) targets.autopilot.target.reset();
  // So would the results of an open search box: it is searched again, and an
  // answer still on its way for the old seed is for an older query then. It
  // lists the new seed's generated stars once they are in.
  if (app.ui.search_query) search_objects(app);
  app.ui.search_again_with_stars = true;
  show_toast(app, fmt::format("Universe seed {} - regenerating stars and planets", s.universe_seed));
}

InputSnapshot gate_input(const AppFlags& flags, const InterfaceState& ui, const InputSnapshot& input) {
  InputSnapshot in = input;
  // Judged where the pointer is now, as the widgets of this frame judge it.
  const PointerGate pointer =
      pointer_gate(flags.menu_open, ui.interface_area, ui.ui_input.pointer_x, ui.ui_input.pointer_y);
  if (pointer.menu_open || pointer.over_control) {
    in.look_drag[0] = in.look_drag[1] = 0;
    in.orbit_drag[0] = in.orbit_drag[1] = 0;
    in.wheel = 0;
  }
  if (flags.menu_open || ui.search_query) in.forward = in.strafe = in.vertical = in.roll = 0;
  return in;
}

// Only swaps: everything derived from the stars comes ready from the worker,
// and what is replaced is freed on another thread. A batch is swapped in once
// the renderer holds its sprites; no new one is asked for meanwhile, so that
// an upload in progress always ends and at most two batches are held. Nor in
// the frame of a swap: a batch near the galactic centre keeps every core busy
// for a fifth of a second, and that frame already rebinds the stars and hands
// the old ones to be freed. True when a batch was swapped in.
bool take_star_batches(App& app) {
  StarStreamState& stream = app.stream;
  while (std::optional<StreamedStars> streamed = stream.star_batches.try_recv()) {
    // Asked for before a seed, star-count or catalogue change: its request
    // was not the one awaited.
    if (streamed->generation != stream.generation) {
      release_in_background(std::move(*streamed));
      continue;
    }
    stream.request_in_flight = false;
    if (stream.arriving) release_in_background(std::move(*stream.arriving));
    stream.arriving = std::move(streamed);
    stream.arriving_list = stream.arriving->stars && !stream.arriving->stars->empty() ? ++stream.lists_made : 0;
    stream.arriving_uploaded = false;
  }
  if (!stream.arriving) return false;
  if (stream.upload_to_gpu && stream.arriving_list != 0 && !stream.arriving_uploaded) return false;

  StreamedStars& batch = *stream.arriving;
  release_in_background({std::exchange(stream.star_index, std::move(batch.index)),
                         std::exchange(stream.local_stars, std::move(batch.stars)),
                         std::exchange(stream.star_grid, std::move(batch.grid)),
                         std::exchange(app.lists.label_stars, std::move(batch.labels))});
  stream.stream_centre = batch.centre;
  if (std::abs(batch.radius - stream.stream_radius) > 0.1 * stream.stream_radius || app.block.galaxy_camera.w == 0) {
    app.flags.sky_refresh = true;
  }
  stream.stream_radius = batch.radius;
  stream.shown_list = stream.arriving_list;
  stream.nearest_star.reset();
  stream.arriving.reset();
  return true;
}

void send_star_request(StarStreamState& stream, const Settings& settings, const Vec3& camera_ly) {
  if (stream.request_in_flight || stream.arriving) return;
  if (!stream.local_stars->empty() && length(camera_ly - stream.stream_centre) <= 0.2 * stream.stream_radius) return;
  StarRequest request{camera_ly, settings.star_count, settings.universe_seed, stream.generation};
  if (stream.star_requests.send(request)) stream.request_in_flight = true;
}

void find_nearest_star(StarStreamState& stream, uint64_t frame_counter, const Vec3& camera) {
  const StarList& stars = *stream.local_stars;
  if (stars.empty() || (stream.nearest_star && frame_counter % 8 != 0)) return;
  stream.nearest_star = stream.star_grid.nearest(stars, camera);
}

// The shown frame rate moves 5 % of the way to this frame's rate per 1/60 s
// of real time: at 60 fps once a frame, and on a slow device within a frame
// or two rather than after hundreds of them.
double smoothed_frame_rate(double average, double elapsed) {
  const double keep = std::pow(0.95, elapsed * 60);
  return keep * average + (1 - keep) / std::max(elapsed, 0.0001);
}

double distance_ly(const UniversePos& a, const UniversePos& b) { return length(universe_pos_delta(a, b)) / LIGHT_YEAR_M; }

void leave_system(App& app) {
  std::string name = app.current_system->name;
  if (is_body_of(app.targets.followed, *app.current_system)) {
    app.targets.followed.reset();
    app.follow.follow_anchor.reset();
  }
  if (is_body_of(app.targets.selected, *app.current_system)) app.targets.selected.reset();
  app.current_system.reset();
  show_toast(app, fmt::format("Left the {} system", name));
}

void enter_system(App& app, const StarRecord& star) {
  app.current_system = build_star_system(star);
  show_toast(app, entered_system_text(app.current_system->name, app.current_system->bodies.size()));
}

// A flight to a star ends in that star's own system, also where its way in
// led into a neighbour's that the hysteresis would keep: within the entry
// radius of the target, the target's system replaces it.
void enter_flight_target_system(App& app) {
  const std::optional<SelectionTarget>& target = app.targets.autopilot.target;
  if (!target || target->kind != SelectionTarget::Star) return;
  if (app.current_system && app.current_system->star == target->star) return;
  std::optional<StarRecord> star = resolve_object(*app.stream.local_stars, app.stream.star_index, target->star);
  if (!star || distance_ly(app.camera.position, universe_pos_from_ly(star->position)) >= 0.5) return;
  if (app.current_system) leave_system(app);
  enter_system(app, *star);
}

void leave_or_enter_system(App& app) {
  if (app.current_system && distance_ly(app.camera.position, app.current_system->origin) > 0.8) leave_system(app);
  enter_flight_target_system(app);
  if (!app.current_system && app.stream.nearest_star &&
      app.stream.nearest_star->index < app.stream.local_stars->size()) {
    const StarRecord star = (*app.stream.local_stars)[app.stream.nearest_star->index];
    // The stored distance may be up to eight frames old; measure it again so
    // that a system just left is not entered again in the same frame.
    double now = distance_ly(app.camera.position, universe_pos_from_ly(star.position));
    app.stream.nearest_star->distance_ly = now;
    if (now < 0.5) enter_system(app, star);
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
  update_frame(app, input, width, height, FrameTime{dt, dt}, scale_factor);
}

void update_frame(App& app, const InputSnapshot& input, uint32_t width, uint32_t height, const FrameTime& time,
                  float scale_factor) {
  const Settings& s = app.settings;
  const double dt = time.step;
  const double real = time.elapsed;

  // Frame start.
  app.frame.frame_counter += 1;
  app.frame.window_size[0] = width == 0 ? 1 : width;
  app.frame.window_size[1] = height == 0 ? 1 : height;
  app.camera.fov_y = s.fov * PI / 180.0;
  app.block.galaxy_brightness_factor = s.galaxy_brightness * 0.003;

  take_seed_change(app);
  take_screenshot_failures(app);
  if (save_timer_due(app.save_timer, real)) save_settings(app);
  run_release_check_timer(app, std::chrono::steady_clock::now());
  take_update_messages(app);
  take_catalogue_reload(app);
  start_data_download_when_due(app);

  // Frame input, frame rate, toast and clock.
  InputSnapshot in = gate_input(app.flags, app.ui, input);
  app.frame.fps_average = smoothed_frame_rate(app.frame.fps_average, real);
  app.ui.reset_confirm_seconds = std::max(app.ui.reset_confirm_seconds - real, 0.0);
  if (app.ui.toast) {
    app.ui.toast->seconds -= real;
    if (app.ui.toast->seconds <= 0) app.ui.toast.reset();
  }
  app.clock.advance(clock_seconds(time));

  // Star streaming, with the camera where it stood before this frame's move.
  Vec3 camera_ly = universe_pos_to_ly(app.camera.position);
  if (!take_star_batches(app)) {
    send_star_request(app.stream, app.settings, camera_ly);
  } else if (std::exchange(app.ui.search_again_with_stars, false) && app.ui.search_query) {
    search_objects(app);
  }
  find_nearest_star(app.stream, app.frame.frame_counter, camera_ly);
  leave_or_enter_system(app);
  if (app.follow.pending_home && !app.targets.autopilot.target) {
    app.follow.pending_home = false;
    run_command(app, Command{Command::Home});
  }

  update_camera(app, in, dt);
  prepare_frame_block(app, dt);
  prepare_body_instances(app);
  const StarSystem* system = app.current_system ? &*app.current_system : nullptr;
  Vec3 camera_in_system = system ? universe_pos_delta(app.camera.position, system->origin) : Vec3{};
  build_orbit_lines(app.lists.line_vertices, system, camera_in_system, app.clock.time, app.targets.selected, s.orbits);

  app.lists.glyphs.scale = scale_factor * static_cast<float>(s.hud_scale);
  // As late as the frame allows: a search asked for by this frame's keys
  // has had the whole update to answer, and its list is drawn in this frame.
  take_search_answers(app);
  std::vector<UiAction> actions = build_ui(app);
  handle_ui_actions(app, actions);
}

}  // namespace kc
