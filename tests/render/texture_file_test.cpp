/*
 * Checks how texture files are read, cut down to a size limit and, when block compression is
 * switched off, decoded to RGBA8. Most tests build a file in memory with texture_file and pass it
 * to decode_texture_file, or hand single blocks from bc1_block and bc4_block straight to the
 * decoders. The TextureFiles tests put such bytes on disk and go through load_texture_file, which
 * logs a failure and returns nothing. One of them also puts RecordingSource between the file and
 * read_texture to see which byte ranges are asked for.
 */
#include "render/texture_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/regular_file.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Appends v with its lowest byte first, whatever the byte order of the machine: 0x01020304 becomes
// 04 03 02 01.
void put_u32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A texture file: the header, then each level as its length and bytes.
Bytes texture_file(uint32_t code, uint32_t width, uint32_t height, const std::vector<Bytes>& levels,
                   std::optional<uint32_t> count = std::nullopt) {
  // Bytes 4 to 7 hold 9, and bytes 24 to 31, after the level count, are filled with 7. A decoder
  // that insisted on zeros there would refuse the good files of these tests too.
  Bytes out = {'K', 'C', 'T', 'X', 9, 9, 9, 9};
  put_u32(out, code);
  put_u32(out, width);
  put_u32(out, height);
  // The optional count lets the header state a number of levels other than the number written,
  // which is how chains that are too long or cut short are made.
  put_u32(out, count.value_or(static_cast<uint32_t>(levels.size())));
  out.resize(32, 7);
  for (const Bytes& level : levels) {
    put_u32(out, static_cast<uint32_t>(level.size()));
    out.insert(out.end(), level.begin(), level.end());
  }
  return out;
}

// The pattern repeats only after 256 bytes, as 29 is odd: seed 1 gives 1, 30, 59. Bytes taken from
// a slightly wrong offset, or from a level with another seed, therefore compare unequal.
Bytes filled(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 29 + seed);
  return b;
}

// A BC1 block of colours c0, c1 where texel k takes index index_of(k).
template <typename F>
Bytes bc1_block(uint16_t c0, uint16_t c1, F index_of) {
  uint32_t word = 0;
  // Texel k owns bits 2k and 2k + 1, so texel 0 sits in the lowest bits of the first index byte.
  // With index k mod 4, each index byte is 0 + 1 * 4 + 2 * 16 + 3 * 64 = 228.
  for (uint32_t k = 0; k < 16; ++k) word |= uint32_t(index_of(k) & 3) << (2 * k);
  Bytes b = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
  put_u32(b, word);
  return b;
}

// A BC4 block of r0, r1 where texel k takes index k mod 8.
Bytes bc4_block(uint8_t r0, uint8_t r1) {
  uint64_t bits = 0;
  // Sixteen indices of 3 bits take 48 bits, so the word has to be 64 bits wide and its six low
  // bytes are stored. Indices cross byte borders: texel 2 takes bits 6 to 8.
  for (uint32_t k = 0; k < 16; ++k) bits |= uint64_t(k % 8) << (3 * k);
  Bytes b = {r0, r1};
  for (int i = 0; i < 6; ++i) b.push_back(uint8_t(bits >> (8 * i)));
  return b;
}

