/*
 * Carries out the user's commands on App: run_command dispatches each code to a small handler that
 * changes the selection, clock, settings or flags. Flights are only started here, and the
 * per-frame camera update moves them on. A click becomes a world-space ray that is tried on the
 * current system's bodies, then the stars, then the deep-sky objects, and the first group with a
 * hit decides. Brightness and exposure move along fixed steps, so going up and down returns to the
 * same values.
 */
#include "app/commands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/bookmarks.h"
#include "app/key_bindings.h"
#include "app/number_text.h"
#include "app/target_position.h"
#include "base/log.h"
#include "data/deep_sky_catalogue.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr ObjectId SUN = ObjectId::named(0);

// --- Selection and flights ----------------------------------------------------------

void go_to(App& app) {
  if (!app.targets.selected) {
    show_toast(app, "Nothing selected - click an object first");
    return;
  }
  start_autopilot(app, *app.targets.selected);
}

void center_view(App& app) {
  if (!app.targets.selected) return;
  std::optional<TargetPlace> place = target_position(app, *app.targets.selected);
  if (!place) return;
  Vec3 delta = universe_pos_delta(place->position, app.camera.position);
  // With the camera exactly at the target there is no direction to look in.
  if (!(length(delta) > 0)) return;
  // Passing the present up vector keeps the camera's roll as near as it can be to what it was.
  app.camera.orientation = look_rotation(delta, quat_up(app.camera.orientation)).rotation;
}

void toggle_follow(App& app) {
  if (app.targets.followed) {
    app.targets.followed.reset();
    app.follow.follow_anchor.reset();
    show_toast(app, "Follow: off");
    return;
  }
  if (!app.targets.selected) return;
  app.targets.followed = app.targets.selected;
  std::optional<TargetPlace> place = target_position(app, *app.targets.selected);
  // The anchor is set now, so the first follow step already carries the target's movement since
  // this moment. Without a place it stays empty and that step deals with it.
  app.follow.follow_anchor = place ? std::optional<UniversePos>(place->position) : std::nullopt;
  show_toast(app, fmt::format("Following {}", target_name(app, *app.targets.selected)));
}

// Reaches Earth in one flight inside the Solar System, or in two from elsewhere: Earth is a body
// of the current system and can't be found until that system is the Sun's.
void home(App& app) {
  const std::optional<StarSystem>& system = app.current_system;
  if (!system || !(system->star == SUN)) {
    start_autopilot(app, SelectionTarget::star_target(SUN));
    // Earth is picked once the flight to the Sun has brought the camera into
    // the Solar System; the per-frame update runs Home again then.
    if (app.targets.autopilot.target) app.follow.pending_home = true;
    return;
  }
  if (std::optional<size_t> earth = find_earth_index(system->bodies)) {
    start_autopilot(app, SelectionTarget::body_target(system->star, *earth));
  }
}

// Steps through the bodies in a ring, with index 0 standing for the star. A selection outside this
// system counts as the star, so the next body is then number 1.
void step_body(App& app, bool forward) {
  if (!app.current_system || app.current_system->bodies.empty()) return;
  const StarSystem& system = *app.current_system;
  size_t n = system.bodies.size();
  size_t c = 0;
  if (app.targets.selected && app.targets.selected->kind == SelectionTarget::Body && app.targets.selected->star == system.star &&
      app.targets.selected->body < n) {
    c = app.targets.selected->body;
  }
  // n is added before subtracting because the indices are unsigned: with 9 bodies, back from 0
  // gives (0 + 9 - 1) % 9 = 8, and forward from 8 gives 0.
  size_t next = forward ? (c + 1) % n : (c + n - 1) % n;
  app.targets.selected = next == 0 ? SelectionTarget::star_target(system.star) : SelectionTarget::body_target(system.star, next);
}

void random_star(App& app) {
  // Holding the shared pointer keeps this list alive and unchanged in length while indices into it
  // are drawn.
  std::shared_ptr<const StarList> stars = app.stream.local_stars;
  if (stars->empty()) return;
  Vec3 camera = universe_pos_to_ly(app.camera.position);
  // Draws at random instead of collecting all stars in range, which could mean a pass over a huge
  // list. If 500 draws find none between 3 and 80 light-years, nothing happens.
  for (int attempt = 0; attempt < 500; ++attempt) {
    size_t i = app.rng.next_u64() % stars->size();
    double d = length(stars->position(i) - camera);
    if (d > 3 && d < 80) {
      start_autopilot(app, SelectionTarget::star_target(stars->id(i)));
      return;
    }
  }
}

