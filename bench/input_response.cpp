// How long the window waits on the search box and on a click, with the star
// batch around Sagittarius A* at star_count 400000 (about 1.3 million stars)
// and the one beside the Sun at the default 90000, as the streaming worker
// makes them (no star catalogue loaded).
//
// Each query of a table (no hit, two letters, a generated star's name, a
// named star, many hits) is typed letter by letter and then Backspaced away,
// every key waiting for its whole result list before the next:
//   search <place> stars=<n> main_us_max=<largest time of one key on the
//       main thread> results_ms_max=<largest time from a key to its whole list>
// Each query typed at once and Entered straight after its last letter, before
// its list has come from the worker:
//   enter <place> stars=<n> main_us_max=<largest time of that Enter on the
//       main thread> same_row=<queries whose Enter chose the row it chooses
//       once the list has arrived>/<queries>
// Then clicks at a table of window positions (on stars and on empty sky):
//   pick <place> stars=<n> main_us_max=<largest time of one click>
// Each step is run three times and counts with its least time: the figures
// are those of the slowest step, not of the moments this machine's load took
// the core away.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/key_bindings.h"
#include "base/heap.h"
#include "base/math/quat.h"
#include "sim/named_stars.h"
#include "sim/names.h"
#include "sim/universe_pos.h"
#include "sim/universe_seed.h"

using namespace kc;

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

constexpr uint32_t WINDOW_W = 1600, WINDOW_H = 900;

struct Place {
  const char* name;
  Vec3 camera;  // ly
  double star_count;
};

// The App of the program with the batch at `place` taken over, as the
// per-frame update leaves it, and no star system entered.
std::unique_ptr<App> app_at(const Place& place, WorkerPool& workers, const BrightStarMix& mix,
                            StarStreamEnds ends) {
  LoadedSettings loaded;
  loaded.may_overwrite = false;
  loaded.settings.star_count = place.star_count;
  std::unique_ptr<App> app = build_app(std::move(loaded), std::move(ends));
  app->current_system.reset();
  app->targets.selected.reset();
  app->targets.followed.reset();
  app->camera.position = universe_pos_from_ly(place.camera);
  app->frame.window_size[0] = WINDOW_W;
  app->frame.window_size[1] = WINDOW_H;
  set_universe_seed(0);
  StreamedStars streamed = prepare_streamed_stars(
      answer_star_request(StarRequest{place.camera, place.star_count, 0}, mix, &workers), nullptr, &workers);
  app->stream.local_stars = std::move(streamed.stars);
  app->stream.star_index = std::move(streamed.index);
  app->stream.star_grid = std::move(streamed.grid);
  app->stream.stream_centre = streamed.centre;
  app->stream.stream_radius = streamed.radius;
  return app;
}

// One key: its time on the main thread, then the wait for its whole list,
// taken as the per-frame update takes it; microseconds.
std::array<double, 2> time_key(App& app, uint32_t code) {
  const Clock::time_point start = Clock::now();
  search_box_input(app, code);
  const Clock::time_point typed = Clock::now();
  while (app.ui.search_pending) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    take_search_answers(app);
  }
  return {micros(start, typed), micros(start, Clock::now())};
}

constexpr int RUNS = 3;

// The name of a generated star far down the list, where a search that walks
// the list meets it last.
std::string generated_star_name(const StarList& stars, ObjectId::Tag tag) {
  for (size_t r = stars.runs().size(); r-- > 0;) {
    if (stars.run_tag(r) != tag) continue;
    return star_display_name(stars[stars.run_begin(r) + (stars.run_end(r) - stars.run_begin(r)) / 2]);
  }
  return "KCC 00000-000";
}

std::vector<std::string> search_queries(const StarList& stars) {
  return {
      "zqxj",  // no hit
      "ke",    // two letters
      generated_star_name(stars, ObjectId::Procedural),
      generated_star_name(stars, ObjectId::BrightProcedural),
      "Sagittarius A*",  // a named star
      "kcc 0",           // many hits
      "0-0",
  };
}

