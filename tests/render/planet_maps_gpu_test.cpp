// Planet-map slots on the real device: loader results become GPU textures
// with their mips and a bind group per slot; a slot whose file fails stays
// procedural. Every GPU error counts as a failure.

#include "render/planet_maps.h"
#include "render/renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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
  const std::vector<BodyInstance> bodies = {body_of_slot(1), body_of_slot(1), body_of_slot(2), body_of_slot(3),
                                            body_of_slot(9)};
  FrameParams frame = cheap_frame();
  frame.body_instances = bodies;
  frame.planet_map_files = &table;

  ::testing::internal::CaptureStderr();
  frames_until_settled(frame);
  render_frame(*r_, frame);
  render_frame(*r_, frame);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(planet_map_loaded(*r_, 0));
  EXPECT_FALSE(planet_map_loaded(*r_, 1));
  EXPECT_TRUE(planet_map_loaded(*r_, 2));
  EXPECT_EQ(r_->map_slots.at(1).state, PlanetMapEntry::State::Unavailable);
  EXPECT_EQ(r_->map_slots.at(8).state, PlanetMapEntry::State::Unavailable);  // past the table
  const PlanetMapEntry& mars = r_->map_slots.at(0);
  EXPECT_TRUE(mars.views[0] && !mars.views[1] && !mars.views[2] && mars.views[3]);
  EXPECT_TRUE(mars.bind_group);
  EXPECT_TRUE(r_->map_slots.at(2).views[1]);
  const std::string failure = "texture " + table[1].color->string() + ": " + table[1].color->string() + ": not a texture";
  EXPECT_NE(log.find(failure), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;  // logged once, never retried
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
  EXPECT_FALSE(planet_map_loaded(*r_, 0));
  EXPECT_EQ(r_->map_slots.at(0).state, PlanetMapEntry::State::Pending);
  ::testing::internal::CaptureStderr();
  frames_until_settled(frame);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(planet_map_loaded(*r_, 0));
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
  EXPECT_FALSE(planet_map_loaded(*r_, 0));
  EXPECT_EQ(r_->map_slots.at(0).state, PlanetMapEntry::State::Unavailable);  // no data pack
  EXPECT_TRUE(planet_map_loaded(*r_, 1));
  EXPECT_EQ(r_->gpu.events().error_count.load(), 0u) << r_->gpu.events().first_error_text();
}

}  // namespace
}  // namespace kc
