// The renderer on the real device, drawing into its off-screen stand-in for
// the window at small sizes. Every GPU error counts as a failure.

#include "render/renderer.h"
#include "render/shader_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace kc {
namespace {

// A list on its way whose sprites are copied from stars, which must outlive it.
FrameParams::StarUpload upload_of(uint64_t list, std::span<const StarInstance> stars) {
  return {list, static_cast<uint32_t>(stars.size()), [stars](uint32_t first, std::span<StarInstance> out) {
            std::copy_n(stars.begin() + first, out.size(), out.begin());
          }};
}

std::unique_ptr<Renderer> open_renderer(uint32_t width, uint32_t height) {
  auto made = create_offscreen_renderer(width, height);
  EXPECT_TRUE(made) << made.message();
  return made ? std::move(*made) : nullptr;
}

void expect_no_gpu_errors(const Renderer& r) {
  EXPECT_EQ(r.gpu.events().error_count.load(), 0u) << r.gpu.events().first_error_text();
}

// A frame that keeps the galaxy faces cheap on a software rasteriser.
FrameParams cheap_frame() {
  FrameParams frame;
  frame.sky_resolution = 16;
  frame.galaxy_steps = 4.0f;
  for (int i = 0; i < 4; ++i) {
    (&frame.globals.view_proj.columns[i].x)[i] = 1.0f;
    (&frame.globals.inv_view_proj.columns[i].x)[i] = 1.0f;
  }
  frame.globals.params = {0.0f, 1.0f, 0.0f, 1.0f};  // sky gain 0: a black background
  return frame;
}

TEST(Renderer, CreatesThePipelinesOfEveryBuiltInModule) {
  auto r = open_renderer(64, 48);
  ASSERT_TRUE(r);
  EXPECT_NE(r->adapter_text.find(" ("), std::string::npos) << r->adapter_text;
  EXPECT_EQ(r->surface_width(), 64u);
  EXPECT_EQ(r->scene_width(), 64u);
  EXPECT_EQ(r->scene_height(), 48u);
  EXPECT_GE(r->max_texture_size, 4096u);
  EXPECT_LE(r->max_texture_size, 16384u);

  struct Expected {
    const char* module;
    std::vector<std::pair<const char*, const gpu::RenderPipeline*>> pipelines;
  };
  const Expected expected[] = {
      {"sky", {{"sky", &r->sky_pipeline}}},
      {"stars", {{"stars", &r->stars_pipeline}}},
      {"orbit", {{"orbits", &r->orbits_pipeline}}},
      {"body", {{"bodies", &r->bodies_pipeline}}},
      {"dso", {{"deep sky", &r->deep_sky_pipeline}}},
      {"galaxy", {{"galaxy", &r->galaxy_pipeline}}},
      {"post",
       {{"bloom down", &r->bloom_down_pipeline},
        {"bloom up", &r->bloom_up_pipeline},
        {"tonemap", &r->tonemap_pipeline},
        {"tonemap screenshot", &r->screenshot_pipeline}}},
      {"text", {{"hud", &r->hud_pipeline}, {"hud backing", &r->hud_backing_pipeline}}},
  };
  std::string created;
  for (const Expected& e : expected) {
    const bool built_in = !shader_source(e.module).empty();
    for (const auto& [label, pipeline] : e.pipelines) {
      EXPECT_EQ(bool(*pipeline), built_in) << label;
      if (*pipeline) created += fmt::format(" \"{}\"", label);
    }
  }
  std::cout << "Pipelines created:" << created << "\n";
  expect_no_gpu_errors(*r);
}

TEST(Renderer, AFrameReadsBackAsTheToneMappedSceneWithoutTheHud) {
  // 100 pixels of 4 bytes make 400-byte rows, read back 512 bytes apart.
  auto r = open_renderer(100, 60);
  ASSERT_TRUE(r);
  FrameParams frame = cheap_frame();
  frame.bloom = 0.0f;
  frame.vignette = 0.0f;
  // A white line across the middle of the screen; identity matrices put clip
  // space at the camera.
  const LineVertex line[] = {{{-1, 0, 0, 0}, {1, 1, 1, 1}}, {{1, 0, 0, 0}, {1, 1, 1, 1}}};
  frame.line_vertices = line;
  // A solid white HUD rectangle at the top left, which a screenshot leaves out.
  const GlyphInstance glyphs[] = {{{0, 0, 20, 20}, {-1, 0, 0, 0}, {1, 1, 1, 1}}};
  frame.glyph_instances = glyphs;
  const StarInstance stars[] = {{{0, 0, -10, 100}, {1, 0.9f, 0.8f, 0}}};
  frame.star_upload = upload_of(1, stars);
  frame.star_list = 1;
  frame.take_screenshot = true;

  std::optional<ScreenshotImage> shot = render_frame(*r, frame);
  if (!r->orbits_pipeline || !r->screenshot_pipeline) GTEST_SKIP() << "the orbit or post module is not built in";
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 100u);
  ASSERT_EQ(shot->height, 60u);
  ASSERT_EQ(shot->pixels.size(), 100u * 60u * 3u);
  auto row_peak = [&](uint32_t y) {
    int peak = 0;
    for (uint32_t x = 0; x < 100; ++x) peak = std::max<int>(peak, shot->pixels[(y * 100 + x) * 3]);
    return peak;
  };
  int brightest_row = 0;
  for (uint32_t y = 0; y < 60; ++y) {
    if (row_peak(y) > row_peak(brightest_row)) brightest_row = int(y);
  }
  EXPECT_NEAR(brightest_row, 30, 1);
  EXPECT_GT(row_peak(brightest_row), 150);  // white through the tone mapper
  EXPECT_LT(row_peak(5), 8);                // dark sky under the HUD rectangle: no HUD
  EXPECT_LT(row_peak(55), 8);
  EXPECT_EQ(r->star_instance_count, 1u);

