// Planet-map slots on the real device: loader results become GPU textures
// with their mips and a bind group per slot; a slot whose file fails stays
// procedural. Every GPU error counts as a failure.

#include "render/map_slot_state.h"
#include "render/planet_maps.h"
#include "render/png_writer.h"
#include "render/renderer.h"
#include "shader_gpu_harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace kc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void put_u32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A texture file of width x height with the full mip chain; level(i, w, h)
// gives each level's bytes.
template <typename Level>
Bytes texture_file(uint32_t code, uint32_t width, uint32_t height, Level level) {
  Bytes out = {'K', 'C', 'T', 'X', 0, 0, 0, 0};
  const uint32_t count = full_mip_chain(width, height);
  for (uint32_t v : {code, width, height, count}) put_u32(out, v);
  out.resize(32, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const LevelExtent e = texture_level_extent(width, height, i);
    const Bytes bytes = level(i, e.width, e.height);
    put_u32(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// The left half red, the right half blue, at every level.
Bytes two_colour_rgba(uint32_t, uint32_t w, uint32_t h) {
  Bytes b;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Bytes texel = x < w / 2 || w == 1 ? Bytes{230, 40, 30, 255} : Bytes{30, 60, 220, 255};
      b.insert(b.end(), texel.begin(), texel.end());
    }
  }
  return b;
}

Bytes grey_bc1(uint32_t, uint32_t w, uint32_t h) {
  Bytes b;
  for (uint64_t k = 0; k < texture_level_bytes(TEXTURE_CODE_BC1, w, h) / 8; ++k) {
    b.insert(b.end(), {0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0});
  }
  return b;
}

BodyInstance body_of_slot(float slot_plus_one) {
  BodyInstance b{};
  b.info = {1.0f, 3.0f, 0.0f, 0.0f};
  b.extra.w = slot_plus_one;
  return b;
}

FrameParams cheap_frame() {
  FrameParams frame;
  frame.sky_resolution = 16;
  frame.galaxy_steps = 4.0f;
  return frame;
}

// The top half of the map green, the bottom half red, at every level.
Bytes north_green_south_red(uint32_t, uint32_t w, uint32_t h) {
  Bytes b;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool north = h == 1 || y < h / 2;
      b.insert(b.end(), {uint8_t(north ? 40 : 220), uint8_t(north ? 200 : 40), 30, 255});
    }
  }
  return b;
}

constexpr uint32_t VIEW = 64;

// A camera at the origin looking along -z, tan(fov / 2) = 0.3, on a VIEW x
// VIEW target, with a black sky.
GlobalsUniform camera() { return shader_test::camera_along_minus_z(0.3, VIEW, 0); }

// A barren planet of radius 1, 6 radii straight ahead, north up, lit from the
// right, naming map slot `slot`.
BodyInstance lit_planet(const GlobalsUniform& g, uint32_t slot) {
  const double d = 6, bound = 1.01;
  BodyInstance b{};
  b.center = {0, 0, -1, float(d / bound)};
  b.info = {float(bound), 1, 12.5f, float(std::asin(1 / d) / g.params2.y)};
  b.rot0 = {1, 0, 0, float(d * d - 1)};
  b.rot1 = {0, 1, 0, float(d)};
  b.rot2 = {0, 0, 1, 0};
  b.cam = {0, 0, float(d), 0};
  b.light = {1, 0, 0, 2};
  b.light_col = {1, 1, 1, 0.005f};
  b.col0 = {1, 0, 0, 0};  // with a map: albedo gain 1, no cloud or auxiliary map
  b.col1 = {0.5f, 0.5f, 0.5f, 0};
  b.col2 = {0.5f, 0.5f, 0.5f, 0};
  b.atmo2 = {1, 1, 1, 0};
  b.ring_col.w = 0.6f;
  b.extra = {0, 0, 0.5f, float(slot + 1)};
  return b;
}