void search_at(App& app, const char* place) {
  const StarList& stars = *app.stream.local_stars;
  const std::vector<std::string> queries = search_queries(stars);
  double main_us_max = 0, results_ms_max = 0;
  for (const std::string& query : queries) {
    // Per key of the query typed and then Backspaced away.
    std::vector<std::array<double, 2>> least(2 * query.size(), {INFINITY, INFINITY});
    for (int run = 0; run < RUNS; ++run) {
      run_command(app, Command{Command::OpenSearch});
      for (size_t k = 0; k < 2 * query.size(); ++k) {
        const uint32_t code = k < query.size() ? static_cast<unsigned char>(query[k])
                                               : static_cast<uint32_t>(SearchKey::Backspace);
        const std::array<double, 2> t = time_key(app, code);
        least[k] = {std::min(least[k][0], t[0]), std::min(least[k][1], t[1])};
      }
      search_box_input(app, static_cast<uint32_t>(SearchKey::Close));
    }
    for (const auto& [main_us, results_us] : least) {
      main_us_max = std::max(main_us_max, main_us);
      results_ms_max = std::max(results_ms_max, results_us / 1000);
    }
  }
  std::printf("search %s stars=%zu main_us_max=%.1f results_ms_max=%.1f\n", place, stars.size(), main_us_max,
              results_ms_max);
}

// The target Enter flies to after the query is typed, with each letter
// waiting for its whole list or all typed at once, and the time of that Enter
// on the main thread (microseconds).
std::pair<std::optional<SelectionTarget>, double> enter_after(App& app, const std::string& query, bool wait) {
  run_command(app, Command{Command::OpenSearch});
  for (char c : query) {
    if (wait) {
      time_key(app, static_cast<unsigned char>(c));
    } else {
      search_box_input(app, static_cast<unsigned char>(c));
    }
  }
  app.targets.selected.reset();
  app.targets.autopilot.target.reset();
  const Clock::time_point start = Clock::now();
  search_box_input(app, static_cast<uint32_t>(SearchKey::Accept));
  const double us = micros(start, Clock::now());
  std::optional<SelectionTarget> chosen = app.targets.selected;
  search_box_input(app, static_cast<uint32_t>(SearchKey::Close));
  app.targets.autopilot.target.reset();
  return {chosen, us};
}

void enter_at(App& app, const char* place) {
  const StarList& stars = *app.stream.local_stars;
  double main_us_max = 0;
  size_t same = 0;
  const std::vector<std::string> queries = search_queries(stars);
  for (const std::string& query : queries) {
    const std::optional<SelectionTarget> after_list = enter_after(app, query, true).first;
    double least = INFINITY;
    bool all_same = true;
    for (int run = 0; run < RUNS; ++run) {
      const auto [chosen, us] = enter_after(app, query, false);
      least = std::min(least, us);
      all_same = all_same && chosen == after_list;
    }
    main_us_max = std::max(main_us_max, least);
    if (all_same) ++same;
    std::fprintf(stderr, "enter %s \"%s\": %.1f us, %s\n", place, query.c_str(), least,
                 all_same ? "the row chosen after the list arrived" : "ANOTHER row than after the list arrived");
  }
  std::printf("enter %s stars=%zu main_us_max=%.1f same_row=%zu/%zu\n", place, stars.size(), main_us_max, same,
              queries.size());
}

// The window position of a point seen from the camera, if in front of it.
std::optional<std::array<double, 2>> on_screen(const App& app, const Vec3& point_ly) {
  const Vec3 v = quat_rotate(conjugate(app.camera.orientation), point_ly - universe_pos_to_ly(app.camera.position));
  if (!(v.z < 0)) return std::nullopt;
  const double h = std::tan(app.camera.fov_y / 2);
  const double aspect = double(WINDOW_W) / WINDOW_H;
  const double nx = v.x / (-v.z * h * aspect), ny = v.y / (-v.z * h);
  if (std::abs(nx) >= 1 || std::abs(ny) >= 1) return std::nullopt;
  return std::array<double, 2>{(nx + 1) / 2 * WINDOW_W, (1 - ny) / 2 * WINDOW_H};
}