  // No screenshot unless asked for.
  frame.take_screenshot = false;
  frame.star_upload.reset();
  EXPECT_FALSE(render_frame(*r, frame));
  EXPECT_EQ(r->star_instance_count, 1u);  // the list named stays drawn
  frame.star_list = 0;
  render_frame(*r, frame);
  EXPECT_EQ(r->star_instance_count, 0u);
  expect_no_gpu_errors(*r);
}

// Star lists of n stars along a diagonal, brighter with each list.
std::vector<StarInstance> star_list_of(int n, float luminosity) {
  std::vector<StarInstance> stars;
  for (int i = 0; i < n; ++i) {
    const float t = -0.8f + 1.6f * float(i) / float(std::max(n - 1, 1));
    stars.push_back({{t, 0.5f * t, -10, luminosity}, {1, 0.8f, 0.6f, float(i)}});
  }
  return stars;
}

TEST(Renderer, AStarListArrivesInSharesAndIsDrawnWholeFromTheFrameThatNamesIt) {
  auto r = open_renderer(100, 60);
  ASSERT_TRUE(r);
  if (!r->screenshot_pipeline || !r->stars_pipeline) GTEST_SKIP() << "the stars or post module is not built in";
  // Chunks of four stars, so that the lists below take one to three of them;
  // the renderers they are compared with draw each list in one.
  r->star_chunk_records = 4;
  FrameParams frame = cheap_frame();
  frame.bloom = 0.0f;
  frame.take_screenshot = true;
  // Stars to magnitude 8 over a black sky.
  frame.globals.params = {0.0f, 1.0f, 1.0f, 1.0f};
  frame.globals.params2 = {8.0f, 0.002f, 0.577f, 0.0f};
  frame.globals.screen = {100, 60, 1.0f / 100, 1.0f / 60};
  frame.galaxy_brightness = 0.0f;
  frame.globals.cam_stars.w = -1;  // every star a sprite
  const std::vector<StarInstance> first = star_list_of(1, 100), second = star_list_of(9, 300),
                                   third = star_list_of(7, 200), fourth = star_list_of(12, 150);
  // Each list as a renderer shows it drawn in one go.
  auto drawn_alone = [&](const std::vector<StarInstance>& stars) {
    auto fresh = open_renderer(100, 60);
    FrameParams f = frame;
    f.star_upload = upload_of(7, stars);
    f.star_list = 7;
    render_frame(*fresh, f);  // the first frame also draws the sky
    return render_frame(*fresh, f)->pixels;
  };
  auto shown = [&] { return render_frame(*r, frame)->pixels; };
  // Within one display level: the dither of a renderer that has drawn more
  // frames can round a pixel the other way.
  auto same = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
    }
    return true;
  };

  frame.star_upload = upload_of(1, first);
  frame.star_list = 1;
  render_frame(*r, frame);
  frame.star_upload.reset();
  const std::vector<uint8_t> first_image = shown();
  ASSERT_TRUE(same(first_image, drawn_alone(first)));
  EXPECT_EQ(r->star_slots[r->drawn_star_slot].chunks, 1u);

  // Four stars a frame: the nine of the second list take three frames, in the
  // slot not drawn, while the first list stays on screen.
  r->star_upload_bytes_per_frame = 4 * sizeof(StarInstance);
  frame.star_upload = upload_of(2, second);
  for (int n = 0; n < 3; ++n) {
    EXPECT_FALSE(holds_star_list(*r, 2)) << n;
    EXPECT_EQ(shown(), first_image) << n;
  }
  EXPECT_TRUE(holds_star_list(*r, 2));
  EXPECT_EQ(shown(), first_image);  // whole, but not yet named
  frame.star_list = 2;
  const std::vector<uint8_t> second_image = shown();
  EXPECT_NE(second_image, first_image);
  EXPECT_TRUE(same(second_image, drawn_alone(second)));
  EXPECT_EQ(r->star_instance_count, 9u);
  const int second_slot = r->drawn_star_slot;
  EXPECT_EQ(r->star_slots[second_slot].chunks, 3u);

  // The star drawn as a body is left out by its list position, in whichever
  // chunk it is.
  frame.globals.cam_stars.w = 8;
  const std::vector<uint8_t> without_last = shown();
  frame.globals.cam_stars.w = -1;
  EXPECT_TRUE(same(without_last, drawn_alone({second.begin(), second.end() - 1})));
  EXPECT_NE(without_last, second_image);

  // A third list overtaken after one frame by a fourth: the fourth goes into
  // the same slot from its first star, and the third is never drawn.
  frame.star_upload = upload_of(3, third);
  EXPECT_EQ(shown(), second_image);
  frame.star_upload = upload_of(4, fourth);
  // An upload takes a frame per chunk: a list that never arrives fails here
  // instead of hanging the test.
  for (int n = 0; !holds_star_list(*r, 4); ++n) {
    ASSERT_LT(n, 32) << "star list 4 is not held after 32 frames";
    EXPECT_EQ(shown(), second_image);
  }
  EXPECT_FALSE(holds_star_list(*r, 3));
  frame.star_list = 4;
  frame.star_upload.reset();
  EXPECT_TRUE(same(shown(), drawn_alone(fourth)));
  EXPECT_NE(r->drawn_star_slot, second_slot);

  // The slot of the second list takes a list that fits its chunks: no new one is made.
  auto chunks_of = [&](int slot) {
    std::vector<WGPUBuffer> chunks;
    for (const gpu::Buffer& chunk : r->star_chunks[slot]) chunks.push_back(chunk.get());
    return chunks;
  };
  const std::vector<WGPUBuffer> kept = chunks_of(second_slot);
  frame.star_upload = upload_of(5, third);
  for (int n = 0; !holds_star_list(*r, 5); ++n) {
    ASSERT_LT(n, 32) << "star list 5 is not held after 32 frames";
    shown();
  }
  frame.star_list = 5;
  EXPECT_TRUE(same(shown(), drawn_alone(third)));
  EXPECT_EQ(r->drawn_star_slot, second_slot);
  EXPECT_EQ(chunks_of(second_slot), kept);
  expect_no_gpu_errors(*r);
}