std::array<uint8_t, 4> texel(const Bytes& rgba, uint32_t width, uint32_t x, uint32_t y) {
  // Rows are packed without padding, so width must be that of the whole image, not of a block. In
  // an image 5 wide, texel (4, 2) starts at (2 * 5 + 4) * 4 = 56.
  const size_t at = (size_t{y} * width + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// Rows that break two rules at once show which check wins: the magic goes before the size, and an
// empty or truncated chain is reported before an unknown format.
TEST(TextureFile, ErrorsInTheOrderTheyAreChecked) {
  Bytes short_file = texture_file(100, 1, 1, {});
  short_file.resize(31);
  Bytes wrong_magic = texture_file(100, 1, 1, {filled(4)});
  wrong_magic[0] = 'k';
  Bytes huge_and_foreign = texture_file(100, 99999, 1, {});
  huge_and_foreign[3] = 'Y';
  // The length field still says 64 while 63 bytes follow it.
  Bytes past_the_end = texture_file(100, 4, 4, {filled(64)});
  past_the_end.resize(past_the_end.size() - 1);
  // The whole file is 32 + 4 + 8 + 4 + 4 = 52 bytes. Without its last 6 it ends at 46, two bytes
  // into the length word that starts at 44.
  Bytes length_cut = texture_file(100, 2, 1, {filled(8), filled(4)});
  length_cut.resize(length_cut.size() - 6);  // the second length word is cut

  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  };
  // Several numbers sit just past a bound. A 16384 x 8192 map has 15 levels, so 16 is one too
  // many; a 4 x 4 RGBA8 level needs 64 bytes and gets 63; an 8 x 4 BC5 level needs two blocks of
  // 16 bytes and gets 31. The 5 x 3 BC1 level has its full 16 bytes, so only the multiple of 4 is
  // left to refuse it.
  const Case cases[] = {
      {"31 bytes", short_file, "maps/x.ktx: not a texture"},
      {"other magic", wrong_magic, "maps/x.ktx: not a texture"},
      {"other magic before the size", huge_and_foreign, "maps/x.ktx: not a texture"},
      {"wider than 16384", texture_file(100, 16385, 8, {}), "bad texture size 16385 x 8"},
      {"taller than 16384", texture_file(1, 8, 70000, {}), "bad texture size 8 x 70000"},
      {"more levels than the mip chain", texture_file(1, 16384, 8192, {}, 16), "bad texture level count 16"},
      {"a level count from a broken file", texture_file(1, 4, 4, {}, 0xFFFFFFFF), "bad texture level count 4294967295"},
      {"exactly the header, no levels", texture_file(100, 4, 4, {}), "empty texture"},
      {"one level, nothing after the header", texture_file(100, 4, 4, {}, 1), "truncated texture"},
      {"a length past the end", past_the_end, "truncated texture"},
      {"a length word cut short", length_cut, "truncated texture"},
      {"a level smaller than its size", texture_file(100, 4, 4, {filled(63)}), "truncated texture"},
      {"a BC level smaller than its size", texture_file(5, 8, 4, {filled(31)}), "truncated texture"},
      {"unknown format", texture_file(2, 4, 4, {filled(64)}), "unknown texture format 2"},
      {"unknown format and truncated", texture_file(2, 4, 4, {}, 1), "truncated texture"},
      {"unknown format and empty", texture_file(2, 4, 4, {}), "empty texture"},
      {"kept BC not a multiple of 4", texture_file(1, 5, 3, {filled(16)}),
       "block-compressed texture 5 x 3 is not a multiple of 4"},
  };
  for (const Case& c : cases) {
    Result<DecodedTexture> t = decode_texture_file(c.file, "maps/x.ktx", true, 8192);
    // An ASSERT, so that the test stops here instead of asking a successful result for its error
    // message.
    ASSERT_FALSE(t) << c.what;
    EXPECT_EQ(t.message(), c.error) << c.what;
  }
}

TEST(TextureFile, LevelSizesAndTheLevelChoice) {
  // 16384 is 2^14, so 14 halvings reach 1 and level 0 makes it 15. A size of 0 still counts as one
  // level.
  EXPECT_EQ(full_mip_chain(16384, 8192), 15u);
  EXPECT_EQ(full_mip_chain(1, 1), 1u);
  EXPECT_EQ(full_mip_chain(0, 0), 1u);
  const LevelExtent e13 = texture_level_extent(16384, 8192, 13);
  EXPECT_EQ(e13.width, 2u);
  EXPECT_EQ(e13.height, 1u);
  for (uint32_t level : {31u, 32u, 40u, 0xFFFFFFFFu}) {  // never a shift by 32 or more
    // 0x80000000 >> 31 is already 1 and 3 >> 31 would be 0, so both sides rest on the lower bound
    // of 1 from level 31 on.
    const LevelExtent e = texture_level_extent(0x80000000u, 3, level);
    EXPECT_EQ(e.width, 1u) << level;
    EXPECT_EQ(e.height, 1u) << level;
  }
  // Each side is rounded up to whole blocks: 5 x 3 texels need 2 x 1 blocks of 8 bytes, and a
  // single texel still costs a full BC5 block of 16.
  EXPECT_EQ(texture_level_bytes(TEXTURE_CODE_BC1, 5, 3), 16u);
  EXPECT_EQ(texture_level_bytes(TEXTURE_CODE_BC5, 1, 1), 16u);
  EXPECT_EQ(texture_level_bytes(TEXTURE_CODE_RGBA8, 16384, 16384), 1073741824u);  // in 64 bits

  struct Case {
    uint32_t width, height, count, limit, first;
  };
  // In these rows the choice is the first level no wider than the limit: 16384 >> 2 = 4096 gives
  // 2. The 64 x 64 map has widths 64 and 32, both above 16, so it falls back to its last level,
  // and a limit of 0 ends at the last level, 14, in the same way.
  const Case cases[] = {
      {16384, 8192, 15, 4096, 2},  // the quality's level, not the file's largest
      {16384, 8192, 15, 8192, 1},
      {2048, 1024, 12, 4096, 0},  // already narrower: every level
      {64, 64, 2, 16, 1},         // none fits: the last one
      {16384, 8192, 15, 0, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_texture_level(c.width, c.height, c.count, c.limit), c.first) << c.width << " " << c.limit;
  }
}

TEST(TextureFile, ALargeMapLoadsFromTheLevelOfTheLimit) {
  // Levels above the chosen one are skipped unread: here they are empty.
  std::vector<Bytes> levels(15);
  // Levels 0 and 1 keep a length of 0, far below their size, so the load succeeds only if the size
  // check is left to the kept levels. Levels 12 to 14 are one block of 8 bytes each and differ
  // only through the seed.
  for (uint32_t i = 2; i < 15; ++i) {
    const LevelExtent e = texture_level_extent(16384, 8192, i);
    levels[i] = filled(texture_level_bytes(TEXTURE_CODE_BC1, e.width, e.height), uint8_t(i));
  }
  const Bytes file = texture_file(TEXTURE_CODE_BC1, 16384, 8192, levels);
  Result<DecodedTexture> t = decode_texture_file(file, "earth.ktx", true, 4096);
  ASSERT_TRUE(t) << t.message();
  EXPECT_EQ(t->width, 4096u);
  EXPECT_EQ(t->height, 2048u);
  EXPECT_EQ(t->format, MapFormat::Bc1RgbaUnormSrgb);
  EXPECT_EQ(t->block_size, 4u);
  EXPECT_EQ(t->block_bytes, 8u);
  ASSERT_EQ(t->levels.size(), 13u);
  // Kept levels are renumbered from 0: level 2 of the file becomes levels[0], which leaves 15 - 2
  // = 13 of them.
  for (uint32_t i = 2; i < 15; ++i) EXPECT_EQ(t->levels[i - 2], levels[i]) << i;

  // Narrower than the limit already: all levels, RGBA8 copied as it stands.
  const Bytes small = texture_file(TEXTURE_CODE_RGBA8, 2, 2, {filled(16), filled(4, 9)});
  Result<DecodedTexture> s = decode_texture_file(small, "moon.ktx", false, 2048);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->levels, (std::vector<Bytes>{filled(16), filled(4, 9)}));
  EXPECT_EQ(s->format, MapFormat::Rgba8UnormSrgb);
}