// Mean red minus green over the lit quarter of the disk above (north) or
// below the equator.
double red_minus_green(const ScreenshotImage& shot, bool north) {
  double sum = 0;
  int n = 0;
  for (uint32_t y = 0; y < VIEW; ++y) {
    for (uint32_t x = 0; x < VIEW; ++x) {
      const double dx = x + 0.5 - VIEW / 2.0, dy = y + 0.5 - VIEW / 2.0;
      const double r = std::hypot(dx, dy);
      if (dx < 3 || r > 14 || (north ? dy > -3 : dy < 3)) continue;
      const uint8_t* p = &shot.pixels[(size_t{y} * VIEW + x) * 3];
      sum += double(p[0]) - double(p[1]);
      ++n;
    }
  }
  return n ? sum / n : 0;
}

// The largest difference of one channel between two shots of the same size.
int largest_difference(const ScreenshotImage& a, const ScreenshotImage& b) {
  int most = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  }
  return a.pixels.size() == b.pixels.size() ? most : 255;
}

class PlanetMapsOnTheGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kc-maps-gpu-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    auto made = create_offscreen_renderer(32, 32);
    ASSERT_TRUE(made) << made.message();
    r_ = std::move(*made);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const std::string& name, const Bytes& bytes) {
    std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return root_ / name;
  }

  // Renders frames until no slot the bodies name is pending (or 20 s pass).
  void frames_until_settled(const FrameParams& frame) {
    for (int i = 0; i < 400; ++i) {
      render_frame(*r_, frame);
      bool pending = false;
      for (const auto& [slot, entry] : r_->map_slots) pending |= entry.state == PlanetMapEntry::State::Pending;
      if (!pending) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "a loader never reported";
  }

  // A renderer of VIEW x VIEW and a frame that draws the bodies plainly.
  FrameParams viewing_frame() {
    auto made = create_offscreen_renderer(VIEW, VIEW);
    EXPECT_TRUE(made) << made.message();
    if (made) r_ = std::move(*made);
    FrameParams frame = cheap_frame();
    frame.globals = camera();
    frame.bloom = 0;
    frame.vignette = 0;
    return frame;
  }

  ScreenshotImage shot(FrameParams frame) {
    frame.take_screenshot = true;
    std::optional<ScreenshotImage> image = render_frame(*r_, frame);
    EXPECT_TRUE(image);
    return image ? *image : ScreenshotImage{};
  }

  fs::path root_;
  std::unique_ptr<Renderer> r_;
};