// What the off-screen stand-in for the window shows, as RGB bytes.
ScreenshotImage read_window(Renderer& r) {
  const uint32_t w = r.surface_config.width, h = r.surface_config.height, pitch = readback_row_pitch(w);
  const gpu::Buffer buffer = gpu::create_buffer(
      r.gpu, {.label = "window readback", .size = uint64_t{pitch} * h,
              .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst});
  gpu::CommandEncoder encoder(r.gpu, "window readback");
  encoder.copy_texture_to_buffer(r.offscreen_output, w, h, buffer, pitch);
  gpu::submit(r.gpu, encoder.finish());
  EXPECT_TRUE(gpu::map_read(r.gpu, buffer, size_t{pitch} * h));
  ScreenshotImage image = unpack_readback(gpu::mapped_bytes(buffer, size_t{pitch} * h), pitch, w, h);
  gpu::unmap(buffer);
  return image;
}

TEST(Renderer, TheWindowShowsTheScreenshotsSceneWithTheHudBlendedOverItAsDisplayed) {
  // A window surface here is configured without sRGB encoding: the tone
  // mapper encodes, so the window holds the screenshot's scene byte for byte,
  // and the HUD blends over those display values, so that a panel's alpha
  // means what it says and a backing holds the scene at its level.
  auto r = open_renderer(100, 60);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->manual_srgb);
  FrameParams frame = cheap_frame();
  const LineVertex line[] = {{{-1, 0, 0, 0}, {1, 1, 1, 1}}, {{1, 0, 0, 0}, {0.4f, 0.3f, 0.2f, 1}}};
  frame.line_vertices = line;
  const StarInstance stars[] = {{{0, 0, -10, 100}, {1, 0.9f, 0.8f, 0}}};
  frame.star_upload = upload_of(1, stars);
  frame.star_list = 1;
  // Over the left quarter a black panel of alpha 0.5, over the third quarter
  // a backing at full strength.
  const GlyphInstance glyphs[] = {{{0, 0, 25, 60}, {-1, 0, 0, 0}, {0, 0, 0, 0.5f}},
                                  {{50, 0, 25, 60}, {GLYPH_BACKING, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 1}}};
  frame.glyph_instances = glyphs;
  frame.take_screenshot = true;

  std::optional<ScreenshotImage> shot = render_frame(*r, frame);
  if (!r->orbits_pipeline || !r->screenshot_pipeline || !r->hud_backing_pipeline) {
    GTEST_SKIP() << "the orbit, post or text module is not built in";
  }
  ASSERT_TRUE(shot);
  const ScreenshotImage window = read_window(*r);
  ASSERT_EQ(window.pixels.size(), shot->pixels.size());
  int brightest = 0, scene_mismatches = 0;
  for (uint32_t y = 0; y < 60; ++y) {
    for (uint32_t x = 0; x < 100; ++x) {
      for (int k = 0; k < 3; ++k) {
        const size_t i = (size_t{y} * 100 + x) * 3 + k;
        const int scene = shot->pixels[i], shown = window.pixels[i];
        brightest = std::max(brightest, scene);
        if (x < 25) {
          ASSERT_NEAR(shown, scene * 0.5, 1.01) << "under the panel at " << x << ", " << y;
        } else if (x >= 50 && x < 75) {
          ASSERT_NEAR(shown, std::min(scene, 64), 1.01) << "under the backing at " << x << ", " << y;
        } else {
          scene_mismatches += shown != scene;
        }
      }
    }
  }
  EXPECT_EQ(scene_mismatches, 0);
  EXPECT_GT(brightest, 150);  // the line, so the panel and the backing lie over a bright scene
  expect_no_gpu_errors(*r);
}