// BC1 and RGBA8 come out in sRGB formats, BC4 and BC5 in linear ones, and decoding the blocks must
// not change that. For RGBA8 the bc flag makes no difference.
TEST(TextureFile, FormatsKeptOrDecoded) {
  struct Case {
    uint32_t code;
    bool bc;
    MapFormat format;
    uint32_t block_size, block_bytes;
    size_t level_bytes;  // of the 8 x 4 level
  };
  // The 8 x 4 level is 2 x 1 blocks, which is 16 bytes for BC1 and BC4 and 32 for BC5. Decoded, it
  // is 8 * 4 * 4 = 128 bytes.
  const Case cases[] = {
      {TEXTURE_CODE_BC1, true, MapFormat::Bc1RgbaUnormSrgb, 4, 8, 16},
      {TEXTURE_CODE_BC1, false, MapFormat::Rgba8UnormSrgb, 1, 4, 128},
      {TEXTURE_CODE_BC4, true, MapFormat::Bc4RUnorm, 4, 8, 16},
      {TEXTURE_CODE_BC4, false, MapFormat::Rgba8Unorm, 1, 4, 128},
      {TEXTURE_CODE_BC5, true, MapFormat::Bc5RgUnorm, 4, 16, 32},
      {TEXTURE_CODE_BC5, false, MapFormat::Rgba8Unorm, 1, 4, 128},
      {TEXTURE_CODE_RGBA8, true, MapFormat::Rgba8UnormSrgb, 1, 4, 128},
      {TEXTURE_CODE_RGBA8, false, MapFormat::Rgba8UnormSrgb, 1, 4, 128},
  };
  for (const Case& c : cases) {
    const Bytes level = filled(texture_level_bytes(c.code, 8, 4));
    Result<DecodedTexture> t = decode_texture_file(texture_file(c.code, 8, 4, {level}), "m", c.bc, 8192);
    ASSERT_TRUE(t) << c.code << " " << c.bc << ": " << t.message();
    EXPECT_EQ(t->format, c.format) << c.code << " " << c.bc;
    EXPECT_EQ(t->block_size, c.block_size) << c.code << " " << c.bc;
    EXPECT_EQ(t->block_bytes, c.block_bytes) << c.code << " " << c.bc;
    ASSERT_EQ(t->levels.size(), 1u);
    EXPECT_EQ(t->levels[0].size(), c.level_bytes) << c.code << " " << c.bc;
  }
  // Without BC support a level that is not a multiple of 4 decodes.
  Result<DecodedTexture> odd = decode_texture_file(texture_file(1, 5, 3, {filled(16)}), "m", false, 8192);
  ASSERT_TRUE(odd);
  // 5 * 3 * 4 = 60: the output has the true size, not the 8 x 4 texels its two blocks cover.
  EXPECT_EQ(odd->levels[0].size(), 60u);
}

