/*
 * Turns a padded RGBA read-back into tightly packed RGB, dropping every fourth byte.
 */
#include "render/screenshot.h"

namespace kc {

ScreenshotImage unpack_readback(std::span<const std::byte> rows, uint32_t row_pitch, uint32_t width,
                                uint32_t height) {
  if (row_pitch < size_t{width} * 4 || rows.size() < size_t{row_pitch} * height) return {};
  ScreenshotImage image{.width = width, .height = height};
  image.pixels.resize(size_t{width} * height * 3);
  uint8_t* out = image.pixels.data();
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts from its pitch, not where the last one ended: at width 65 and pitch 512, 252
    // padding bytes follow the 260 used.
    const std::byte* row = rows.data() + size_t{y} * row_pitch;
    for (uint32_t x = 0; x < width; ++x) {
      const std::byte* texel = row + size_t{x} * 4;
      *out++ = std::to_integer<uint8_t>(texel[0]);
      *out++ = std::to_integer<uint8_t>(texel[1]);
      *out++ = std::to_integer<uint8_t>(texel[2]);
    }
  }
  return image;
}

}  // namespace kc