TEST(Renderer, BuffersGrowByPowersOfTwoAndTargetsFollowScaleAndSize) {
  auto r = open_renderer(80, 50);
  ASSERT_TRUE(r);
  FrameParams frame = cheap_frame();

  std::vector<BodyInstance> bodies(65);
  frame.body_instances = bodies;
  render_frame(*r, frame);
  EXPECT_EQ(r->body_capacity, 128u);
  bodies.resize(128);
  frame.body_instances = bodies;
  render_frame(*r, frame);
  EXPECT_EQ(r->body_capacity, 128u);
  bodies.resize(129);
  frame.body_instances = bodies;
  std::vector<LineVertex> lines(4098);
  frame.line_vertices = lines;
  render_frame(*r, frame);
  EXPECT_EQ(r->body_capacity, 256u);
  EXPECT_EQ(r->line_capacity, 8192u);
  EXPECT_EQ(r->glyph_capacity, 4096u);
  // Empty lists keep the buffers as they are.
  frame.body_instances = {};
  frame.line_vertices = {};
  render_frame(*r, frame);
  EXPECT_EQ(r->body_capacity, 256u);
  EXPECT_EQ(r->line_capacity, 8192u);

  frame.render_scale = 0.5f;
  render_frame(*r, frame);
  EXPECT_EQ(r->scene_width(), 40u);
  EXPECT_EQ(r->scene_height(), 25u);
  EXPECT_EQ(r->post.blooms[5].width, 1u);
  resize_surface(*r, 64, 0);
  resize_renderer(*r);
  EXPECT_EQ(r->surface_width(), 64u);
  EXPECT_EQ(r->surface_height(), 1u);
  EXPECT_EQ(r->scene_width(), 32u);
  EXPECT_EQ(r->scene_height(), 1u);
  frame.take_screenshot = true;
  std::optional<ScreenshotImage> shot = render_frame(*r, frame);
  if (r->screenshot_pipeline) {
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 64u);  // the window's size, not the scene's
    EXPECT_EQ(shot->height, 1u);
  }
  expect_no_gpu_errors(*r);
}

