#pragma once
// Planet-map texture files of the data pack ("KCTX", little-endian): a 32-byte
// header, then the mip levels largest first, each a u32 byte length and its
// bytes. A map is loaded from the largest level that fits the size limit down;
// block-compressed data are kept for a GPU with BC support and decoded to
// RGBA8 otherwise.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kc {

// The file's format codes.
inline constexpr uint32_t TEXTURE_CODE_BC1 = 1;
inline constexpr uint32_t TEXTURE_CODE_BC4 = 4;
inline constexpr uint32_t TEXTURE_CODE_BC5 = 5;
inline constexpr uint32_t TEXTURE_CODE_RGBA8 = 100;

// The GPU texture formats a map is uploaded as (the WebGPU enum's values; the
// GPU layer checks them against its own declarations).
enum class MapFormat : uint32_t {
  Rgba8Unorm = 18,
  Rgba8UnormSrgb = 19,
  Bc1RgbaUnormSrgb = 45,
  Bc4RUnorm = 50,
  Bc5RgUnorm = 52,
};

inline constexpr size_t TEXTURE_HEADER_BYTES = 32;
// Width and height of level 0 are at most this; the level count at most the
// length of the full mip chain of such a size.
inline constexpr uint32_t TEXTURE_MAX_EXTENT = 16384;

struct DecodedTexture {
  std::vector<std::vector<uint8_t>> levels;  // the chosen level and every smaller one, largest first
  uint32_t block_size = 1;                   // texels per block edge: 4 for kept BC data, else 1
  uint32_t block_bytes = 4;                  // 8 (BC1, BC4), 16 (BC5), 4 (RGBA8)
  MapFormat format = MapFormat::Rgba8UnormSrgb;
  uint32_t width = 0;  // of levels[0]
  uint32_t height = 0;
};

struct LevelExtent {
  uint32_t width = 1;
  uint32_t height = 1;
};

// max(1, width >> level) x max(1, height >> level); 1 x 1 from level 32 on.
LevelExtent texture_level_extent(uint32_t width, uint32_t height, uint32_t level);

// The number of levels from width x height down to 1 x 1.
uint32_t full_mip_chain(uint32_t width, uint32_t height);

// The bytes one level of a format code holds at the given size: ceil(w/4) x
// ceil(h/4) blocks of 8 (BC1, BC4) or 16 (BC5) bytes, or w x h x 4 (RGBA8).
uint64_t texture_level_bytes(uint32_t code, uint32_t width, uint32_t height);

// The first level whose width is not above size_limit, else the last level.
uint32_t choose_texture_level(uint32_t width, uint32_t height, uint32_t level_count, uint32_t size_limit);

// Block decoders for a GPU without BC support: one level of w x h texels to
// w x h x 4 bytes of RGBA. Whole blocks present in data are decoded in
// row-major block order; texels outside the level are skipped and texels no
// block covers stay (0, 0, 0, 0).
std::vector<uint8_t> decode_bc1(std::span<const uint8_t> data, uint32_t width, uint32_t height);
std::vector<uint8_t> decode_bc4(std::span<const uint8_t> data, uint32_t width, uint32_t height);  // (R, 0, 0, 255)
std::vector<uint8_t> decode_bc5(std::span<const uint8_t> data, uint32_t width, uint32_t height);  // (R, G, 0, 255)

// Where a texture file's bytes come from: its length, and reads at an offset
// that give fewer bytes only where the file ends.
class TextureSource {
 public:
  virtual ~TextureSource() = default;
  virtual uint64_t length() const = 0;
  virtual Result<size_t> read_at(uint64_t offset, std::span<uint8_t> into) const = 0;
};

// The map of a texture file (path only names it in the error texts). The
// levels are found by their length fields; only the header, those fields and
// the bytes of the kept levels (at most their sizes) are read. Errors: a read
// failure as "{path}: {reason}", "{path}: not a texture", "bad texture size {w}
// x {h}", "bad texture level count {n}", "truncated texture", "empty texture",
// "unknown texture format {code}", "block-compressed texture {w} x {h} is not a
// multiple of 4", checked in that order.
Result<DecodedTexture> read_texture(const TextureSource& source, std::string_view path, bool bc_supported,
                                    uint32_t size_limit);

// The same for a file held in memory.
Result<DecodedTexture> decode_texture_file(std::span<const uint8_t> bytes, std::string_view path, bool bc_supported,
                                           uint32_t size_limit);

// Reads and decodes one map file. Only a regular file is read and opening
// never waits (on a FIFO, say). An absent path gives nothing without a
// message; every failure (a read failure as "{path}: {system's text}",
// "{path}: not a regular file", "out of memory" or an error of read_texture)
// is logged as "texture {path}: {error}" and gives nothing.
std::optional<DecodedTexture> load_texture_file(const std::optional<std::filesystem::path>& path, bool bc_supported,
                                                uint32_t size_limit);

}  // namespace kc
