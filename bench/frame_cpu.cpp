// The main thread's CPU cost of a frame without a window: update_frame with
// the frame-parameter step, over a scripted flight from the start position
// with the default star count and the real star-streaming worker.
//
// Prints: frame_cpu us_per_frame=<mean> p99_us=<99th percentile>
//
// Then a flight near Sagittarius A*, where one batch holds about a million
// stars, paced like real frames so that batches keep arriving:
//         frame_cpu_centre max_us=<largest> p99_us=<99th percentile> frames=<n>
//         over the frames in which a batch was taken over.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/frame_update.h"
#include "sim/units.h"
#include "sim/universe_pos.h"

using namespace kc;

namespace {

// Circle Earth, fly out of the Solar System on boost, then cruise among the
// stars while looking around.
InputSnapshot scripted_input(int frame) {
  InputSnapshot in;
  if (frame < 250) {
    in.orbit_drag[0] = 3;
  } else if (frame < 420) {
    if (frame == 250) in.look_drag[0] = 1428;  // turn away from Earth (0.0022 rad per pixel)
    in.forward = 1;
    in.boost = true;
  } else {
    in.forward = 1;
    in.look_drag[0] = 0.5;
    in.roll = frame % 200 < 100 ? 0.3 : 0;
  }
  return in;
}

// Flies across the bulge 100 ly from the centre at 40 ly/s for 20 s of frames
// at 60 per second, timing the frames in which a new batch is swapped in.
void centre_flight() {
  LoadedSettings loaded;
  loaded.may_overwrite = false;
  std::unique_ptr<App> app = build_app(std::move(loaded), start_star_streamer());
  app->current_system.reset();
  app->targets.selected.reset();
  app->targets.followed.reset();
  app->camera.position = universe_pos_from_ly({-400, 0, 100});
  const double dt = 1.0 / 60;
  std::vector<double> batch_frames;
  size_t largest_batch = 0;
  for (int frame = 0; frame < 1200; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    app->camera.position = universe_pos_add(app->camera.position, {40 * dt * LIGHT_YEAR_M, 0, 0});
    update_frame(*app, InputSnapshot{}, 1600, 900, dt, 1.0f);
    const auto end = std::chrono::steady_clock::now();
    if (app->flags.stars_changed) {
      batch_frames.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      largest_batch = std::max(largest_batch, app->stream.local_stars->size());
      app->flags.stars_changed = false;  // handed over, as the window layer does
    }
    std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
  }
  std::sort(batch_frames.begin(), batch_frames.end());
  const double max = batch_frames.empty() ? 0 : batch_frames.back();
  const double p99 = batch_frames.empty() ? 0 : batch_frames[batch_frames.size() * 99 / 100];
  std::printf("frame_cpu_centre max_us=%.1f p99_us=%.1f frames=%zu largest_batch=%zu\n", max, p99,
              batch_frames.size(), largest_batch);
}

}  // namespace

int main() {
  LoadedSettings loaded;
  loaded.may_overwrite = false;  // never touch the user's settings
  std::unique_ptr<App> app = build_app(std::move(loaded), start_star_streamer());

  // Wait for the first star batch so that the flight starts among the stars.
  const double dt = 1.0 / 60;
  for (int i = 0; i < 2000 && app->stream.local_stars->empty(); ++i) {
    update_frame(*app, InputSnapshot{}, 1600, 900, dt, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::vector<double> us;
  us.reserve(1000);
  for (int frame = 0; frame < 1000; ++frame) {
    InputSnapshot in = scripted_input(frame);
    if (frame == 250) app->targets.followed.reset();
    auto start = std::chrono::steady_clock::now();
    update_frame(*app, in, 1600, 900, dt, 1.0f);
    auto end = std::chrono::steady_clock::now();
    app->flags.stars_changed = false;  // handed over, as the window layer does
    us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    // A frame's GPU part would take this long; let the worker answer meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  double mean = 0;
  for (double v : us) mean += v;
  mean /= static_cast<double>(us.size());
  std::sort(us.begin(), us.end());
  double p99 = us[us.size() * 99 / 100];
  std::printf("frame_cpu us_per_frame=%.1f p99_us=%.1f\n", mean, p99);
  std::printf("stars=%zu stream_radius=%.1f system=%s\n", app->stream.local_stars->size(), app->stream.stream_radius,
              app->current_system ? app->current_system->name.c_str() : "none");

  centre_flight();
  return 0;
}