TEST_F(PlanetMapsOnTheGpu, LoadedSlotsGetTexturesAndAFailedSlotStaysProcedural) {
  std::vector<PlanetMapFiles> table(4);
  table[0].color = write("mars.ktx", texture_file(TEXTURE_CODE_RGBA8, 64, 32, two_colour_rgba));
  table[0].ring = write("ring.ktx", texture_file(TEXTURE_CODE_RGBA8, 64, 1, two_colour_rgba));
  table[1].color = write("broken.ktx", Bytes{'K', 'C', 'T', 'X'});
  table[2].color = write("moon.ktx", texture_file(TEXTURE_CODE_BC1, 64, 32, grey_bc1));
  table[2].aux = write("moon-aux.ktx", texture_file(TEXTURE_CODE_BC1, 64, 32, grey_bc1));
  // Clouds followed by a TiB of holes: the levels load, the rest is not read.
  table[0].clouds = write("mars-clouds.ktx", texture_file(TEXTURE_CODE_RGBA8, 64, 32, two_colour_rgba));
  fs::resize_file(*table[0].clouds, uint64_t(1) << 40);
  // Files that must not be read: a 1 TiB sparse file of zeros, a FIFO nobody
  // writes to and a 1 TiB file whose header states a 16384 x 16384 chain over
  // holes. The slot stays procedural and the loaders go on.
  table[3].color = write("huge.ktx", {});
  fs::resize_file(*table[3].color, uint64_t(1) << 40);
  table[3].aux = root_ / "fifo.ktx";
  ASSERT_EQ(::mkfifo(table[3].aux->c_str(), 0600), 0);
  Bytes chain = {'K', 'C', 'T', 'X', 0, 0, 0, 0};
  for (uint32_t v : {TEXTURE_CODE_RGBA8, 16384u, 16384u, 15u}) put_u32(chain, v);
  chain.resize(32, 0);
  table[3].clouds = write("holes.ktx", chain);
  fs::resize_file(*table[3].clouds, uint64_t(1) << 40);
  const std::vector<BodyInstance> bodies = {body_of_slot(1), body_of_slot(1), body_of_slot(2), body_of_slot(3),
                                            body_of_slot(4), body_of_slot(9)};
  FrameParams frame = cheap_frame();
  frame.body_instances = bodies;
  frame.planet_map_files = &table;

  ::testing::internal::CaptureStderr();
  frames_until_settled(frame);
  render_frame(*r_, frame);
  render_frame(*r_, frame);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(map_slot_loaded(*r_, 0));
  EXPECT_FALSE(map_slot_loaded(*r_, 1));
  EXPECT_TRUE(map_slot_loaded(*r_, 2));
  EXPECT_EQ(r_->map_slots.at(1).state, PlanetMapEntry::State::Unavailable);
  EXPECT_EQ(r_->map_slots.at(3).state, PlanetMapEntry::State::Unavailable);
  EXPECT_FALSE(map_slot_loaded(*r_, 3));
  EXPECT_EQ(r_->map_slots.at(8).state, PlanetMapEntry::State::Unavailable);  // past the table
  const PlanetMapEntry& mars = r_->map_slots.at(0);
  EXPECT_TRUE(mars.views[0] && !mars.views[1] && mars.views[2] && mars.views[3]);
  EXPECT_TRUE(mars.bind_group);
  EXPECT_TRUE(r_->map_slots.at(2).views[1]);
  const std::string failure = "texture " + table[1].color->string() + ": " + table[1].color->string() + ": not a texture";
  EXPECT_NE(log.find(failure), std::string::npos) << log;
  for (const char* refused : {"huge.ktx: not a texture", "fifo.ktx: not a regular file", "holes.ktx: truncated texture"})
    EXPECT_NE(log.find(refused), std::string::npos) << refused << "\n" << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;  // logged once each, never retried
  EXPECT_EQ(r_->gpu.events().error_count.load(), 0u) << r_->gpu.events().first_error_text();

  // A replaced "bodies" buffer drops the slots' bind groups; the next frame
  // that draws the slot builds its own again.
  rebuild_body_bind_group(*r_);
  EXPECT_FALSE(r_->map_slots.at(0).bind_group);
  render_frame(*r_, frame);
  EXPECT_TRUE(r_->map_slots.at(0).bind_group);

  // A new quality forgets the slots and loads them again; results of the old
  // generation are dropped.
  const uint64_t generation = r_->map_generation;
  frame.planet_map_quality = 0;
  render_frame(*r_, frame);
  EXPECT_EQ(r_->map_generation, generation + 1);
  EXPECT_FALSE(map_slot_loaded(*r_, 0));
  EXPECT_EQ(r_->map_slots.at(0).state, PlanetMapEntry::State::Pending);
  ::testing::internal::CaptureStderr();
  frames_until_settled(frame);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(map_slot_loaded(*r_, 0));
  EXPECT_EQ(r_->gpu.events().error_count.load(), 0u) << r_->gpu.events().first_error_text();
}