TEST(Renderer, ANewSkyIsShownOnceItsSixFacesAreDrawnTwoPerFrameOrAllOnAJump) {
  auto r = open_renderer(32, 32);
  ASSERT_TRUE(r);
  if (!r->galaxy_pipeline) GTEST_SKIP() << "the galaxy module is not built in";
  FrameParams frame = cheap_frame();  // 16 px and 4 steps: no coarse sky would be cheaper
  const int blank = SKY_CUBES - 1;
  render_frame(*r, frame);  // the first sky: two faces into a cube made at the frame's size
  EXPECT_EQ(r->sky_cubes[0].cube.size, 16u);
  EXPECT_EQ(r->cache.sky.shown, blank);
  render_frame(*r, frame);
  EXPECT_EQ(r->cache.sky.shown, blank);
  render_frame(*r, frame);
  EXPECT_EQ(r->cache.sky.shown, 0);
  EXPECT_TRUE(r->cache.sky.settled());
  const uint32_t counter = r->cache.face_counter;

  // A refresh goes into the other cube; the old sky is shown until it is done.
  frame.sky_refresh = true;
  frame.galaxy_camera = {1, 2, 3, 150};
  render_frame(*r, frame);
  frame.sky_refresh = false;
  render_frame(*r, frame);
  EXPECT_EQ(r->cache.sky.shown, 0);
  render_frame(*r, frame);
  EXPECT_EQ(r->cache.sky.shown, 1);
  EXPECT_EQ(r->cache.sky.shown_view->camera, frame.galaxy_camera);

  // A jump: all six faces in its frame.
  frame.sky_refresh_all = true;
  frame.galaxy_camera = {4, 5, 6, 150};
  render_frame(*r, frame);
  EXPECT_EQ(r->cache.sky.shown, 0);
  EXPECT_TRUE(r->cache.sky.settled());
  EXPECT_EQ(r->cache.face_counter, counter + 6 + 6);

  // A new sky resolution: drawn at that size into the cube not shown.
  frame.sky_refresh_all = false;
  frame.sky_resolution = 8;
  for (int i = 0; i < 3; ++i) render_frame(*r, frame);
  EXPECT_EQ(r->cache.sky.shown, 1);
  EXPECT_EQ(r->shown_cube().size, 8u);
  EXPECT_EQ(r->sky_cubes[0].cube.size, 16u);  // until it is drawn into again

  // A brightness change alone draws the sky again.
  frame.galaxy_brightness = 0.5f;
  render_frame(*r, frame);
  EXPECT_FALSE(r->cache.sky.settled());
  EXPECT_EQ(r->sky_cubes[0].cube.size, 8u);
  expect_no_gpu_errors(*r);
}