void pick_at(App& app, const char* place) {
  const StarList& stars = *app.stream.local_stars;
  // On stars spread through the list, and on a grid of window positions.
  std::vector<std::array<double, 2>> clicks;
  for (size_t k = 0; k < 400 && clicks.size() < 40; ++k) {
    if (std::optional<std::array<double, 2>> at = on_screen(app, stars.position(stars.size() * k / 400))) {
      clicks.push_back(*at);
    }
  }
  for (int gy = 0; gy < 5; ++gy) {
    for (int gx = 0; gx < 8; ++gx) clicks.push_back({(gx + 0.5) * WINDOW_W / 8, (gy + 0.5) * WINDOW_H / 5});
  }
  double main_us_max = 0;
  size_t picked = 0;
  for (const auto& [x, y] : clicks) {
    double least = INFINITY;
    for (int run = 0; run < RUNS; ++run) {
      app.targets.selected.reset();
      const Clock::time_point start = Clock::now();
      run_command(app, Command{Command::Pick, false, x, y});
      least = std::min(least, micros(start, Clock::now()));
    }
    main_us_max = std::max(main_us_max, least);
    if (app.targets.selected) ++picked;
  }
  std::printf("pick %s stars=%zu main_us_max=%.1f\n", place, stars.size(), main_us_max);
  std::fprintf(stderr, "pick %s: %zu of %zu clicks picked a star\n", place, picked, clicks.size());
  // For comparison (to stderr): the same pick as a pass over every star.
  const StarGrid none;
  const Vec3 camera = universe_pos_to_ly(app.camera.position);
  const double tan_half = std::tan(app.camera.fov_y / 2);
  double pass_us_max = 0;
  for (const auto& [x, y] : clicks) {
    const Vec3 ray = quat_rotate(app.camera.orientation,
                                 normalize_or_zero(Vec3{(2 * x / WINDOW_W - 1) * tan_half * WINDOW_W / WINDOW_H,
                                                        (1 - 2 * y / WINDOW_H) * tan_half, -1}));
    double least = INFINITY;
    for (int run = 0; run < RUNS; ++run) {
      const Clock::time_point start = Clock::now();
      pick_star(stars, none, camera, ray, 2 * tan_half / WINDOW_H);
      least = std::min(least, micros(start, Clock::now()));
    }
    pass_us_max = std::max(pass_us_max, least);
  }
  std::fprintf(stderr, "pick %s: a pass over every star took up to %.1f us\n", place, pass_us_max);
}

// The row of the named star of that name.
uint16_t named_star_row(std::string_view name) {
  for (uint16_t row = 0; row < NAMED_STARS.size(); ++row) {
    if (NAMED_STARS[row].name == name) return row;
  }
  return 0;
}

}  // namespace

int main() {
  configure_heap();
  WorkerPool workers(machine_cores(), STAR_HELPER_THREAD);
  const BrightStarMix mix = build_bright_star_mix();
  const Place places[] = {
      {"centre", named_star_record(named_star_row("Sagittarius A*")).position + Vec3{0.3, 0.2, 0.1}, 400000},
      {"sun", SUN_POSITION_LY + Vec3{0.0001, 0, 0}, 90000},
  };
  for (const Place& place : places) {
    auto [request_tx, request_rx] = make_channel<StarRequest>();
    auto [batch_tx, batch_rx] = make_channel<StreamedStars>();
    std::unique_ptr<App> app = app_at(place, workers, mix, {std::move(request_tx), std::move(batch_rx)});
    search_at(*app, place.name);
    enter_at(*app, place.name);
    pick_at(*app, place.name);
  }
  return 0;
}
