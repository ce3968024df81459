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
//
// Then the same flight with the renderer on this machine's GPU (off screen,
// 480 x 270, the star lists uploaded but neither the stars nor the galaxy sky
// drawn), timing update_frame and render_frame together. A frame that
// lands a batch (writes a share of its sprites or swaps it in) is compared
// with the median of the frames around it that land none:
//         frame_centre_render max_extra_us=<largest difference>
//             steady_median_us=<median of the frames landing none> batches=<swapped in>
//         with the batches of 900 k stars or more counted; a second line
//         gives the frames that made new star chunks apart from those
//         that wrote into a kept one, and the largest difference of a
//         frame that lands none; a third line makes the same comparisons
//         with the main thread's CPU time, which leaves out the time it
//         waits for the software device's threads or for a core (the
//         device's own work on the calling thread is counted):
//         frame_centre_render_cpu max_extra_us=<N> steady_median_us=<N>
//             landing_none_max_extra_us=<N>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_event.h"
#include "app/frame_update.h"
#include "base/heap.h"
#include "render/renderer.h"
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
  uint64_t shown = 0;
  for (int frame = 0; frame < 1200; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    app->camera.position = universe_pos_add(app->camera.position, {40 * dt * LIGHT_YEAR_M, 0, 0});
    update_frame(*app, InputSnapshot{}, 1600, 900, dt, 1.0f);
    const auto end = std::chrono::steady_clock::now();
    if (app->stream.shown_list != shown) {
      shown = app->stream.shown_list;
      batch_frames.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      largest_batch = std::max(largest_batch, app->stream.local_stars->size());
    }
    std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
  }
  std::sort(batch_frames.begin(), batch_frames.end());
  const double max = batch_frames.empty() ? 0 : batch_frames.back();
  const double p99 = batch_frames.empty() ? 0 : batch_frames[batch_frames.size() * 99 / 100];
  std::printf("frame_cpu_centre max_us=%.1f p99_us=%.1f frames=%zu largest_batch=%zu\n", max, p99,
              batch_frames.size(), largest_batch);
}

// The CPU time the calling thread has used, in microseconds.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The same flight drawn by the renderer, frame after frame as fast as the
// device allows; the GPU's own work is waited for after each frame, outside
// the timed part, as a present would.
void centre_render_flight() {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  auto made = create_offscreen_renderer(480, 270);
  if (!made) {
    std::printf("frame_centre_render: no renderer: %s\n", made.message().c_str());
    return;
  }
  Renderer& r = **made;
  // Neither the galaxy sky nor the star pass: on a software device the sky's
  // tiles fill 0.4 s of every frame by design while the camera moves, and the
  // vertex stage of a million star sprites takes half a second a frame on the
  // main thread, the same in frames with and without a batch; their noise
  // would drown the difference measured. The star lists are uploaded and
  // swapped all the same.
  r.galaxy_pipeline = {};
  r.stars_pipeline = {};
  LoadedSettings loaded;
  loaded.may_overwrite = false;
  std::unique_ptr<App> app = build_app(std::move(loaded), start_star_streamer());
  app->stream.upload_to_gpu = true;
  app->current_system.reset();
  app->targets.selected.reset();
  app->targets.followed.reset();
  app->camera.position = universe_pos_from_ly({-400, 0, 100});

  struct Frame {
    double us = 0;
    double cpu_us = 0;  // of the main thread
    bool lands = false;  // wrote a share of a batch or swapped one in
    bool grows = false;  // made new star chunks
  };
  std::vector<Frame> frames;
  size_t large_batches = 0, largest_batch = 0;
  const double dt = 1.0 / 60;
  auto run_frame = [&](bool move) {
    const std::array<uint32_t, 2> chunks = {r.star_slots[0].chunks, r.star_slots[1].chunks};
    const uint64_t shown = app->stream.shown_list;
    const double cpu_start = thread_cpu_us();
    const auto start = std::chrono::steady_clock::now();
    if (move) app->camera.position = universe_pos_add(app->camera.position, {40 * dt * LIGHT_YEAR_M, 0, 0});
    update_frame(*app, InputSnapshot{}, r.surface_width(), r.surface_height(), dt, 1.0f);
    FrameParams params = assemble_frame_params(*app);
    const bool uploads = params.star_upload.has_value();
    render_frame(r, params);
    app->stream.arriving_uploaded = holds_star_list(r, app->stream.arriving_list);
    const auto end = std::chrono::steady_clock::now();
    const double cpu_us = thread_cpu_us() - cpu_start;
    (void)gpu::wait_idle(r.gpu);
    const bool swapped = app->stream.shown_list != shown;
    if (swapped && app->stream.local_stars->size() >= 900000) ++large_batches;
    if (swapped) largest_batch = std::max(largest_batch, app->stream.local_stars->size());
    return Frame{std::chrono::duration<double, std::micro>(end - start).count(), cpu_us, uploads || swapped,
                 r.star_slots[0].chunks != chunks[0] || r.star_slots[1].chunks != chunks[1]};
  };
  // The first batch before the flight.
  for (int i = 0; i < 3000 && app->stream.shown_list == 0; ++i) run_frame(false);
  for (int frame = 0; frame < 200; ++frame) frames.push_back(run_frame(true));

  // Each frame against the median of the frames within 15 of it that land
  // none: the frames that land a batch, and for comparison those that land
  // none, which show how far frames stray with no batch at all.
  struct Extra {
    double max = 0, max_growing = 0, max_kept = 0, max_landing_none = 0, steady_median = 0;
    int growing = 0;
  };
  const auto extra_of = [&](double Frame::*time) {
    Extra e;
    std::vector<double> steady;
    for (const Frame& f : frames) {
      if (!f.lands) steady.push_back(f.*time);
    }
    e.steady_median = median(steady);
    for (size_t i = 0; i < frames.size(); ++i) {
      std::vector<double> around;
      for (size_t j = i > 15 ? i - 15 : 0; j < std::min(frames.size(), i + 16); ++j) {
        if (!frames[j].lands && j != i) around.push_back(frames[j].*time);
      }
      const double extra = frames[i].*time - median(around);
      if (!frames[i].lands) {
        e.max_landing_none = std::max(e.max_landing_none, extra);
        continue;
      }
      e.max = std::max(e.max, extra);
      if (frames[i].grows) {
        ++e.growing;
        e.max_growing = std::max(e.max_growing, extra);
      } else {
        e.max_kept = std::max(e.max_kept, extra);
      }
    }
    return e;
  };
  const size_t landing = size_t(std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return f.lands; }));
  const Extra wall = extra_of(&Frame::us), cpu = extra_of(&Frame::cpu_us);
  std::printf("frame_centre_render max_extra_us=%.0f steady_median_us=%.0f batches=%zu\n", wall.max,
              wall.steady_median, large_batches);
  std::printf("frame_centre_render frames=%zu landing=%zu largest_batch=%zu buffer_growth_frames=%d "
              "growth_max_extra_us=%.0f kept_buffer_max_extra_us=%.0f landing_none_max_extra_us=%.0f\n",
              frames.size(), landing, largest_batch, wall.growing, wall.max_growing, wall.max_kept,
              wall.max_landing_none);
  std::printf("frame_centre_render_cpu max_extra_us=%.0f steady_median_us=%.0f landing_none_max_extra_us=%.0f\n",
              cpu.max, cpu.steady_median, cpu.max_landing_none);
}

}  // namespace

int main() {
  configure_heap();  // as the program runs
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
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

  centre_flight();
  centre_render_flight();
  return 0;
}