// A sky that the galaxy camera and the brightness make visible, looking along
// +z or -z with a wide view.
FrameParams visible_sky_frame(float look_z) {
  FrameParams frame = cheap_frame();
  frame.sky_resolution = 32;
  frame.galaxy_camera = {0, 65, 26000, 150};
  frame.globals.params = {0.0f, 1.0f, 1.0f, 1.0f};  // sky gain 1
  frame.globals.inv_view_proj.columns[2].z = look_z;
  return frame;
}

// Draws the whole sky (one jump to the galaxy camera, then frames until it
// is done) and returns the frames it took, the frames that showed a coarse sky
// and two screenshots, along +z and -z.
struct DrawnSky {
  int frames = 0;
  int coarse_frames = 0;
  std::vector<ScreenshotImage> shots;
};
DrawnSky draw_sky(Renderer& r) {
  DrawnSky sky;
  FrameParams frame = visible_sky_frame(1.0f);
  frame.sky_refresh_all = true;
  while (sky.frames < 1000 && (sky.frames == 0 || !r.cache.sky.settled())) {
    render_frame(r, frame);
    frame.sky_refresh_all = false;
    ++sky.frames;
    if (is_coarse_cube(r.cache.sky.shown) && r.cache.sky.shown_view) ++sky.coarse_frames;
  }
  for (float z : {1.0f, -1.0f}) {
    FrameParams look = visible_sky_frame(z);
    look.take_screenshot = true;
    if (std::optional<ScreenshotImage> shot = render_frame(r, look)) sky.shots.push_back(std::move(*shot));
  }
  return sky;
}

TEST(Renderer, ASkyDrawnTileByTileOverFramesEqualsOneDrawnAFacePerPass) {
  auto whole = open_renderer(32, 32);
  auto tiled = open_renderer(32, 32);
  auto coarse_first = open_renderer(32, 32);
  ASSERT_TRUE(whole && tiled && coarse_first);
  if (!whole->galaxy_pipeline || !whole->screenshot_pipeline) GTEST_SKIP() << "the galaxy module is not built in";
  whole->cache.sky_tile_size = 32;  // each face in one pass
  tiled->cache.sky_tile_size = 8;   // sixteen tiles a face, one tile in the first frame
  tiled->cache.sky_work_budget = 8 * 8 * 4;
  // Refined over a coarse sky of 16 px faces drawn first.
  coarse_first->cache.sky_tile_size = 8;
  coarse_first->cache.sky_work_budget = 8 * 8 * 4;
  coarse_first->cache.coarse_sky_size = 16;
  const DrawnSky a = draw_sky(*whole);
  const DrawnSky b = draw_sky(*tiled);
  const DrawnSky c = draw_sky(*coarse_first);
  EXPECT_EQ(a.frames, 1);
  // The budget at most doubles per frame: 96 tiles take at least seven.
  EXPECT_GE(b.frames, 7);
  EXPECT_EQ(b.coarse_frames, 0);
  EXPECT_GT(c.coarse_frames, 0);
  EXPECT_EQ(whole->cache.face_counter, tiled->cache.face_counter);
  EXPECT_EQ(whole->cache.face_counter, coarse_first->cache.face_counter);
  ASSERT_EQ(a.shots.size(), 2u);
  ASSERT_EQ(b.shots.size(), 2u);
  ASSERT_EQ(c.shots.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<uint8_t>& pa = a.shots[i].pixels;
    EXPECT_NE(std::count(pa.begin(), pa.end(), pa[0]), std::ptrdiff_t(pa.size())) << "a blank sky, view " << i;
    EXPECT_TRUE(pa == b.shots[i].pixels) << "view " << i;
    EXPECT_TRUE(pa == c.shots[i].pixels) << "view " << i;
  }
  expect_no_gpu_errors(*whole);
  expect_no_gpu_errors(*tiled);
  expect_no_gpu_errors(*coarse_first);
}