// Each press closes or cancels one thing, the first that applies.
void back(App& app) {
  // The menu lies over everything else and says "Resume (Esc)": it goes first.
  if (app.ui.search_query) {
    app.ui.search_query.reset();
  } else if (app.flags.menu_open) {
    app.flags.menu_open = false;
  } else if (app.flags.help_visible) {
    app.flags.help_visible = false;
  } else if (app.targets.autopilot.target) {
    app.targets.autopilot.target.reset();
    app.follow.pending_home = false;
  } else {
    // The menu is known to be closed here, so this opens it.
    app.flags.menu_open = !app.flags.menu_open;
  }
}

// --- The pick ---------------------------------------------------------------------

double angle_between(const Vec3& ray, const Vec3& unit) { return std::acos(std::clamp(dot(ray, unit), -1.0, 1.0)); }

struct Best {
  std::optional<SelectionTarget> target;
  double score = std::numeric_limits<double>::infinity();

  // Earlier candidates win ties.
  void offer(const SelectionTarget& t, double s) {
    // Starting from infinity, the first finite score is taken.
    if (s < score) {
      score = s;
      target = t;
    }
  }
};

// Finds the body nearest the ray relative to its own size. The ray must be a unit vector in world
// space, and pix is the angle of one pixel.
std::optional<SelectionTarget> pick_body(const App& app, const Vec3& ray, double pix) {
  if (!app.current_system) return std::nullopt;
  const StarSystem& system = *app.current_system;
  Vec3 camera = universe_pos_delta(app.camera.position, system.origin);
  Best best;
  size_t count = std::min(system.bodies.size(), system.positions.size());
  for (size_t i = 0; i < count; ++i) {
    Vec3 v = system.positions[i] - camera;
    double d = length(v);
    if (!(d > 0)) continue;
    // From inside a body the ratio exceeds 1, which asin can't take; the cap makes it a quarter
    // turn.
    double a = std::asin(std::min(system.bodies[i].radius / d, 1.0));
    // A planet smaller than a pixel would be impossible to hit, so its target is at least 12
    // pixels in radius.
    double threshold = std::max(a, 12 * pix);
    double angle = angle_between(ray, v / d);
    if (angle >= threshold) continue;
    best.offer(i == 0 ? SelectionTarget::star_target(system.star) : SelectionTarget::body_target(system.star, i),
               0.5 * angle / threshold);
  }
  return best.target;
}

}  // namespace

std::optional<SelectionTarget> pick_star(const StarList& stars, const StarGrid& grid, const Vec3& camera,
                                         const Vec3& ray, double pix) {
  // The lowest score wins, and of equal scores the star earliest in the list.
  std::optional<size_t> best;
  double best_score = std::numeric_limits<double>::infinity();
  const double reach = 10 * pix;
  // Well outside the reach by the cosine alone, without its arc cosine.
  const double cos_reach = std::cos(reach) - 1e-9;
  const auto consider = [&](size_t i, const Vec3& position) {
    Vec3 v = position - camera;
    double d = length(v);
    if (d < 1e-9) return;
    const Vec3 unit = v / d;
    if (dot(ray, unit) < cos_reach) return;
    double angle = angle_between(ray, unit);
    if (angle > reach) return;
    const StarRecord star = stars[i];
    // The size of the star's sprite on screen.
    double flux = star.brightness_luminosity / (d * d);
    if (!(flux > 0)) return;
    // A logarithmic scale where 100 times the flux adds 5. Flux 0.064 gives s = 8 and from it o =
    // 0.06 * (10^1.92 - 1), about 4.9.
    double s = 2.5 * std::log10(flux / 0.064) + 8;
    if (!(s > 0)) return;
    double o = 0.06 * (std::pow(10.0, 0.24 * s) - 1);
    // Stars too faint to show a sprite can't be picked by clicking on seemingly empty sky.
    if (o < 0.01) return;
    // Closeness counts most, with a bonus for bright stars. At half the reach, o = 4.9 scores 0.5
    // - 0.27 = 0.23 and beats a faint star at 0.3 of the reach, whose bonus is near zero.
    const double score = angle / reach - 0.15 * std::log1p(o);
    // The index settles ties, so the result doesn't depend on the order in which the grid lists
    // its stars.
    if (score < best_score || (score == best_score && best && i < *best)) {
      best_score = score;
      best = i;
    }
  };
  // Only the stars the grid finds near the ray, when it has them: a pass over
  // a million positions took 30 ms a click. Positions first: only a star near
  // the ray has its brightness drawn.
  if (std::optional<std::vector<uint32_t>> near = grid.stars_near_ray(stars, camera, ray, reach)) {
    for (uint32_t i : *near) consider(i, stars.position(i));
  } else {
    stars.for_each_position(0, stars.size(), consider);
  }
  if (!best) return std::nullopt;
  return SelectionTarget::star_target(stars.id(*best));
}

