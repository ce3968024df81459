#pragma once
// Uncompressed PNG screenshots: 8-bit RGB, the image data in a zlib stream of
// stored deflate blocks, so no compression library is needed and encoding is
// one pass over the pixels plus three checksums.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/screenshot.h"

namespace kc {

// The largest payload of one stored deflate block.
inline constexpr size_t STORED_BLOCK_MAX = 65535;

uint32_t png_crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);  // crc of earlier bytes, 0 to start
uint32_t adler32(std::span<const uint8_t> bytes);

// A zlib stream (header 78 01, stored blocks, Adler-32) holding data as it is.
std::vector<uint8_t> zlib_stored_stream(std::span<const uint8_t> data);

// Appends one chunk: length, the four type bytes, data, CRC-32 of type and data.
void write_png_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data);

// The whole PNG file of image; nothing when its pixels are not exactly
// 3 x width x height bytes.
std::optional<std::vector<uint8_t>> encode_png(const ScreenshotImage& image);

// Creates folder (and its parents), then writes the PNG of image to path,
// which lies in folder. The bytes go to a temporary file of their own in the
// same folder that is renamed over path, so two writers of one path never
// leave a mixed file. A failure is logged as "screenshot failed: {}" and its
// text returned, naming the folder and the first call that failed; nothing on
// success.
std::optional<std::string> save_screenshot_png(const std::string& folder, const std::string& path,
                                               const ScreenshotImage& image);

}  // namespace kc
