/*
 * Checks the CPU side of a screenshot readback: the padded row pitch, the unpacking of four-byte
 * pixels into tight three-byte ones, and the empty image given for unusable input.
 */
#include "render/screenshot.h"

#include <gtest/gtest.h>

#include <vector>

namespace kc {
namespace {

TEST(ScreenshotReadback, RowPitchRoundsUpToTheCopyAlignment) {
  EXPECT_EQ(readback_row_pitch(1), 256u);
  EXPECT_EQ(readback_row_pitch(64), 256u);
  // 65 pixels take 260 bytes, just past one 256-byte step.
  EXPECT_EQ(readback_row_pitch(65), 512u);
  EXPECT_EQ(readback_row_pitch(1366), 5632u);  // 5464 bytes of pixels
  EXPECT_EQ(readback_row_pitch(1920), 7680u);
}

TEST(ScreenshotReadback, DropsAlphaAndRowPadding) {
  const uint32_t width = 3, height = 2, pitch = readback_row_pitch(width);
  // The filler, 238, exceeds every pixel byte written below (at most 123), so leaked padding would
  // show.
  std::vector<std::byte> rows(pitch * height, std::byte{0xEE});
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < 4; ++c) rows[y * pitch + x * 4 + c] = std::byte(y * 100 + x * 10 + c);
    }
  }
  ScreenshotImage image = unpack_readback(rows, pitch, width, height);
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  const std::vector<uint8_t> expected = {0, 1, 2, 10, 11, 12, 20, 21, 22, 100, 101, 102, 110, 111, 112, 120, 121, 122};
  EXPECT_EQ(image.pixels, expected);
}

TEST(ScreenshotReadback, TooShortAReadbackGivesNoImage) {
  // One byte short of two full rows, though the pixels themselves end at byte 268.
  std::vector<std::byte> rows(256 * 2 - 1);
  EXPECT_TRUE(unpack_readback(rows, 256, 3, 2).pixels.empty());
  EXPECT_TRUE(unpack_readback(rows, 8, 3, 1).pixels.empty());  // a row wider than its pitch
}

}  // namespace
}  // namespace kc
