/*
 * Turns a KCTX texture, held in memory or opened as a file, into mip levels ready for GPU upload.
 * Both entry points wrap their bytes in a TextureSource and pass it to read_texture, which checks
 * the header, walks the length fields to locate the levels, picks the first one that fits the size
 * limit, and only then reads pixel data. Levels are handed on as stored or go through a block
 * decoder; the decoders share one walk over 4 x 4 blocks. No state outlives a call, and errors
 * travel as Result values until load_texture_file logs them.
 */
#include "render/texture_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"
#include "base/regular_file.h"

namespace kc {
namespace {

// Each byte is widened before its shift: a byte of 0x80 or more promoted to int and shifted by 24
// would reach the sign bit. Building from bytes also frees the result from host byte order and
// alignment.
uint32_t u32_le(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t u16_le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Rounds up, so a 5 x 4 level takes 2 blocks and a 1 x 1 level still takes one. The + 3 is 32-bit
// arithmetic, which the extent bound in read_texture keeps from wrapping.
uint64_t blocks_of(uint32_t width, uint32_t height) { return uint64_t{(width + 3) / 4} * ((height + 3) / 4); }

// Calls texel(block texel k, x, y) for every texel of every whole block of
// data that lies inside the level.
template <typename Texel>
void for_each_block_texel(std::span<const uint8_t> data, size_t block_bytes, uint32_t width, uint32_t height,
                          Texel&& texel) {
  const uint32_t columns = (width + 3) / 4;
  // Short data end the walk early, a partial last block is dropped and surplus blocks are ignored.
  // A width of 0 gives 0 blocks, so the loop never divides by a zero column count.
  const size_t blocks = std::min<uint64_t>(data.size() / block_bytes, blocks_of(width, height));
  for (size_t b = 0; b < blocks; ++b) {
    // With width 10 there are 3 columns, so block 4 is column 1 of row 1 and starts at texel (4,
    // 4).
    const uint32_t bx = static_cast<uint32_t>(b % columns) * 4, by = static_cast<uint32_t>(b / columns) * 4;
    const uint8_t* block = data.data() + b * block_bytes;
    for (uint32_t k = 0; k < 16; ++k) {
      const uint32_t x = bx + k % 4, y = by + k / 4;
      // Edge blocks reach past the level: at width 10 the third column covers x 8 to 11, and
      // writing 10 or 11 would land in the next row or beyond the output.
      if (x < width && y < height) texel(block, k, size_t{y} * width + x);
    }
  }
}

// The eight values of one BC4 block and its 48 index bits.
struct Bc4Block {
  uint8_t values[8];
  // Three bits per texel, texel 0 in the lowest ones.
  uint64_t bits;
};

Bc4Block read_bc4(const uint8_t* block) {
  const uint32_t r0 = block[0], r1 = block[1];
  Bc4Block out{};
  out.values[0] = static_cast<uint8_t>(r0);
  out.values[1] = static_cast<uint8_t>(r1);
  // The order of the two endpoints selects the mode: six blended values when the first is larger,
  // otherwise (equal ones included) four blends plus fixed 0 and 255.
  if (r0 > r1) {
    // For r0 = 240 and r1 = 30, values[2] is (6 * 240 + 30) / 7 = 210 and values[7] is (240 + 6 *
    // 30) / 7 = 60.
    for (uint32_t i = 1; i < 7; ++i) out.values[i + 1] = static_cast<uint8_t>(((7 - i) * r0 + i * r1) / 7);
  } else {
    for (uint32_t i = 1; i < 5; ++i) out.values[i + 1] = static_cast<uint8_t>(((5 - i) * r0 + i * r1) / 5);
    out.values[6] = 0;
    out.values[7] = 255;
  }
  // The last byte is shifted by 40, hence the widening to 64 bits first.
  for (int i = 0; i < 6; ++i) out.bits |= uint64_t{block[2 + i]} << (8 * i);
  return out;
}

uint8_t bc4_texel(const Bc4Block& b, uint32_t k) { return b.values[(b.bits >> (3 * k)) & 7]; }

struct Rgba {
  uint8_t r, g, b, a;
};

// Repeats the top bits in the freed low bits so the full range is reached: 31 becomes 248 + 7 =
// 255 and 0 stays 0.
Rgba widen_565(uint16_t c) {
  const uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
  return {static_cast<uint8_t>(r5 * 8 + r5 / 4), static_cast<uint8_t>(g6 * 4 + g6 / 16),
          static_cast<uint8_t>(b5 * 8 + b5 / 4), 255};
}

// Weighted average, rounded down; the weights must not both be 0. Weights 2 and 1 on 255 and 0
// give 170. Alpha is set to 255 whatever the inputs hold.
Rgba mix(Rgba a, Rgba b, uint32_t wa, uint32_t wb) {
  const uint32_t d = wa + wb;
  return {static_cast<uint8_t>((wa * a.r + wb * b.r) / d), static_cast<uint8_t>((wa * a.g + wb * b.g) / d),
          static_cast<uint8_t>((wa * a.b + wb * b.b) / d), 255};
}

// A file held in memory.
class ByteSource final : public TextureSource {
 public:
  explicit ByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t length() const override { return bytes_.size(); }
  Result<size_t> read_at(uint64_t offset, std::span<uint8_t> into) const override {
    // Reading at or past the end is an empty read, not an error. The test also keeps the
    // subtraction below from wrapping.
    if (offset >= bytes_.size()) return size_t{0};
    const size_t n = static_cast<size_t>(std::min<uint64_t>(into.size(), bytes_.size() - offset));
    std::memcpy(into.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  // Borrowed: the caller's bytes must outlive this source.
  std::span<const uint8_t> bytes_;
};

// A file opened as every outside file is: its length is the one it had when
// it was opened, so a file that grows meanwhile is not read on.
class FileSource final : public TextureSource {
 public:
  explicit FileSource(const RegularFile& file) : file_(file) {}
  uint64_t length() const override { return file_.length(); }
  Result<size_t> read_at(uint64_t offset, std::span<uint8_t> into) const override {
    return file_.read_at(offset, into);
  }

 private:
  // Borrowed as well; load_texture_file keeps the RegularFile alive until read_texture has
  // returned.
  const RegularFile& file_;
};

// Where one level's bytes lie in the file.
struct LevelSpan {
  // The first data byte, just after the level's length word.
  uint64_t offset = 0;
  uint32_t length = 0;
};

// How a format code is uploaded. For uncompressed data both formats are the same, as there is
// nothing to decode.
struct FormatRule {
  MapFormat kept;     // with BC support
  MapFormat decoded;  // without
  uint32_t block_bytes;
  bool compressed;
};

std::optional<FormatRule> format_rule(uint32_t code) {
  switch (code) {
    case TEXTURE_CODE_BC1: return FormatRule{MapFormat::Bc1RgbaUnormSrgb, MapFormat::Rgba8UnormSrgb, 8, true};
    case TEXTURE_CODE_BC4: return FormatRule{MapFormat::Bc4RUnorm, MapFormat::Rgba8Unorm, 8, true};
    case TEXTURE_CODE_BC5: return FormatRule{MapFormat::Bc5RgUnorm, MapFormat::Rgba8Unorm, 16, true};
    case TEXTURE_CODE_RGBA8: return FormatRule{MapFormat::Rgba8UnormSrgb, MapFormat::Rgba8UnormSrgb, 4, false};
    default: return std::nullopt;
  }
}

}  // namespace

LevelExtent texture_level_extent(uint32_t width, uint32_t height, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined, so such levels are answered before the
  // shift.
  if (level >= 32) return {1, 1};
  return {std::max<uint32_t>(1, width >> level), std::max<uint32_t>(1, height >> level)};
}

uint32_t full_mip_chain(uint32_t width, uint32_t height) {
  // The 1 makes a 0 x 0 size count as one level. A size of 1024 x 512 gives 11 levels, from 1024
  // down to 1.
  uint32_t largest = std::max<uint32_t>({width, height, 1});
  uint32_t levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

uint64_t texture_level_bytes(uint32_t code, uint32_t width, uint32_t height) {
  switch (code) {
    case TEXTURE_CODE_BC1:
    case TEXTURE_CODE_BC4: return blocks_of(width, height) * 8;
    case TEXTURE_CODE_BC5: return blocks_of(width, height) * 16;
    case TEXTURE_CODE_RGBA8: return uint64_t{width} * height * 4;
    default: return 0;
  }
}

uint32_t choose_texture_level(uint32_t width, uint32_t height, uint32_t level_count, uint32_t size_limit) {
  for (uint32_t i = 0; i < level_count; ++i) {
    // Only the width is compared, so a tall map may keep a height above the limit. Width 8192 with
    // limit 2048 picks level 2.
    if (texture_level_extent(width, height, i).width <= size_limit) return i;
  }
  // Nothing fits: the smallest stored level is used although it is wider than the limit. A count
  // of 0 must not reach the subtraction, which would wrap.
  return level_count == 0 ? 0 : level_count - 1;
}

std::vector<uint8_t> decode_bc1(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(size_t{width} * height * 4, 0);
  Rgba palette[4]{};
  const uint8_t* decoded = nullptr;
  for_each_block_texel(data, 8, width, height, [&](const uint8_t* block, uint32_t k, size_t texel) {
    // The walk delivers the 16 texels of a block in a row, so comparing the block pointer rebuilds
    // the palette once per block.
    if (block != decoded) {
      decoded = block;
      const uint16_t c0 = u16_le(block), c1 = u16_le(block + 2);
      palette[0] = widen_565(c0);
      palette[1] = widen_565(c1);
      // The raw 16-bit words are compared, not the widened colours. A larger c0 means four opaque
      // colours; otherwise the third is the midpoint and the fourth is transparent black.
      if (c0 > c1) {
        palette[2] = mix(palette[0], palette[1], 2, 1);
        palette[3] = mix(palette[0], palette[1], 1, 2);
      } else {
        palette[2] = mix(palette[0], palette[1], 1, 1);
        palette[3] = {0, 0, 0, 0};
      }
    }
    // Two index bits per texel, lowest first: texel 5 uses bits 10 and 11.
    const Rgba c = palette[(u32_le(block + 4) >> (2 * k)) & 3];
    uint8_t* p = out.data() + texel * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
  });
  return out;
}

std::vector<uint8_t> decode_bc4(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(size_t{width} * height * 4, 0);
  for_each_block_texel(data, 8, width, height, [&](const uint8_t* block, uint32_t k, size_t texel) {
    out[texel * 4] = bc4_texel(read_bc4(block), k);
    out[texel * 4 + 3] = 255;
  });
  return out;
}

std::vector<uint8_t> decode_bc5(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(size_t{width} * height * 4, 0);
  for_each_block_texel(data, 16, width, height, [&](const uint8_t* block, uint32_t k, size_t texel) {
    out[texel * 4] = bc4_texel(read_bc4(block), k);
    // A BC5 block is two BC4 blocks back to back, red in the first 8 bytes and green in the next
    // 8.
    out[texel * 4 + 1] = bc4_texel(read_bc4(block + 8), k);
    out[texel * 4 + 3] = 255;
  });
  return out;
}

Result<DecodedTexture> read_texture(const TextureSource& source, std::string_view path, bool bc_supported,
                                    uint32_t size_limit) {
  uint8_t header[TEXTURE_HEADER_BYTES];
  Result<size_t> got = source.read_at(0, header);
  if (!got) return make_error("{}: {}", path, got.message());
  // The count is tested first, so the magic is compared only once the whole header has been
  // filled.
  if (*got < TEXTURE_HEADER_BYTES || std::memcmp(header, "KCTX", 4) != 0) return make_error("{}: not a texture", path);
  const uint32_t code = u32_le(&header[8]);
  const uint32_t width = u32_le(&header[12]), height = u32_le(&header[16]);
  const uint32_t count = u32_le(&header[20]);
  // The header comes from a file: its sizes are bounded before anything is
  // sized from them.
  if (width > TEXTURE_MAX_EXTENT || height > TEXTURE_MAX_EXTENT) {
    return make_error("bad texture size {} x {}", width, height);
  }
  // This bounds the reserve below: the largest extent, 16384, allows 15 levels.
  if (count > full_mip_chain(width, height)) return make_error("bad texture level count {}", count);

  // Only the length fields are read here: a level that is not kept is
  // stepped over unread, however large.
  const uint64_t end = source.length();
  std::vector<LevelSpan> levels;
  levels.reserve(count);
  uint64_t at = TEXTURE_HEADER_BYTES;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t word[4];
    // The first test keeps the unsigned end - at from wrapping when the source is shorter than the
    // header.
    if (end < at || end - at < 4) return make_error("truncated texture");
    Result<size_t> n = source.read_at(at, word);
    if (!n) return make_error("{}: {}", path, n.message());
    if (*n < 4) return make_error("truncated texture");  // the file shrank since it was opened
    const uint32_t length = u32_le(word);
    at += 4;
    // At least the 4 length bytes were left above, so at is not beyond end here. Passing this test
    // keeps that true for the next round.
    if (end - at < length) return make_error("truncated texture");
    levels.push_back({at, length});
    at += length;
  }
  if (count == 0) return make_error("empty texture");
  const std::optional<FormatRule> rule = format_rule(code);
  if (!rule) return make_error("unknown texture format {}", code);

  const uint32_t first = choose_texture_level(width, height, count, size_limit);
  const LevelExtent top = texture_level_extent(width, height, first);
  // Uncompressed data are kept with or without BC support.
  const bool keep = !rule->compressed || bc_supported;
  // A level that holds less than its size calls for would leave the GPU
  // upload short (or, decoded, make much from little); more is left unread.
  for (uint32_t i = first; i < count; ++i) {
    const LevelExtent e = texture_level_extent(width, height, i);
    if (levels[i].length < texture_level_bytes(code, e.width, e.height)) return make_error("truncated texture");
  }
  // WebGPU wants the base size of a block-compressed texture to be whole blocks, while smaller
  // mips need not be. The base is the chosen level, not level 0: a 1000 x 500 file passes at level
  // 0 but fails at level 1, where 250 is no multiple of 4.
  if (rule->compressed && keep && (top.width % 4 != 0 || top.height % 4 != 0)) {
    return make_error("block-compressed texture {} x {} is not a multiple of 4", top.width, top.height);
  }

  DecodedTexture out{.levels = {},
                     .block_size = rule->compressed && keep ? 4u : 1u,
                     .block_bytes = keep ? rule->block_bytes : 4u,
                     .format = keep ? rule->kept : rule->decoded,
                     .width = top.width,
                     .height = top.height};
  out.levels.reserve(count - first);
  for (uint32_t i = first; i < count; ++i) {
    const LevelExtent e = texture_level_extent(width, height, i);
    // Sized from the extent, not the length field, so surplus bytes stored in a level are not
    // read.
    std::vector<uint8_t> data(texture_level_bytes(code, e.width, e.height));
    Result<size_t> n = source.read_at(levels[i].offset, data);
    if (!n) return make_error("{}: {}", path, n.message());
    if (*n < data.size()) return make_error("truncated texture");
    if (keep) {
      out.levels.push_back(std::move(data));
    } else if (code == TEXTURE_CODE_BC1) {
      out.levels.push_back(decode_bc1(data, e.width, e.height));
    } else if (code == TEXTURE_CODE_BC4) {
      out.levels.push_back(decode_bc4(data, e.width, e.height));
    } else {
      // Only BC5 is left: RGBA8 is kept above and unknown codes were refused earlier.
      out.levels.push_back(decode_bc5(data, e.width, e.height));
    }
  }
  return out;
}

Result<DecodedTexture> decode_texture_file(std::span<const uint8_t> bytes, std::string_view path, bool bc_supported,
                                           uint32_t size_limit) {
  // The temporary source lives until read_texture returns, and the result holds its own copy of
  // the bytes.
  return read_texture(ByteSource(bytes), path, bc_supported, size_limit);
}

std::optional<DecodedTexture> load_texture_file(const std::optional<std::filesystem::path>& path, bool bc_supported,
                                                uint32_t size_limit) {
  if (!path) return std::nullopt;
  const std::string name = path->string();
  // The lambda gathers open, read and memory failures into one Result, so there is a single place
  // that logs.
  Result<DecodedTexture> texture = [&]() -> Result<DecodedTexture> {
    // One map that cannot be held (memory runs out) is that map's failure
    // alone: the loader goes on with the others.
    try {
      Result<RegularFile> file = RegularFile::open(*path);
      if (!file) return make_error("{}: {}", name, file.message());
      return read_texture(FileSource(*file), name, bc_supported, size_limit);
    } catch (const std::bad_alloc&) {
      return Error{"out of memory"};
    }
  }();
  if (!texture) {
    KC_WARN(target::TEXTURES, "texture {}: {}", name, texture.message());
    return std::nullopt;
  }
  return std::move(texture.value());
}

}  // namespace kc