TEST_F(PlanetMapsOnTheGpu, AMappedBodyShowsItsMapOnTheLitSide) {
  if (!r_->bodies_pipeline || !r_->screenshot_pipeline) GTEST_SKIP() << "the body or post module is not built in";
  auto made = create_offscreen_renderer(VIEW, VIEW);
  ASSERT_TRUE(made) << made.message();
  r_ = std::move(*made);
  std::vector<PlanetMapFiles> table(2);
  table[0].color = write("mapped.ktx", texture_file(TEXTURE_CODE_RGBA8, 64, 32, north_green_south_red));
  table[1].color = write("failing.ktx", Bytes(40, 'x'));
  FrameParams frame = cheap_frame();
  frame.globals = camera();
  frame.bloom = 0;
  frame.vignette = 0;
  frame.planet_map_files = &table;

  struct Case {
    uint32_t slot;
    bool mapped;
  };
  for (const Case c : {Case{0, true}, Case{1, false}}) {
    std::vector<BodyInstance> bodies = {lit_planet(frame.globals, c.slot)};
    if (!c.mapped) bodies[0].col0 = {0.5f, 0.5f, 0.5f, 0};  // the procedural colours the shell gives a map-less body
    frame.body_instances = bodies;
    ::testing::internal::CaptureStderr();
    frames_until_settled(frame);
    frame.take_screenshot = true;
    std::optional<ScreenshotImage> shot = render_frame(*r_, frame);
    frame.take_screenshot = false;
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(shot);
    EXPECT_EQ(map_slot_loaded(*r_, c.slot), c.mapped);
    const double north = red_minus_green(*shot, true), south = red_minus_green(*shot, false);
    if (c.mapped) {
      EXPECT_LT(north, -40) << "the green north of the map";
      EXPECT_GT(south, 40) << "the red south of the map";
      EXPECT_EQ(log, "");
    } else {
      // The procedural grey surface, whatever the file held.
      EXPECT_LT(std::abs(north), 15);
      EXPECT_LT(std::abs(south), 15);
      EXPECT_NE(log.find("failing.ktx: not a texture"), std::string::npos) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
    // The night side, to the left, stays dark.
    const uint8_t* night = &shot->pixels[(size_t{VIEW / 2} * VIEW + VIEW / 2 - 8) * 3];
    EXPECT_LT(int(night[0]) + night[1] + night[2], 30);
    if (const char* keep = std::getenv("KC_KEEP_SHOTS")) {
      save_screenshot_png(keep, std::string(keep) + "/body-slot" + std::to_string(c.slot) + ".png", *shot);
    }
  }
  EXPECT_EQ(r_->gpu.events().error_count.load(), 0u) << r_->gpu.events().first_error_text();
}

TEST_F(PlanetMapsOnTheGpu, StaleResultsAreDropped) {
  // A result of an earlier generation arrives after the slots were forgotten.
  DecodedTexture map{.levels = {Bytes(16, 200)}, .block_size = 1, .block_bytes = 4,
                     .format = MapFormat::Rgba8UnormSrgb, .width = 2, .height = 2};
  PlanetMapSet stale{.color = map, .aux = {}, .clouds = {}, .ring = {}, .slot = 0, .generation = 0};
  PlanetMapSet fresh = stale;
  fresh.slot = 1;
  fresh.generation = 1;
  r_->map_generation = 1;
  r_->map_sender.send(std::move(stale));
  r_->map_sender.send(std::move(fresh));
  const std::vector<BodyInstance> bodies = {body_of_slot(1), body_of_slot(2)};
  FrameParams frame = cheap_frame();
  frame.body_instances = bodies;
  render_frame(*r_, frame);
  EXPECT_FALSE(map_slot_loaded(*r_, 0));
  EXPECT_EQ(r_->map_slots.at(0).state, PlanetMapEntry::State::Unavailable);  // no data pack
  EXPECT_TRUE(map_slot_loaded(*r_, 1));
  EXPECT_EQ(r_->gpu.events().error_count.load(), 0u) << r_->gpu.events().first_error_text();
}

TEST_F(PlanetMapsOnTheGpu, AMapThatFailsLooksAsIfItsSwitchWereOff) {
  if (!r_->bodies_pipeline || !r_->screenshot_pipeline) GTEST_SKIP() << "the body or post module is not built in";
  FrameParams frame = viewing_frame();
  std::vector<PlanetMapFiles> table(2);
  table[0].color = write("colour.ktx", texture_file(TEXTURE_CODE_RGBA8, 64, 32, north_green_south_red));
  table[1].color = table[0].color;
  table[1].aux = write("aux.ktx", Bytes(100, 'x'));
  table[1].clouds = write("clouds.ktx", Bytes(100, 'y'));
  frame.planet_map_files = &table;

  // Slot 0 with clouds and city lights switched off; slot 1 with both on but
  // their files broken. Lit from the right, the night side to the left.
  BodyInstance off = lit_planet(frame.globals, 0);
  off.atmo1.w = 0;
  BodyInstance on = lit_planet(frame.globals, 1);
  on.col0 = {1, 1, 1, 0};
  on.col1.w = 0.6f;
  on.atmo1.w = 1;
  std::vector<ScreenshotImage> shots;
  ::testing::internal::CaptureStderr();
  for (const BodyInstance& b : {off, on}) {
    const std::vector<BodyInstance> bodies = {b};
    frame.body_instances = bodies;
    frames_until_settled(frame);
    ASSERT_TRUE(map_slot_loaded(*r_, uint32_t(b.extra.w) - 1));
    shots.push_back(shot(frame));
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("aux.ktx: not a texture"), std::string::npos) << log;
  EXPECT_NE(log.find("clouds.ktx: not a texture"), std::string::npos) << log;
  EXPECT_LT(red_minus_green(shots[0], true), -40) << "the map shows";
  // No grey cloud veil, no sea with its glint, no city lights at night.
  EXPECT_LE(largest_difference(shots[0], shots[1]), 2);
  if (const char* keep = std::getenv("KC_KEEP_SHOTS")) {
    save_screenshot_png(keep, std::string(keep) + "/failed-maps-off.png", shots[0]);
    save_screenshot_png(keep, std::string(keep) + "/failed-maps-broken.png", shots[1]);
  }
  EXPECT_EQ(r_->gpu.events().error_count.load(), 0u) << r_->gpu.events().first_error_text();
}

TEST_F(PlanetMapsOnTheGpu, EveryFrameDrawsABodyWholeWithOrWithoutItsMaps) {
  if (!r_->bodies_pipeline || !r_->screenshot_pipeline) GTEST_SKIP() << "the body or post module is not built in";
  FrameParams frame = viewing_frame();
  std::vector<PlanetMapFiles> table(1);
  table[0].color = write("colour.ktx", texture_file(TEXTURE_CODE_RGBA8, 64, 32, north_green_south_red));
  frame.planet_map_files = &table;
  // A terra world: without maps with its drawn seas (sea level 0.56), whose
  // colour and sea level read as map switches would give a dim map; with maps
  // sea level 0, which read as drawn colours gives a world without seas.
  BodyInstance procedural = lit_planet(frame.globals, 0);
  procedural.info.y = 3;
  procedural.col0 = {0.1f, 0.22f, 0.07f, 0.56f};
  BodyInstance mapped = procedural;
  mapped.col0 = {1, 0, 0, 0};
  const std::vector<BodyInstance> bodies = {procedural}, with_maps = {mapped};
  frame.body_instances = bodies;
  frame.mapped_body_instances = with_maps;

  // While the slot is pending: the world without maps.
  const ScreenshotImage pending = shot(frame);
  ASSERT_EQ(r_->map_slots.at(0).state, PlanetMapEntry::State::Pending);

  // The frame that takes the loader's result already draws the map whole.
  std::optional<ScreenshotImage> arrival;
  for (int i = 0; i < 400 && !arrival; ++i) {
    ScreenshotImage image = shot(frame);
    if (map_slot_loaded(*r_, 0)) arrival = std::move(image);
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(arrival) << "the loader never reported";
  const ScreenshotImage settled = shot(frame);
  EXPECT_LT(red_minus_green(settled, true), -40);
  EXPECT_GT(red_minus_green(settled, false), 40);
  EXPECT_LE(largest_difference(*arrival, settled), 2);
  EXPECT_GT(largest_difference(pending, settled), 40);

  // The frame that forgets the slot on a new quality draws the world without
  // maps again, not the mapped values read as colours.
  frame.planet_map_quality = 0;
  const ScreenshotImage forgotten = shot(frame);
  EXPECT_FALSE(map_slot_loaded(*r_, 0));
  EXPECT_LE(largest_difference(forgotten, pending), 2);
  if (const char* keep = std::getenv("KC_KEEP_SHOTS")) {
    save_screenshot_png(keep, std::string(keep) + "/slot-pending.png", pending);
    save_screenshot_png(keep, std::string(keep) + "/slot-arrival.png", *arrival);
    save_screenshot_png(keep, std::string(keep) + "/slot-forgotten.png", forgotten);
  }
  // The loader of the new quality reports while the test goes on; let it.
  ::testing::internal::CaptureStderr();
  frames_until_settled(frame);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r_->gpu.events().error_count.load(), 0u) << r_->gpu.events().first_error_text();
}

}  // namespace
}  // namespace kc
