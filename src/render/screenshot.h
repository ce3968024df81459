#pragma once
// A frame read back from the GPU: 8-bit sRGB R, G, B triples, no alpha, no row
// padding, rows from top to bottom. The read-back buffer itself has rows
// padded to the GPU's copy alignment.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kc {

struct ScreenshotImage {
  std::vector<uint8_t> pixels{};  // width x height x 3 bytes
  uint32_t width = 0;
  uint32_t height = 0;
};

// Bytes per row of a read-back of an rgba8 image `width` pixels wide: 4 x width
// rounded up to the copy alignment of 256 bytes.
constexpr uint32_t readback_row_pitch(uint32_t width) { return (width + 63) / 64 * 256; }

// The RGB image of rgba8 rows `row_pitch` bytes apart; an empty image when
// `rows` is shorter than row_pitch x height or a row does not fit its pitch.
ScreenshotImage unpack_readback(std::span<const std::byte> rows, uint32_t row_pitch, uint32_t width,
                                uint32_t height);

}  // namespace kc