// ---- A sky of one camera position at a time ----------------------------------------

constexpr uint32_t SHOT_SIZE = 64;

// One sky of the test below: 32 px faces marched with 64 steps, looking along
// +z (look 0) or -z (look 1), so that five faces show.
FrameParams sky_at(const Float4& camera, int look) {
  FrameParams frame = visible_sky_frame(look == 0 ? 1.0f : -1.0f);
  frame.galaxy_steps = 64.0f;
  frame.galaxy_camera = camera;
  frame.galaxy_brightness = 0.001f;  // mid-grey skies, far from black and white
  frame.take_screenshot = true;
  return frame;
}

// The cube face a screenshot pixel looks into: its direction is (x, y, z / 2)
// with z = 1 or -1 by the look.
int face_of_pixel(uint32_t px, uint32_t py, int look) {
  const float x = (float(px) + 0.5f) / SHOT_SIZE * 2.0f - 1.0f;
  const float y = 1.0f - (float(py) + 0.5f) / SHOT_SIZE * 2.0f;
  const float z = look == 0 ? 0.5f : -0.5f;
  if (std::abs(x) >= std::abs(y) && std::abs(x) >= std::abs(z)) return x > 0 ? 0 : 1;
  if (std::abs(y) >= std::abs(z)) return y > 0 ? 2 : 3;
  return z > 0 ? 4 : 5;
}

// The mean colour of each quarter of each face as a screenshot shows it
// (negative where too little of it shows): a mean over many pixels hardly
// moves with the march's dither, whose seed differs from sky to sky, while
// another camera position moves it far.
constexpr int PARTS = 6 * 4;
using SkyParts = std::array<std::array<double, 3>, PARTS>;
SkyParts sky_parts(const ScreenshotImage& shot, int look) {
  SkyParts sum{};
  std::array<int, PARTS> count{};
  for (uint32_t py = 0; py < SHOT_SIZE; ++py) {
    for (uint32_t px = 0; px < SHOT_SIZE; ++px) {
      const int part = face_of_pixel(px, py, look) * 4 + int(px * 2 / SHOT_SIZE) * 2 + int(py * 2 / SHOT_SIZE);
      for (int ch = 0; ch < 3; ++ch) sum[part][ch] += shot.pixels[(py * SHOT_SIZE + px) * 3 + ch];
      ++count[part];
    }
  }
  for (int part = 0; part < PARTS; ++part)
    for (double& v : sum[part]) v = count[part] > 20 ? v / count[part] : -1.0;
  return sum;
}

double part_distance(const SkyParts& a, const SkyParts& b, int part) {
  double d = 0;
  for (int ch = 0; ch < 3; ++ch) d += std::abs(a[part][ch] - b[part][ch]);
  return d;
}

struct ReferenceSky {
  int place = 0;
  std::array<SkyParts, 2> looks;
};

// The place whose sky is nearest to one part of a screenshot, and the distance
// to it over the distance to the nearest sky of any other place.
std::pair<int, double> nearest_place(const SkyParts& shot, int look, int part,
                                     const std::vector<ReferenceSky>& refs) {
  const ReferenceSky* best = &refs[0];
  for (const ReferenceSky& ref : refs) {
    if (part_distance(shot, ref.looks[look], part) < part_distance(shot, best->looks[look], part)) best = &ref;
  }
  double other = 1e9;
  for (const ReferenceSky& ref : refs) {
    if (ref.place != best->place) other = std::min(other, part_distance(shot, ref.looks[look], part));
  }
  return {best->place, part_distance(shot, best->looks[look], part) / std::max(other, 1e-9)};
}