namespace {

std::optional<SelectionTarget> pick_deep_sky(const App& app, const Vec3& ray, double pix) {
  // Objects that are switched off in the settings can't be picked either.
  if (!app.settings.deep_sky) return std::nullopt;
  std::shared_ptr<const DeepSkyCatalogue> catalogue = deep_sky_catalogue();
  if (!catalogue) return std::nullopt;
  Vec3 camera = universe_pos_to_ly(app.camera.position);
  Best best;
  for (size_t i = 0; i < catalogue->size(); ++i) {
    const DeepSkyObject& object = (*catalogue)[i];
    Vec3 v = object.position - camera;
    double d = std::max(length(v), 1e-9);
    double a = std::atan(object.radius / d);
    // Small and faint: not worth a click.
    if (a < 2 * pix && object.magnitude > 9) continue;
    double threshold = std::max(0.8 * a, 8 * pix);
    double angle = angle_between(ray, normalize_or_zero(v));
    if (angle >= threshold) continue;
    // Brighter objects have lower magnitudes and win when close: magnitude 5 at half the threshold
    // scores 0.6, magnitude 10 at 0.45 of it scores 0.65.
    best.offer(SelectionTarget::deep_sky_target(static_cast<uint32_t>(i)), 0.02 * object.magnitude + angle / threshold);
  }
  return best.target;
}

void pick(App& app, const Command& command) {
  // At least 1, so a window of zero size doesn't divide by zero.
  double w = std::max<double>(app.frame.window_size[0], 1);
  double h = std::max<double>(app.frame.window_size[1], 1);
  // Maps the pixel to -1..1 across the window, with y flipped because pixels count downward. In a
  // 1920 x 1080 window the pixel (960, 540) gives (0, 0), straight ahead along -z.
  double ndc_x = 2 * command.x / w - 1;
  double ndc_y = 1 - 2 * command.y / h;
  double tan_half = std::tan(app.camera.fov_y / 2);
  Vec3 local = normalize_or_zero(Vec3{ndc_x * tan_half * w / h, ndc_y * tan_half, -1});
  Vec3 ray = quat_rotate(app.camera.orientation, local);
  // The angle of one pixel at the middle of the view: about 0.00107 radians for a 60 degree view
  // 1080 pixels high.
  double pix = 2 * tan_half / h;

  // Scores are not compared between the groups: a body within its threshold wins over a star
  // closer to the ray.
  std::optional<SelectionTarget> picked = pick_body(app, ray, pix);
  if (!picked) {
    picked = pick_star(*app.stream.local_stars, app.stream.star_grid, universe_pos_to_ly(app.camera.position), ray, pix);
  }
  if (!picked) picked = pick_deep_sky(app, ray, pix);

  // A double click flies only to what is already selected, as it is after the first click of the
  // pair. A double click on empty sky leaves the selection alone.
  if (picked && command.double_click && app.targets.selected == picked) {
    start_autopilot(app, *picked);
  } else if (picked) {
    app.targets.selected = picked;
  } else if (!command.double_click) {
    app.targets.selected.reset();
  }
}

// --- Settings ---------------------------------------------------------------------

void setting_changed(App& app) { app.save_timer = SETTINGS_SAVE_DELAY; }

void time_rate_toast(App& app) { show_toast(app, fmt::format("Time rate x{}", f64_text(app.clock.rate))); }

// The order of the tests sends a NaN to low, since both comparisons are false for it.
double within(double x, double low, double high) { return x > high ? high : x >= low ? x : low; }

constexpr double EXPOSURE_STEP = 0.5, EXPOSURE_MIN = -8, EXPOSURE_MAX = 8;
constexpr double BRIGHTNESS_FACTOR = 1.4, BRIGHTNESS_MIN = 0.02, BRIGHTNESS_MAX = 20;

// 1.4^k as the double nearest its exact value: the quotient of two whole
// numbers that a double holds exactly (14^13 < 2^53).
double brightness_rung(int k) {
  double fourteens = 1, tens = 1;
  for (int i = 0; i < std::abs(k); ++i) {
    fourteens *= 14;
    tens *= 10;
  }
  // A negative k swaps the quotient: k = -2 gives 100 / 196, about 0.51.
  return k >= 0 ? fourteens / tens : tens / fourteens;
}

// The star brightness ladder: the powers of 1.4 within the range, and its two ends.
std::vector<double> make_brightness_ladder() {
  // Built in rising order: 0.02, then 1.4^-11 (about 0.0247) up to 1.4^8 (about 14.76), then 20.
  std::vector<double> ladder{BRIGHTNESS_MIN};
  for (int k = -13; k <= 13; ++k) {
    const double v = brightness_rung(k);
    if (v > BRIGHTNESS_MIN && v < BRIGHTNESS_MAX) ladder.push_back(v);
  }
  ladder.push_back(BRIGHTNESS_MAX);
  return ladder;
}

}  // namespace

