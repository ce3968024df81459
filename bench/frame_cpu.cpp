// The main thread's CPU cost of a frame without a window: update_frame with
// the frame-parameter step, over a scripted flight from the start position
// with the default star count and the real star-streaming worker.
//
// Prints: frame_cpu us_per_frame=<mean> p99_us=<99th percentile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/frame_update.h"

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
  return 0;
}
