#include "render/texture_loader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/crash.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An RGBA8 texture file of width x 1 texels with the full mip chain.
Bytes rgba_strip(uint32_t width) {
  Bytes out = {'K', 'C', 'T', 'X', 0, 0, 0, 0, 100, 0, 0, 0};
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  put(width);
  put(1);
  put(full_mip_chain(width, 1));
  out.resize(32, 0);
  for (uint32_t w = width; w >= 1; w /= 2) {
    put(w * 4);
    out.insert(out.end(), w * 4, uint8_t(w));
  }
  return out;
}

TEST(TextureLoader, SizeLimitOfTheQuality) {
  struct Case {
    uint32_t quality, device, limit;
  };
  const Case cases[] = {{0, 16384, 2048}, {1, 16384, 4096}, {2, 16384, 8192},
                        {7, 16384, 8192}, {2, 4096, 4096},  {0, 1024, 1024}};
  for (const Case& c : cases) EXPECT_EQ(planet_map_size_limit(c.quality, c.device), c.limit) << c.quality;
}

TEST(TextureLoader, OneThreadLoadsEachMapOnItsOwnAndSendsOnce) {
  const fs::path root = fs::temp_directory_path() / ("kc-loader-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const Bytes strip = rgba_strip(64);
  std::ofstream(root / "color.ktx", std::ios::binary).write(reinterpret_cast<const char*>(strip.data()), strip.size());
  std::ofstream(root / "clouds.ktx") << "KCTX but no more";
  fs::copy_file(root / "color.ktx", root / "ring.ktx");

  auto [tx, rx] = make_channel<PlanetMapSet>();
  PlanetMapJob job{.slot = 7,
                   .color = root / "color.ktx",
                   .aux = std::nullopt,
                   .clouds = root / "clouds.ktx",
                   .ring = root / "ring.ktx",
                   .bc_supported = false,
                   .size_limit = 16,
                   .generation = 3,
                   .sender = std::move(tx)};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(start_texture_loader(std::move(job)));
  std::optional<PlanetMapSet> set = rx.recv();
  EXPECT_FALSE(rx.recv());  // one message, then the thread's sender is gone
  const std::string log = ::testing::internal::GetCapturedStderr();
  fs::remove_all(root);

  ASSERT_TRUE(set);
  EXPECT_EQ(set->slot, 7u);
  EXPECT_EQ(set->generation, 3u);
  ASSERT_TRUE(set->color);
  EXPECT_EQ(set->color->width, 16u);  // the limit's level and the smaller ones
  EXPECT_EQ(set->color->levels.size(), 5u);
  EXPECT_FALSE(set->aux);
  EXPECT_FALSE(set->clouds);
  ASSERT_TRUE(set->ring);
  EXPECT_EQ(set->ring->width, 64u);  // rings ignore the quality's limit
  EXPECT_NE(log.find("clouds.ktx: not a texture"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A pack's maps that must not be read whole: a 1 TiB sparse file without a
// header, a FIFO nobody writes to and a 1 TiB file whose header states a
// 16384 x 16384 chain over holes are refused with one warning each, nothing
// is reported as a crash; a map followed by a TiB of holes loads from its
// levels alone.
TEST(TextureLoader, FilesThatMustNotBeReadAreRefusedAndTheLoaderGoesOn) {
  const fs::path root = fs::temp_directory_path() / ("kc-loader-hostile-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const Bytes strip = rgba_strip(8);
  auto write = [&](const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  const uint64_t tib = uint64_t(1) << 40;
  write(root / "zeros.ktx", {});
  fs::resize_file(root / "zeros.ktx", tib);
  ASSERT_EQ(::mkfifo((root / "fifo.ktx").c_str(), 0600), 0);
  // RGBA8, 16384 x 16384, 15 levels.
  Bytes chain_header = {'K', 'C', 'T', 'X', 0, 0, 0, 0, 100, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 15, 0, 0, 0};
  chain_header.resize(32, 0);
  write(root / "holes.ktx", chain_header);
  fs::resize_file(root / "holes.ktx", tib);
  write(root / "ring.ktx", strip);
  fs::resize_file(root / "ring.ktx", tib);
  std::error_code ec;
  fs::remove(crash_log_path(), ec);

  auto [tx, rx] = make_channel<PlanetMapSet>();
  PlanetMapJob job{.slot = 1,
                   .color = root / "zeros.ktx",
                   .aux = root / "fifo.ktx",
                   .clouds = root / "holes.ktx",
                   .ring = root / "ring.ktx",
                   .bc_supported = false,
                   .size_limit = 2048,
                   .generation = 1,
                   .sender = std::move(tx)};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(start_texture_loader(std::move(job)));
  std::optional<PlanetMapSet> set = rx.recv();
  const std::string log = ::testing::internal::GetCapturedStderr();
  const bool crash_logged = fs::exists(crash_log_path());
  fs::remove_all(root);

  ASSERT_TRUE(set);
  EXPECT_FALSE(set->color);
  EXPECT_FALSE(set->aux);
  EXPECT_FALSE(set->clouds);
  ASSERT_TRUE(set->ring);
  EXPECT_EQ(set->ring->width, 8u);
  EXPECT_EQ(set->ring->levels.size(), 4u);
  for (const std::string line : {"zeros.ktx: not a texture\n", "fifo.ktx: not a regular file\n",
                                 "holes.ktx: truncated texture\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_FALSE(crash_logged);
}

}  // namespace
}  // namespace kc