TEST(Renderer, TheSkyShownNeverJoinsFacesDrawnForTwoCameraPositions) {
  auto r = open_renderer(SHOT_SIZE, SHOT_SIZE);
  auto drawn_whole = open_renderer(SHOT_SIZE, SHOT_SIZE);
  ASSERT_TRUE(r && drawn_whole);
  if (!r->galaxy_pipeline || !r->screenshot_pipeline) GTEST_SKIP() << "the galaxy module is not built in";
  // Places far apart, so that their skies differ on every face.
  const std::array<Float4, 4> places = {
      {{0, 65, 26000, 150}, {-15000, 400, 12000, 150}, {9000, -300, -4000, 150}, {0, 6000, 0, 150}}};
  // Every sky that may be shown: each place drawn whole in one frame, at
  // full size and as the coarse sky of 16 px faces.
  std::vector<ReferenceSky> refs;
  drawn_whole->cache.coarse_sky_size = 0;
  drawn_whole->cache.sky_work_budget = SKY_MAX_WORK_BUDGET;
  for (int place = 0; place < int(places.size()); ++place) {
    for (uint32_t size : {32u, 16u}) {
      ReferenceSky ref{.place = place, .looks = {}};
      for (int look = 0; look < 2; ++look) {
        FrameParams frame = sky_at(places[place], look);
        frame.sky_resolution = size;
        frame.sky_refresh_all = true;
        std::optional<ScreenshotImage> shot = render_frame(*drawn_whole, frame);
        ASSERT_TRUE(shot && drawn_whole->cache.sky.settled());
        ref.looks[look] = sky_parts(*shot, look);
      }
      refs.push_back(ref);
    }
  }

  // The first sky drawn whole; then, one tile a frame (so the machine's speed
  // does not matter), a refresh for place 1, a move on to place 2 while that
  // is drawn, and a jump to place 3 while the sky of place 2 is drawn.
  r->cache.coarse_sky_size = 16;
  r->cache.sky_tile_size = 8;
  r->cache.sky_work_budget = SKY_MAX_WORK_BUDGET;
  FrameParams first = sky_at(places[0], 0);
  first.sky_refresh_all = true;
  render_frame(*r, first);
  ASSERT_TRUE(r->cache.sky.settled());
  std::vector<std::string> shown;  // each sky shown, as "place" or "place coarse", once
  for (int frame = 0; frame < 400 && !(frame > 40 && r->cache.sky.settled()); ++frame) {
    const int look = frame % 2;
    FrameParams params = sky_at(places[frame < 3 ? 1 : frame < 40 ? 2 : 3], look);
    params.sky_refresh = frame == 0 || frame == 3;
    params.sky_refresh_all = frame == 40;
    r->cache.sky_work_budget = 8 * 8 * 64;
    std::optional<ScreenshotImage> shot = render_frame(*r, params);
    ASSERT_TRUE(shot);
    const SkyParts parts = sky_parts(*shot, look);
    std::set<int> seen;
    for (int part = 0; part < PARTS; ++part) {
      if (parts[part][0] < 0) continue;
      const auto [place, ratio] = nearest_place(parts, look, part, refs);
      EXPECT_LT(ratio, 0.5) << "frame " << frame << ", part " << part << " is like no place's sky";
      seen.insert(place);
    }
    ASSERT_EQ(seen.size(), 1u) << "frame " << frame << " shows the skies of two camera positions";
    const bool coarse = is_coarse_cube(r->cache.sky.shown);
    // While a coarse sky stands in, only the full cube being drawn into is kept.
    if (coarse) {
      EXPECT_LE(int(r->sky_cubes[0].cube.size > 0) + int(r->sky_cubes[1].cube.size > 0), 1) << "frame " << frame;
    }
    const std::string name = std::to_string(*seen.begin()) + (coarse ? " coarse" : "");
    if (shown.empty() || shown.back() != name) shown.push_back(name);
  }
  EXPECT_TRUE(r->cache.sky.settled());
  // The full sky of place 1 gave way to the coarse sky of place 2, and the
  // full sky of place 2 to the jump.
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "2 coarse", "3 coarse", "3"}));
  expect_no_gpu_errors(*r);
  expect_no_gpu_errors(*drawn_whole);
}

}  // namespace
}  // namespace kc