TEST(TextureFile, Rgba8WithTrailingBytes) {
  // A level longer than its size and bytes after the last level are ignored.
  Bytes level = filled(2 * 2 * 4 + 5);
  // The length field says 21 although 2 x 2 texels need 16; the 3 bytes added next are covered by
  // no length field.
  Bytes file = texture_file(TEXTURE_CODE_RGBA8, 2, 2, {level});
  file.insert(file.end(), {1, 2, 3});
  Result<DecodedTexture> t = decode_texture_file(file, "m", true, 2048);
  ASSERT_TRUE(t) << t.message();
  ASSERT_EQ(t->levels.size(), 1u);
  EXPECT_EQ(t->levels[0], Bytes(level.begin(), level.begin() + 16));
  EXPECT_EQ(t->width, 2u);
  EXPECT_EQ(t->height, 2u);
}

TEST(TextureDecoding, Bc1FourColourBlock) {
  // c0: R5 20, G6 40, B5 10 widens to (165, 162, 82); c1: (0, 4, 255).
  const uint16_t c0 = 20 << 11 | 40 << 5 | 10, c1 = 0 << 11 | 1 << 5 | 31;
  // c0 is greater than c1 as a 16-bit number, which selects the mode with four opaque colours.
  // Index k mod 4 gives each column of the block one palette entry.
  const Bytes rgba = decode_bc1(bc1_block(c0, c1, [](uint32_t k) { return k % 4; }), 4, 4);
  ASSERT_EQ(rgba.size(), 64u);
  // Entries 2 and 3 are (2 * c0 + c1) / 3 and (c0 + 2 * c1) / 3 per channel, rounded down after
  // widening to 8 bits. For entry 2, blue is (2 * 82 + 255) / 3 = 139.67, which gives 139.
  const std::array<uint8_t, 4> palette[4] = {
      {165, 162, 82, 255}, {0, 4, 255, 255}, {110, 109, 139, 255}, {55, 56, 197, 255}};
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(texel(rgba, 4, k % 4, k / 4), palette[k % 4]) << k;
}

