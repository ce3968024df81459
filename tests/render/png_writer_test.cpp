/*
 * Checks the PNG writer from the byte level up to files on disk. Encoded images are split into
 * chunks and compared with expected bytes, and the stored zlib stream and both checksums are held
 * against zlib's own results. Files saved to a temporary folder are decoded by external
 * command-line tools, written by competing threads and refused by folders that cannot take them.
 * An empty optional means success when saving, but means no image when encoding.
 */
#include "render/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace kc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// PNG stores its numbers with the highest byte first. Each byte is widened before the shift, since
// a byte of 0x80 or more moved up by 24 would not fit a signed int. The caller ensures that four
// bytes are there.
uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The crc is the value stored in the file, so a test can compare it with one computed from type
// and data.
struct Chunk {
  std::string type;
  Bytes data;
  uint32_t crc = 0;
};

// Splits a PNG file after its signature into its chunks.
std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> out;
  size_t at = 8;
  // Length, type and CRC take 4 bytes each, so even an empty chunk needs 12. The length counts the
  // data alone.
  while (at + 12 <= png.size()) {
    uint32_t len = be32(png, at);
    Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
            Bytes(png.begin() + at + 8, png.begin() + at + 8 + len), be32(png, at + 8 + len)};
    out.push_back(std::move(c));
    at += 12 + len;
  }
  // Bytes left over after the last chunk, too few to form another, fail here.
  EXPECT_EQ(at, png.size());
  return out;
}

// The three channels follow different formulas, so swapped channels or shifted rows change the
// bytes. Values wrap at 256. The texel at x = 1, y = 0 is 7, 1, 0.
ScreenshotImage pattern_image(uint32_t width, uint32_t height) {
  ScreenshotImage image{.width = width, .height = height};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<uint8_t>(x * 7 + y));
      image.pixels.push_back(static_cast<uint8_t>(y * 13 ^ x));
      image.pixels.push_back(static_cast<uint8_t>((x * y) >> 2));
    }
  }
  return image;
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns what the command prints to standard output; its error output is included only if the
// command redirects it. A non-zero exit status fails the test but still returns the text.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
  return out;
}