double exposure_step(double bias, int direction) {
  const double from = within(bias, EXPOSURE_MIN, EXPOSURE_MAX);
  const double moved = within(from + direction * EXPOSURE_STEP, EXPOSURE_MIN, EXPOSURE_MAX);
  // Puts a value from between the steps back on the grid: 0.3 moved up is 0.8, which becomes 1.0.
  return std::round(moved / EXPOSURE_STEP) * EXPOSURE_STEP;
}

double star_brightness_step(double brightness, int direction) {
  static const std::vector<double> ladder = make_brightness_ladder();
  const double from = within(brightness, BRIGHTNESS_MIN, BRIGHTNESS_MAX);
  // Clamped so that the move ends on the ladder. Up from 14.76 gives 20.66, held at 20; down from
  // there gives 14.29, whose nearest rung is 14.76 again. The lower limit also keeps the
  // logarithms below defined.
  const double moved = within(from * std::pow(BRIGHTNESS_FACTOR, direction), BRIGHTNESS_MIN, BRIGHTNESS_MAX);
  // The nearest rung as the eye sees brightness: by ratio, not difference.
  double nearest = ladder.front();
  for (double rung : ladder) {
    if (std::abs(std::log(rung / moved)) < std::abs(std::log(nearest / moved))) nearest = rung;
  }
  return nearest;
}

std::optional<size_t> find_earth_index(const std::vector<SystemBody>& bodies) {
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (bodies[i].name == "Earth") return i;
  }
  return std::nullopt;
}

// Changed settings only restart the save timer here, so a quick run of key presses doesn't write
// the settings file each time; adding a bookmark saves at once.
void run_command(App& app, const Command& command) {
  KC_DEBUG(target::APP, "command {}", static_cast<int>(command.code));
  Settings& s = app.settings;
  switch (command.code) {
    case Command::GoTo: go_to(app); break;
    case Command::CenterView: center_view(app); break;
    case Command::ToggleFollow: toggle_follow(app); break;
    case Command::Home: home(app); break;
    case Command::NextBody: step_body(app, true); break;
    case Command::PreviousBody: step_body(app, false); break;
    case Command::RandomStar: random_star(app); break;
    case Command::Back: back(app); break;
    case Command::TogglePause:
      app.clock.paused = !app.clock.paused;
      show_toast(app, app.clock.paused ? "Time paused" : "Time running");
      break;
    case Command::FasterTime:
      app.clock.rate = ladder_faster(app.clock.rate);
      // Choosing a rate also ends a pause, or the key would seem to do nothing.
      app.clock.paused = false;
      time_rate_toast(app);
      break;
    case Command::SlowerTime:
      app.clock.rate = ladder_slower(app.clock.rate);
      app.clock.paused = false;
      time_rate_toast(app);
      break;
    case Command::RealTime:
      app.clock.rate = 1;
      app.clock.paused = false;
      show_toast(app, "Real-time rate");
      break;
    case Command::TimeNow:
      app.clock.time = sim_now();
      app.clock.rate = 1;
      app.clock.paused = false;
      show_toast(app, "Time set to now");
      break;
    case Command::ExposureUp:
      s.exposure_bias = exposure_step(s.exposure_bias, +1);
      setting_changed(app);
      break;
    case Command::ExposureDown:
      s.exposure_bias = exposure_step(s.exposure_bias, -1);
      setting_changed(app);
      break;
    case Command::BrighterStars:
      s.star_brightness = star_brightness_step(s.star_brightness, +1);
      setting_changed(app);
      break;
    case Command::DimmerStars:
      s.star_brightness = star_brightness_step(s.star_brightness, -1);
      setting_changed(app);
      break;
    case Command::ToggleOrbits:
      s.orbits = !s.orbits;
      setting_changed(app);
      break;
    case Command::ToggleLabels:
      s.labels = !s.labels;
      setting_changed(app);
      break;
    case Command::ToggleHelp: app.flags.help_visible = !app.flags.help_visible; break;
    case Command::ToggleHud: app.flags.hud_visible = !app.flags.hud_visible; break;
    case Command::ToggleMenu: app.flags.menu_open = !app.flags.menu_open; break;
    case Command::OpenSearch:
      // An empty query, unlike an absent one, means the search box is open.
      app.ui.search_query = std::string();
      search_objects(app);  // an empty list, and no answer to an earlier query
      break;
    case Command::AddBookmark: add_bookmark(app); break;
    case Command::Screenshot: app.flags.screenshot_requested = true; break;
    case Command::ClearSelection:
      app.targets.selected.reset();
      // Following ends too, along with its anchor, so the camera is no longer carried by anything.
      app.targets.followed.reset();
      app.follow.follow_anchor.reset();
      break;
    case Command::ToggleFullscreen:
      s.fullscreen = !s.fullscreen;
      setting_changed(app);
      break;
    case Command::Pick: pick(app, command); break;
  }
}

}  // namespace kc