// When c0 is not greater than c1, index 2 is the mean of the two colours and index 3 has no colour
// at all. Red and blue mix to (0 + 255) / 2, rounded down to 127.
TEST(TextureDecoding, Bc1ThreeColourBlock) {
  struct Case {
    uint16_t c0, c1;
    std::array<uint8_t, 4> middle;
  };
  const Case cases[] = {
      {0xF800, 0xF800, {255, 0, 0, 255}},  // equal colours
      {0x001F, 0xF800, {127, 0, 127, 255}},  // c0 below c1
  };
  for (const Case& c : cases) {
    const Bytes rgba = decode_bc1(bc1_block(c.c0, c.c1, [](uint32_t k) { return k % 4; }), 4, 4);
    EXPECT_EQ(texel(rgba, 4, 2, 0), c.middle);
    EXPECT_EQ(texel(rgba, 4, 3, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));  // transparent black
    EXPECT_EQ(texel(rgba, 4, 0, 0)[3], 255);
  }
}

TEST(TextureDecoding, Bc1EdgeBlocksAndMissingBlocks) {
  // 5 x 3 texels are 2 x 1 blocks; texels past column 4 and row 2 are dropped.
  Bytes data = bc1_block(0xFFFF, 0x0000, [](uint32_t) { return 0; });  // white
  const Bytes black = bc1_block(0xFFFF, 0x0000, [](uint32_t) { return 1; });
  data.insert(data.end(), black.begin(), black.end());
  const Bytes rgba = decode_bc1(data, 5, 3);
  ASSERT_EQ(rgba.size(), 60u);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(texel(rgba, 5, x, y), (x < 4 ? std::array<uint8_t, 4>{255, 255, 255, 255}
                                             : std::array<uint8_t, 4>{0, 0, 0, 255}))
          << x << "," << y;
    }
  }
  // Only whole blocks are decoded: the second, cut short, leaves zeros.
  const Bytes partial = decode_bc1(Bytes(data.begin(), data.begin() + 12), 8, 4);
  EXPECT_EQ(texel(partial, 8, 3, 3), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  // The 12 bytes are one block of 8 and half of the next. Alpha 0 tells a texel that was never
  // written from a decoded black one, whose alpha is 255.
  EXPECT_EQ(texel(partial, 8, 4, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(TextureDecoding, Bc4EightAndSixValueBlocks) {
  struct Case {
    uint8_t r0, r1;
    std::array<uint8_t, 8> values;
  };
  // With r0 above r1, six values lie between them in sevenths: (6 * 200 + 60) / 7 = 180. Otherwise
  // four lie between them in fifths, (4 * 60 + 200) / 5 = 88, and indices 6 and 7 mean 0 and 255.
  // Equal end values belong to the second kind.
  const Case cases[] = {
      {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
      {200, 200, {200, 200, 200, 200, 200, 200, 0, 255}},
      {60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
  };
  for (const Case& c : cases) {
    const Bytes rgba = decode_bc4(bc4_block(c.r0, c.r1), 4, 4);
    for (uint32_t k = 0; k < 16; ++k) {
      EXPECT_EQ(texel(rgba, 4, k % 4, k / 4), (std::array<uint8_t, 4>{c.values[k % 8], 0, 0, 255}))
          << int(c.r0) << " " << int(c.r1) << " texel " << k;
    }
  }
}

TEST(TextureDecoding, Bc5IsRedThenGreen) {
  // The two halves are independent BC4 blocks and each picks its own mode from its own end values:
  // red uses eight values here, green six plus 0 and 255.
  Bytes block = bc4_block(200, 60);
  const Bytes green = bc4_block(60, 200);
  block.insert(block.end(), green.begin(), green.end());
  const uint8_t red_values[8] = {200, 60, 180, 160, 140, 120, 100, 80};
  const uint8_t green_values[8] = {60, 200, 88, 116, 144, 172, 0, 255};
  const Bytes rgba = decode_bc5(block, 4, 4);
  for (uint32_t k = 0; k < 16; ++k) {
    EXPECT_EQ(texel(rgba, 4, k % 4, k / 4), (std::array<uint8_t, 4>{red_values[k % 8], green_values[k % 8], 0, 255}))
        << k;
  }
  // Through the file: two levels of an 8 x 8 map, decoded level by level.
  Bytes level0;
  // An 8 x 8 level is four blocks of 16 bytes; the 4 x 4 level after it is one.
  for (int b = 0; b < 4; ++b) level0.insert(level0.end(), block.begin(), block.end());
  Result<DecodedTexture> t = decode_texture_file(texture_file(5, 8, 8, {level0, block}), "m", false, 8192);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->levels.size(), 2u);
  // Texel (5, 6) lies in the block at column 1, row 1, and is texel (5 - 4, 6 - 4) = (1, 2) inside
  // it.
  EXPECT_EQ(texel(t->levels[0], 8, 5, 6), texel(rgba, 4, 1, 2));
  EXPECT_EQ(t->levels[1], rgba);
}

// Gives each test an empty directory. The process id in its name keeps test processes that run at
// the same time apart, and SetUp clears it first in case a run that was cut off left files behind.
class TextureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kc-tex-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned. An existing file of that name is replaced.
    std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return root_ / name;
  }
  fs::path root_;
};

TEST_F(TextureFiles, FailuresAreLoggedWithThePath) {
  const fs::path missing = root_ / "missing.ktx";
  const fs::path foreign = write("foreign.ktx", texture_file(2, 4, 4, {filled(64)}));
  struct Case {
    std::optional<fs::path> path;
    std::string log;
  };
  // No path means no map and is not worth a warning. The missing file's path appears twice because
  // the error from opening it already names the path and the loader puts its own prefix in front.
  const Case cases[] = {
      {std::nullopt, ""},
      {missing, "texture " + missing.string() + ": " + missing.string() + ": No such file or directory"},
      {foreign, "texture " + foreign.string() + ": unknown texture format 2"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_texture_file(c.path, true, 4096));
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (c.log.empty()) {
      EXPECT_EQ(log, "");
    } else {
      // Searching for the text, not comparing the whole log, leaves room for whatever stands
      // before the level on the line. The newline in the search text makes sure that nothing
      // follows the message.
      EXPECT_NE(log.find("WARN  korvane_cosmos::render::textures " + c.log + "\n"), std::string::npos) << log;
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
  }
  const fs::path good = write("good.ktx", texture_file(100, 1, 1, {{1, 2, 3, 4}}));
  std::optional<DecodedTexture> t = load_texture_file(good, true, 4096);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->levels, (std::vector<Bytes>{{1, 2, 3, 4}}));
}

// Files that are longer than their levels' sizes: a level's length field
// says where the next one starts, the bytes after the last level are left.
TEST_F(TextureFiles, TrailingBytesAndLongerLevelsLoadAsTheyStand) {
  // BC1 16 x 8: levels of 8, 4, 2, 1 and 1 blocks.
  std::vector<Bytes> bc1;
  // The extents are 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which take 64, 16, 8, 8 and 8 bytes.
  // The last three are equally long, so the seed tells them apart.
  for (uint32_t i = 0; i < 5; ++i) {
    const LevelExtent e = texture_level_extent(16, 8, i);
    bc1.push_back(filled(texture_level_bytes(TEXTURE_CODE_BC1, e.width, e.height), uint8_t(10 + i)));
  }
  Bytes trailing = texture_file(TEXTURE_CODE_BC1, 16, 8, bc1);
  trailing.insert(trailing.end(), 8, 0xEE);
  // The length fields include the extra bytes. Level 2 then ends at 32 + (4 + 88) + (4 + 16) + (4
  // + 11) = 159, so the next length field starts at an offset that is not a multiple of 4.
  std::vector<Bytes> longer_levels = bc1;
  longer_levels[0].insert(longer_levels[0].end(), 24, 0xEE);  // a skipped level
  longer_levels[2].insert(longer_levels[2].end(), 3, 0xEE);   // a kept one
  const Bytes rgba = filled(4 * 2 * 4), rgba1 = filled(2 * 1 * 4, 5), rgba2 = filled(4, 6);
  Bytes rgba_longer = rgba;
  rgba_longer.insert(rgba_longer.end(), 5, 0xEE);

  struct Case {
    const char* name;
    Bytes file;
    bool bc;
    uint32_t limit;
    uint32_t width, height;
    std::vector<Bytes> levels;
  };
  // Limit 8 starts at level 1 and limit 4 at level 2. The expected levels carry none of the 0xEE
  // bytes, whether a level is kept as blocks, decoded or copied as RGBA8.
  const Case cases[] = {
      {"trailing", trailing, true, 8192, 16, 8, bc1},
      {"trailing, limit 8", trailing, true, 8, 8, 4, {bc1[1], bc1[2], bc1[3], bc1[4]}},
      {"longer levels", texture_file(TEXTURE_CODE_BC1, 16, 8, longer_levels), true, 8, 8, 4,
       {bc1[1], bc1[2], bc1[3], bc1[4]}},
      {"longer levels, all kept", texture_file(TEXTURE_CODE_BC1, 16, 8, longer_levels), true, 8192, 16, 8, bc1},
      {"longer levels, decoded", texture_file(TEXTURE_CODE_BC1, 16, 8, longer_levels), false, 4, 4, 2,
       {decode_bc1(bc1[2], 4, 2), decode_bc1(bc1[3], 2, 1), decode_bc1(bc1[4], 1, 1)}},
      {"RGBA8 longer level", texture_file(TEXTURE_CODE_RGBA8, 4, 2, {rgba_longer, rgba1, rgba2}), true, 8192, 4, 2,
       {rgba, rgba1, rgba2}},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    std::optional<DecodedTexture> t = load_texture_file(write("map.ktx", c.file), c.bc, c.limit);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(t) << c.name << ": " << log;
    // Extra bytes are accepted without a warning.
    EXPECT_EQ(log, "") << c.name;
    EXPECT_EQ(t->width, c.width) << c.name;
    EXPECT_EQ(t->height, c.height) << c.name;
    EXPECT_EQ(t->levels, c.levels) << c.name;
  }
}

// A texture source that reads a file and notes every byte range read.
class RecordingSource final : public TextureSource {
 public:
  // Keeps a reference, so the RegularFile must outlive this source.
  explicit RecordingSource(const RegularFile& file) : file_(file) {}
  uint64_t length() const override { return file_.length(); }
  Result<size_t> read_at(uint64_t offset, std::span<uint8_t> into) const override {
    // Notes the range asked for before reading, so a read that fails or returns fewer bytes is on
    // the list as well.
    reads.push_back({offset, offset + into.size()});
    return file_.read_at(offset, into);
  }
  // Mutable because read_at is const in the interface and still has to add to the list.
  mutable std::vector<std::pair<uint64_t, uint64_t>> reads;

 private:
  const RegularFile& file_;
};

// A 16384 x 16384 map with its full chain whose levels above the size limit
// are holes of a sparse file: only the header, the length fields and the kept
// levels are read, at every quality's limit.
TEST_F(TextureFiles, SkippedLevelsAreNeverRead) {
  struct Case {
    uint32_t code, limit, first;
  };
  const Case cases[] = {
      {TEXTURE_CODE_RGBA8, 2048, 3},
      {TEXTURE_CODE_BC1, 2048, 3},
      {TEXTURE_CODE_BC1, 4096, 2},
      {TEXTURE_CODE_BC1, 8192, 1},
  };
  for (const Case& c : cases) {
    // Writes the header alone, with a count of 15; the loop below adds the levels at their
    // offsets.
    const fs::path path = write("large.ktx", texture_file(c.code, 16384, 16384, {}, 15));
    // Opened without O_TRUNC, so the header just written stays in place.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Every read the load may make: the header, the length fields, the kept
    // levels' bytes.
    std::vector<std::pair<uint64_t, uint64_t>> allowed = {{0, 32}};
    std::vector<Bytes> kept;
    uint64_t at = 32;
    for (uint32_t i = 0; i < 15; ++i) {
      const LevelExtent e = texture_level_extent(16384, 16384, i);
      // The largest level, 16384 x 16384 in RGBA8, is 2^30 bytes, which fits the 32-bit length
      // field.
      const uint32_t length = static_cast<uint32_t>(texture_level_bytes(c.code, e.width, e.height));
      Bytes word;
      put_u32(word, length);
      ASSERT_EQ(::pwrite(fd, word.data(), 4, static_cast<off_t>(at)), 4);
      allowed.push_back({at, at + 4});
      at += 4;
      // Skipped levels get their length field but no data. Writing the next field beyond the end
      // of the file leaves a hole that reads as zeros, so the gigabyte of level 0 need not be
      // written.
      if (i >= c.first) {
        kept.push_back(filled(length, uint8_t(i)));
        ASSERT_EQ(::pwrite(fd, kept.back().data(), length, static_cast<off_t>(at)), ssize_t(length));
        allowed.push_back({at, at + length});
      }
      at += length;
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(at)), 0);
    ::close(fd);

    Result<RegularFile> file = RegularFile::open(path);
    ASSERT_TRUE(file);
    RecordingSource source(*file);
    Result<DecodedTexture> t = read_texture(source, path.string(), true, c.limit);
    ASSERT_TRUE(t) << c.limit << ": " << t.message();
    // The limits are powers of two within the chain, so the chosen level matches exactly: 16384 >>
    // 3 = 2048.
    EXPECT_EQ(t->width, c.limit);
    EXPECT_EQ(t->levels, kept) << c.limit;
    uint64_t read = 0, wanted = 0;
    for (const auto& [from, to] : source.reads) {
      read += to - from;
      // A read has to lie within a single range. One that runs from a length field into the data
      // behind it fails, even where both are allowed, while a level may be read in pieces.
      EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(),
                              [&](const auto& a) { return a.first <= from && to <= a.second; }))
          << c.code << " " << c.limit << ": read of [" << from << ", " << to << ")";
    }
    for (const auto& [from, to] : allowed) wanted += to - from;
    // Reading an allowed range over again would pass the check above; the equal totals rule that
    // out.
    EXPECT_EQ(read, wanted) << c.code << " " << c.limit;

    // The same through the loader, from the file itself.
    std::optional<DecodedTexture> loaded = load_texture_file(path, true, c.limit);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->levels.size(), 15 - c.first);
    fs::remove(path);
  }
}

}  // namespace
}  // namespace kc