// Process id and test name keep the folders of tests running at the same time apart. Some tests
// count the folder's entries, so leftovers under the same name are removed before it is created.
class ScreenshotFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kc-png-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST(PngEncoding, ZlibStreamsOfTheSmallestImages) {
  struct Case {
    uint32_t width, height;
    Bytes pixels, stream;
  };
  // In the first stream, 78 01 is the zlib header, 01 marks a final stored block, and 04 00 with
  // FB FF are its length and complement. The data is a filter byte 0 and the red texel. Adler-32
  // sums 00 FF 00 00 to 0x0100 and 0x0301, stored high half first. An image without rows has no
  // filter bytes, so 5 x 0 gives the same empty stream as 0 x 0.
  const Case cases[] = {
      {1, 1, {255, 0, 0}, {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00}},
      {0, 0, {}, {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}},
      {5, 0, {}, {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::optional<Bytes> png = encode_png({c.pixels, c.width, c.height});
    ASSERT_TRUE(png);
    EXPECT_EQ(Bytes(png->begin(), png->begin() + 8), (Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    std::vector<Chunk> chunks = chunks_of(*png);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // After width and height come 8 bits per channel, colour type 2 for RGB, and zeros for
    // compression, filter and interlacing.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, static_cast<uint8_t>(c.width), 0, 0, 0,
                                     static_cast<uint8_t>(c.height), 8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[1].data, c.stream);
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    EXPECT_EQ(chunks[2].crc, 0xAE426082u);  // the constant every PNG ends with
    // A chunk's CRC covers its type and data but not its length.
    for (const Chunk& chunk : chunks) {
      Bytes typed(chunk.type.begin(), chunk.type.end());
      typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
      EXPECT_EQ(chunk.crc, ::crc32(0, typed.data(), static_cast<uInt>(typed.size()))) << chunk.type;
    }
  }
}

// A stored block gives its length in 16 bits, so longer data is split. Only the last block has
// header byte 1.
TEST(PngEncoding, StoredBlocksHoldAtMost65535Bytes) {
  struct Case {
    size_t bytes;
    std::vector<std::pair<uint8_t, uint16_t>> blocks;  // header byte, LEN
  };
  const Case cases[] = {
      {65535, {{1, 65535}}},
      {65536, {{0, 65535}, {1, 1}}},
      {3 * 65535 + 10, {{0, 65535}, {0, 65535}, {0, 65535}, {1, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Bytes data(c.bytes);
    // The shifted term keeps the pattern from repeating every 256 bytes, so data copied from a
    // wrong offset shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    Bytes stream = zlib_stored_stream(data);
    // Reading starts after the two-byte zlib header; offset follows the same place in the source
    // data.
    size_t at = 2, offset = 0;
    for (auto [header, len] : c.blocks) {
      ASSERT_LE(at + 5, stream.size());
      EXPECT_EQ(stream[at], header);
      // The length and its complement are stored low byte first, unlike the numbers of PNG itself.
      EXPECT_EQ(stream[at + 1] | stream[at + 2] << 8, len);
      EXPECT_EQ(stream[at + 3] | stream[at + 4] << 8, uint16_t(~len));
      EXPECT_TRUE(std::equal(data.begin() + offset, data.begin() + offset + len, stream.begin() + at + 5));
      at += 5 + len;
      offset += len;
    }
    // Nothing but the four bytes of Adler-32 may follow the last block.
    EXPECT_EQ(stream.size(), at + 4);

    // zlib itself reads the stream back, Adler-32 included.
    Bytes back(data.size());
    // Passes the buffer's capacity in and takes the decoded length out.
    uLongf back_len = back.size();
    ASSERT_EQ(::uncompress(back.data(), &back_len, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(back_len, data.size());
    EXPECT_EQ(back, data);
  }
}

TEST(PngEncoding, ChecksumsMatchZlibOverLongRuns) {
  // All 0xFF is the worst case for the deferred modulo of Adler-32.
  for (uint8_t fill : {uint8_t{0xFF}, uint8_t{0x01}}) {
    // zlib sums 5552 bytes between two modulo steps; this length spans three such runs and a
    // remainder.
    Bytes data(5552 * 3 + 17, fill);
    EXPECT_EQ(adler32(data), ::adler32(1, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(png_crc32(data), ::crc32(0, data.data(), static_cast<uInt>(data.size())));
  }
  EXPECT_EQ(adler32({}), 1u);
}

TEST(PngEncoding, PixelsOfTheWrongLengthGiveNoFile) {
  // A 2 x 2 image needs exactly 12 bytes, so one too few and one too many are both refused. An
  // image without rows must have no pixels at all.
  EXPECT_FALSE(encode_png({Bytes(11), 2, 2}));
  EXPECT_FALSE(encode_png({Bytes(13), 2, 2}));
  EXPECT_FALSE(encode_png({Bytes(3), 1, 0}));
}

TEST_F(ScreenshotFolder, IndependentReadersDecodeTheFileBitExact) {
  // A row takes 1 + 301 * 3 = 904 bytes, so 227 rows give 205208 bytes, which fill three stored
  // blocks and part of a fourth.
  const ScreenshotImage image = pattern_image(301, 227);  // several stored blocks
  const fs::path folder = root_ / "Pictures" / "Korvane Cosmos";
  const fs::path path = folder / "korvane-1.png";
  EXPECT_EQ(save_screenshot_png(folder.string(), path.string(), image), std::nullopt);

  // The quotes are needed because the folder name contains a space. This test needs pngcheck and
  // ImageMagick installed.
  std::string check = run("pngcheck -v '" + path.string() + "' 2>&1");
  EXPECT_NE(check.find("301 x 227 image, 24-bit RGB, non-interlaced"), std::string::npos) << check;
  EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
  EXPECT_EQ(run("/usr/bin/identify -format '%[channels] %A' '" + path.string() + "'"), "srgb False");
  std::string rgb = run("/usr/bin/convert '" + path.string() + "' -depth 8 rgb:-");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pixel strings.
  EXPECT_TRUE(rgb == std::string(image.pixels.begin(), image.pixels.end()));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F(ScreenshotFolder, WritersOfOnePathLeaveOneWholeFile) {
  const fs::path path = root_ / "korvane-7.png";
  // Both images have 30000 texels but swapped sides, so a mixture of the two files would match
  // neither encoding.
  const ScreenshotImage a = pattern_image(200, 150), b = pattern_image(150, 200);
  std::thread first([&] { save_screenshot_png(root_.string(), path.string(), a); });
  std::thread second([&] { save_screenshot_png(root_.string(), path.string(), b); });
  first.join();
  second.join();
  // Both threads are joined by now, so the content is certain to be the first image.
  EXPECT_EQ(save_screenshot_png(root_.string(), path.string(), a), std::nullopt);  // over an existing file
  EXPECT_EQ(read_file(path), *encode_png(a));

  // This time two writers race and either may finish last. The result must equal one image
  // entirely.
  std::thread third([&] { save_screenshot_png(root_.string(), path.string(), b); });
  save_screenshot_png(root_.string(), path.string(), a);
  third.join();
  Bytes written = read_file(path);
  EXPECT_TRUE(written == *encode_png(a) || written == *encode_png(b));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1);  // no temporary file left
}

TEST_F(ScreenshotFolder, AFailedWriteNamesTheFolderAndTheFirstErrorInOneWarning) {
  std::ofstream(root_ / "Pictures") << "a file where the folder should be";
  fs::create_directories(root_ / "Other");
  std::ofstream(root_ / "Other" / "Korvane Cosmos") << "a file named as the folder";
  struct Case {
    fs::path folder;
    ScreenshotImage image;
    std::string error;
  };
  const fs::path behind_file = root_ / "Pictures" / "Korvane Cosmos";
  const fs::path is_file = root_ / "Other" / "Korvane Cosmos";
  // The first folder has a file as its parent and the second is itself a file; both end in the
  // same system error. The third folder exists, but a 2 x 1 image needs 6 bytes and gets 5.
  const Case cases[] = {
      {behind_file, pattern_image(4, 4), "could not create the folder " + behind_file.string() + ": Not a directory"},
      {is_file, pattern_image(4, 4), "could not create the folder " + is_file.string() + ": Not a directory"},
      {root_, {Bytes(5), 2, 1}, "5 bytes of pixels for a 2 x 1 image"},  // pixels that do not fit the size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const fs::path path = c.folder / "korvane-3.png";
    ::testing::internal::CaptureStderr();
    std::optional<std::string> error = save_screenshot_png(c.folder.string(), path.string(), c.image);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.error);
    const std::string line = "WARN  korvane_cosmos::app screenshot failed: " + *error + "\n";
    // The text from the start of the expected line to the end of the log must be as long as the
    // line itself.
    EXPECT_EQ(log.size() - log.find(line), line.size()) << log;  // the last line, and the only one
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_FALSE(fs::exists(path));
  }
  // Only Pictures and Other, made above, remain: the refused image left nothing in the root
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 2);
}

TEST_F(ScreenshotFolder, APicturesFolderThatCannotBeWrittenIsNamed) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fs::create_directories(root_ / "Pictures");
  // Without write permission on the parent, the missing subfolder cannot be created.
  fs::permissions(root_ / "Pictures", fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path folder = root_ / "Pictures" / "Korvane Cosmos";
  ::testing::internal::CaptureStderr();
  std::optional<std::string> error =
      save_screenshot_png(folder.string(), (folder / "korvane-4.png").string(), pattern_image(2, 2));
  ::testing::internal::GetCapturedStderr();
  // Permissions come back before the checks, so that TearDown can delete the folder even when one
  // fails.
  fs::permissions(root_ / "Pictures", fs::perms::owner_all);
  EXPECT_EQ(error, "could not create the folder " + folder.string() + ": Permission denied");

  // A folder that exists but takes no file is named too.
  fs::create_directories(folder);
  // Creating the folder now succeeds as it already exists, so the failure moves on to writing the
  // file and the message changes with it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  ::testing::internal::CaptureStderr();
  error = save_screenshot_png(folder.string(), (folder / "korvane-5.png").string(), pattern_image(2, 2));
  ::testing::internal::GetCapturedStderr();
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(error, "could not write into the folder " + folder.string() + ": Permission denied");
}

}  // namespace
}  // namespace kc
