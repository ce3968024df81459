// Frame cost of the renderer on this machine's GPU, drawing off screen at
// 640 x 400: set-up, the frames that draw the galaxy cube (two faces each),
// steady frames with 20000 stars, 2000 orbit-line vertices and 500 glyphs, the
// same with the stars seen around a black hole's lens, the frames of a
// refresh into the second cube with the memory it takes, a frame with a
// screenshot read-back, and steady frames of the Solar System's
// bodies at the start view beside Earth. The cube edge is the first argument
// (default 256; the program's default is 1024). Each figure waits for the GPU
// to finish the frame.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_event.h"
#include "app/frame_update.h"
#include "render/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory of this process in MB: on a software GPU that includes the
// textures.
double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No window here: EGL needs no display.
  setenv("EGL_PLATFORM", "surfaceless", 0);
  const uint32_t cube = argc > 1 ? uint32_t(std::stoul(argv[1])) : 256;

  auto start = Clock::now();
  auto made = kc::create_offscreen_renderer(640, 400);
  if (!made) {
    fmt::print(stderr, "renderer: {}\n", made.message());
    return 1;
  }
  kc::Renderer& r = **made;
  // Whole faces, two a frame, as on a GPU that keeps up: no coarse sky first,
  // and the work budget (which follows the frame time) set again before every
  // frame that draws faces.
  r.cache.coarse_sky_size = 0;
  fmt::print("adapter: {}\n", r.adapter_text);
  fmt::print("create_offscreen_renderer: {:.0f} ms\n", ms_since(start));

  std::vector<kc::StarInstance> stars(20000);
  for (size_t i = 0; i < stars.size(); ++i) {
    const float t = float(i) * 0.37f;
    stars[i] = {{std::cos(t) * 50.0f, std::sin(t * 0.7f) * 20.0f, std::sin(t) * 50.0f, 2.0f}, {1, 0.9f, 0.8f, 0}};
  }
  std::vector<kc::LineVertex> lines(2000, {{0.1f, 0.2f, -1.0f, 0}, {0.2f, 0.2f, 0.3f, 1}});
  std::vector<kc::GlyphInstance> glyphs(500, {{10, 10, 9, 17}, {33, 0, 0, 0}, {1, 1, 1, 1}});

  kc::FrameParams frame;
  frame.sky_resolution = cube;
  for (int i = 0; i < 4; ++i) {
    (&frame.globals.view_proj.columns[i].x)[i] = 1.0f;
    (&frame.globals.inv_view_proj.columns[i].x)[i] = 1.0f;
  }
  frame.globals.screen = {640, 400, 1.0f / 640, 1.0f / 400};
  frame.globals.params = {0.0f, 1.0f, 1.0f, 1.0f};
  frame.globals.params2 = {8.0f, 0.002f, 0.577f, 0.0f};
  frame.star_upload = kc::FrameParams::StarUpload{
      1, static_cast<uint32_t>(stars.size()), [&stars](uint32_t first, std::span<kc::StarInstance> out) {
        std::copy_n(stars.begin() + first, out.size(), out.begin());
      }};
  frame.star_list = 1;
  frame.line_vertices = lines;
  frame.glyph_instances = glyphs;

  for (int i = 0; i < 3; ++i) {
    start = Clock::now();
    r.cache.sky_work_budget = kc::SKY_MAX_WORK_BUDGET;
    kc::render_frame(r, frame);
    (void)kc::gpu::wait_idle(r.gpu);
    frame.star_upload.reset();
    fmt::print("frame {} (two {} x {} galaxy faces{}): {:.1f} ms\n", i + 1, cube, cube,
               i == 0 ? ", first use of every pipeline" : "", ms_since(start));
  }
  constexpr int STEADY = 30;
  start = Clock::now();
  for (int i = 0; i < STEADY; ++i) kc::render_frame(r, frame);
  (void)kc::gpu::wait_idle(r.gpu);
  fmt::print("steady frame (no galaxy face): {:.1f} ms\n", ms_since(start) / STEADY);

  // The same stars seen beside a black hole 40 horizon radii away, each star
  // drawn where the hole bends its light, with its far image.
  frame.globals.lens = {0.0f, 0.0f, -40.0f, 30.0f};
  start = Clock::now();
  for (int i = 0; i < STEADY; ++i) kc::render_frame(r, frame);
  (void)kc::gpu::wait_idle(r.gpu);
  fmt::print("steady frame with the stars around a black hole's lens: {:.1f} ms\n", ms_since(start) / STEADY);
  frame.globals.lens = {};

  // A refresh is drawn into the second cube, made for it, and shown when done.
  const double before = resident_mb();
  frame.sky_refresh = true;
  frame.galaxy_camera = {100, 65, 26000, 100};
  for (int i = 0; i < 3; ++i) {
    start = Clock::now();
    r.cache.sky_work_budget = kc::SKY_MAX_WORK_BUDGET;
    kc::render_frame(r, frame);
    (void)kc::gpu::wait_idle(r.gpu);
    frame.sky_refresh = false;
    fmt::print("refresh frame {} (two {} x {} galaxy faces{}): {:.1f} ms\n", i + 1, cube, cube,
               i == 0 ? " into a new cube" : "", ms_since(start));
  }
  fmt::print("resident memory: {:.1f} MB with one sky cube, {:.1f} MB with both\n", before, resident_mb());

  frame.take_screenshot = true;
  start = Clock::now();
  auto shot = kc::render_frame(r, frame);
  fmt::print("frame with screenshot read-back: {:.1f} ms ({} bytes)\n", ms_since(start),
             shot ? shot->pixels.size() : 0);

  // The program's start view: its own per-frame update builds the bodies.
  auto [request_tx, request_rx] = kc::make_channel<kc::StarRequest>();
  auto [batch_tx, batch_rx] = kc::make_channel<kc::StreamedStars>();
  auto app = kc::build_app(kc::LoadedSettings{}, kc::StarStreamEnds{std::move(request_tx), std::move(batch_rx)});
  app->display.render_size[0] = 640;
  app->display.render_size[1] = 400;
  for (int i = 0; i < 60; ++i) kc::update_frame(*app, {}, 640, 400, 1.0 / 60, 1.0f);  // settle the exposure
  kc::FrameParams solar = kc::assemble_frame_params(*app);
  solar.sky_resolution = cube;
  solar.sky_refresh = solar.sky_refresh_all = false;
  solar.glyph_instances = glyphs;
  kc::render_frame(r, solar);  // first use of the bodies with this view
  (void)kc::gpu::wait_idle(r.gpu);
  start = Clock::now();
  for (int i = 0; i < STEADY; ++i) kc::render_frame(r, solar);
  (void)kc::gpu::wait_idle(r.gpu);
  fmt::print("steady frame at the start view ({} bodies, {} orbit-line vertices): {:.1f} ms\n",
             solar.body_instances.size(), solar.line_vertices.size(), ms_since(start) / STEADY);
  fmt::print("GPU errors: {}\n", r.gpu.events().error_count.load());
  return r.gpu.events().error_count.load() == 0 ? 0 : 1;
}
