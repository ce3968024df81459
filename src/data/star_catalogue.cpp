#include "data/star_catalogue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/utf8.h"
#include "data/pack_files.h"
#include "sim/units.h"

namespace kc {
namespace {

uint32_t u32_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
float f32_at(const uint8_t* p) {
  uint32_t bits = u32_at(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The brightness luminosity of every stored absolute magnitude: a record holds
// one of only 65536 values, so the power is taken once per value, not per star.
const std::array<float, 65536>& luminosity_table() {
  static const std::array<float, 65536> table = [] {
    std::array<float, 65536> t;
    for (int i = 0; i < 65536; ++i) {
      const double m = (i - 32768) / 1000.0;
      t[i] = static_cast<float>(0.796 * std::pow(10.0, -0.4 * (m - 4.83)));
    }
    return t;
  }();
  return table;
}

// The record count of a stars file that starts with header and is
// file_length bytes long, or why it cannot be read.
Result<size_t> stars_file_records(std::span<const uint8_t> header, uint64_t file_length) {
  if (header.size() < STARS_HEADER_BYTES || std::memcmp(header.data(), "KCST", 4) != 0) {
    return Error{"stars.bin: not a star catalogue"};
  }
  const uint64_t count = u32_at(header.data() + 8);
  const uint32_t record_size = u32_at(header.data() + 12);
  // In 64 bits: 24 times any u32 count fits, so a false count fails here
  // instead of sizing the columns.
  if (record_size != STAR_RECORD_BYTES || file_length < STARS_HEADER_BYTES + STAR_RECORD_BYTES * count) {
    return Error{"stars.bin: unsupported or truncated"};
  }
  return static_cast<size_t>(count);
}

// A catalogue with room for n stars in its star columns, not yet filled.
StarCatalogue sized_catalogue(size_t n) {
  StarCatalogue cat;
  cat.star_position.resize(n);
  cat.star_luminosity.resize(n);
  cat.star_temperature.resize(n);
  cat.star_abs_magnitude.resize(n);
  cat.star_class.resize(n);
  cat.star_flags.resize(n);
  cat.star_tycho.resize(n);
  return cat;
}

// The records of stars [first, last), from r (record first) into their places
// in the star columns; returns how many have no finite position.
size_t parse_star_records(const uint8_t* r, size_t first, size_t last, StarCatalogue& cat) {
  const std::array<float, 65536>& luminosity = luminosity_table();
  const Vec3* m = EQUATORIAL_TO_GALACTIC;
  size_t unplaced = 0;
  for (size_t i = first; i < last; ++i, r += STAR_RECORD_BYTES) {
    // Each galactic component is summed in double in axis order, then rounded.
    const double x = f32_at(r), y = f32_at(r + 4), z = f32_at(r + 8);
    const uint16_t magnitude_bits = u16_at(r + 14);
    const double gx = x * m[0].x + y * m[1].x + z * m[2].x;
    const double gy = x * m[0].y + y * m[1].y + z * m[2].y;
    const double gz = x * m[0].z + y * m[1].z + z * m[2].z;
    // Also false for NaN, and for a turned position beyond the range of f32.
    const auto fits = [](double v) { return std::abs(v) <= std::numeric_limits<float>::max(); };
    if (fits(gx) && fits(gy) && fits(gz)) {
      cat.star_position[i] = {static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(gz)};
      cat.star_luminosity[i] = luminosity[magnitude_bits ^ 0x8000];
    } else {
      // Names and planets refer to stars by index, so the record keeps its
      // place, without a position or light.
      constexpr float none = std::numeric_limits<float>::quiet_NaN();
      cat.star_position[i] = {none, none, none};
      cat.star_luminosity[i] = 0;
      ++unplaced;
    }
    cat.star_temperature[i] = u16_at(r + 12);
    cat.star_abs_magnitude[i] = static_cast<int16_t>(magnitude_bits);
    cat.star_class[i] = r[16];
    cat.star_flags[i] = r[17];
    cat.star_tycho[i] = {u16_at(r + 18), u16_at(r + 20), r[22]};
  }
  return unplaced;
}

// Records read by one piece, at least, and pieces per thread.
constexpr size_t RECORDS_PER_RANGE_MIN = 16384;
constexpr size_t RANGES_PER_THREAD = 4;

// The ranges of records the n records are read in.
size_t record_ranges(size_t n, const WorkerPool& pool) {
  return std::clamp<size_t>(n / RECORDS_PER_RANGE_MIN, 1, pool.threads() * RANGES_PER_THREAD);
}

// Eight bytes at a time: most names are a dozen ASCII bytes.
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

bool is_ascii(std::string_view text) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    any |= word;
  }
  for (; i < text.size(); ++i) any |= static_cast<uint8_t>(text[i]);
  return (any & HIGH_BITS) == 0;
}

// text with A-Z lowered and every other byte as it is, eight bytes at a time.
std::string to_ascii_lower(std::string_view text) {
  std::string out(text);
  size_t i = 0;
  for (; i + 8 <= out.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, out.data() + i, 8);
    // In each byte below 0x80, bit 7 of the sums tells >= 'A' and > 'Z'; no
    // sum carries into the next byte.
    const uint64_t low7 = word & ~HIGH_BITS;
    const uint64_t at_least_a = low7 + 0x3F3F3F3F3F3F3F3Full;
    const uint64_t above_z = low7 + 0x2525252525252525ull;
    const uint64_t upper = (at_least_a ^ above_z) & ~word & HIGH_BITS;
    word ^= upper >> 2;  // 0x80 >> 2 is the bit between 'A' and 'a'
    std::memcpy(out.data() + i, &word, 8);
  }
  for (; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

uint64_t names_file_length(std::span<const uint8_t> header) {
  if (header.size() < NAMES_HEADER_BYTES || std::memcmp(header.data(), "KCNM", 4) != 0) return header.size();
  // Each entry holds at most 255 names of at most 255 bytes.
  return NAMES_HEADER_BYTES + uint64_t(u32_at(header.data() + 8)) * (5 + 255 * 256);
}

}  // namespace

SharedSlot<StarCatalogue>& star_catalogue_slot() {
  static SharedSlot<StarCatalogue> slot;
  return slot;
}

void parse_star_names(std::span<const uint8_t> names, StarCatalogue& cat) {
  const uint8_t* data = names.data();
  const size_t size = names.size();
  if (size < NAMES_HEADER_BYTES || std::memcmp(data, "KCNM", 4) != 0) return;
  const uint32_t entries = u32_at(data + 8);

  // A first walk over the entry and name lengths sizes every column exactly.
  // The header's count only bounds the walk: the entries are read while the
  // file lasts, so a false count never sizes anything.
  size_t entry_count = 0, name_count = 0;
  for (size_t p = NAMES_HEADER_BYTES; entry_count < entries && p + 5 <= size; ++entry_count) {
    const uint8_t count = data[p + 4];
    p += 5;
    for (uint8_t k = 0; k < count && p < size; ++k, ++name_count) p = std::min(p + 1 + data[p], size);
  }
  cat.name_entry_star.reserve(entry_count);
  cat.name_entry_first.reserve(entry_count + 1);
  cat.name_offset.reserve(name_count + 1);
  cat.name_star.reserve(name_count);
  cat.name_text.reserve(size - NAMES_HEADER_BYTES);

  size_t p = NAMES_HEADER_BYTES;
  for (size_t e = 0; e < entry_count; ++e) {
    const uint32_t star = u32_at(data + p);
    const uint8_t count = data[p + 4];
    cat.name_entry_star.push_back(star);
    cat.name_entry_first.push_back(static_cast<uint32_t>(cat.name_star.size()));
    p += 5;
    for (uint8_t k = 0; k < count && p < size; ++k) {
      const size_t begin = p + 1;
      const size_t end = std::min(begin + data[p], size);
      cat.name_offset.push_back(static_cast<uint32_t>(cat.name_text.size()));
      cat.name_star.push_back(star);
      const std::string_view name(reinterpret_cast<const char*>(data + begin), end - begin);
      // Names are nearly all well-formed, most of them ASCII: taken as they
      // are after one check, and only a bad one decoded character by character.
      if (is_ascii(name) || is_valid_utf8(name)) {
        cat.name_text.append(name);
      } else {
        append_utf8_lossy(cat.name_text, name);
      }
      p = end;
    }
  }
  cat.name_offset.push_back(static_cast<uint32_t>(cat.name_text.size()));
  cat.name_entry_first.push_back(static_cast<uint32_t>(cat.name_star.size()));
  cat.name_text_lower = to_ascii_lower(cat.name_text);
}

Result<StarCatalogue> parse_star_catalogue(std::span<const uint8_t> stars, std::span<const uint8_t> names,
                                           WorkerPool* workers) {
  Result<size_t> n = stars_file_records(stars, stars.size());
  if (!n) return n.error();
  WorkerPool alone;
  WorkerPool& pool = workers ? *workers : alone;
  StarCatalogue cat = sized_catalogue(*n);
  const size_t ranges = record_ranges(*n, pool);
  std::vector<size_t> unplaced(ranges, 0);
  // The names first: one piece as long as several ranges of records.
  pool.run(1 + ranges, [&](size_t piece) {
    if (piece == 0) {
      parse_star_names(names, cat);
      return;
    }
    const size_t first = *n * (piece - 1) / ranges, last = *n * piece / ranges;
    unplaced[piece - 1] = parse_star_records(stars.data() + STARS_HEADER_BYTES + first * STAR_RECORD_BYTES, first,
                                             last, cat);
  });
  for (size_t u : unplaced) cat.unplaced_count += u;
  return cat;
}

namespace {

// Records read from the file at a time: a block that stays in the cache
// between the copy out of the file and the parse, so the file never sits in
// memory whole.
constexpr size_t RECORDS_PER_BLOCK = 2730;  // just under 64 KiB

}  // namespace

Result<StarCatalogue> read_star_catalogue(const PackFile& file, const std::filesystem::path& names_path,
                                          size_t threads) {
  uint8_t header[STARS_HEADER_BYTES];
  Result<size_t> got = file.read_at(0, header);
  if (!got) return make_error("stars.bin: {}", got.message());
  Result<size_t> n = stars_file_records(std::span<const uint8_t>(header, *got), file.length());
  if (!n) return n.error();

  StarCatalogue cat = sized_catalogue(*n);
  // No more threads than pieces (the names and the ranges of records): a
  // small catalogue starts one helper at most.
  const size_t most_pieces = 1 + std::max<size_t>(*n / RECORDS_PER_RANGE_MIN, 1);
  WorkerPool pool(std::min(threads, most_pieces), "star-reader");
  const size_t ranges = record_ranges(*n, pool);
  struct Range {
    size_t unplaced = 0;
    std::optional<Error> failure;
  };
  std::vector<Range> range(ranges);
  pool.run(1 + ranges, [&](size_t piece) {
    if (piece == 0) {
      // A names file that cannot be read leaves the catalogue nameless.
      Result<FileBytes> names = read_file_bytes(names_path, NAMES_HEADER_BYTES, &names_file_length);
      if (names) parse_star_names(names->span(), cat);
      return;
    }
    Range& out = range[piece - 1];
    const size_t first = *n * (piece - 1) / ranges, last = *n * piece / ranges;
    std::unique_ptr<uint8_t[]> block(new uint8_t[RECORDS_PER_BLOCK * STAR_RECORD_BYTES]);
    for (size_t at = first; at < last; at += RECORDS_PER_BLOCK) {
      const size_t records = std::min(RECORDS_PER_BLOCK, last - at);
      const std::span<uint8_t> bytes(block.get(), records * STAR_RECORD_BYTES);
      Result<size_t> read = file.read_at(STARS_HEADER_BYTES + uint64_t(at) * STAR_RECORD_BYTES, bytes);
      if (!read) {
        out.failure = make_error("stars.bin: {}", read.message());
        return;
      }
      // The file was cut short after it was opened.
      if (*read < bytes.size()) {
        out.failure = Error{"stars.bin: unsupported or truncated"};
        return;
      }
      out.unplaced += parse_star_records(block.get(), at, at + records, cat);
    }
  });
  for (Range& r : range) {
    if (r.failure) return *r.failure;
    cat.unplaced_count += r.unplaced;
  }
  return cat;
}

bool load_star_catalogue(const std::filesystem::path& folder, size_t threads) {
  const auto start = std::chrono::steady_clock::now();
  Result<PackFile> stars = PackFile::open(folder / "stars.bin");
  if (!stars) {
    KC_WARN(target::DATA, "star catalogue: stars.bin: {}", stars.message());
    return false;
  }
  Result<StarCatalogue> cat = read_star_catalogue(*stars, folder / "names.bin", threads);
  if (!cat) {
    KC_WARN(target::DATA, "star catalogue: {}", cat.message());
    return false;
  }
  if (cat->unplaced_count > 0) {
    size_t first = 0;
    while (cat->star_located(first)) ++first;
    KC_WARN(target::DATA, "star catalogue: stars.bin: {} record{} without a finite position skipped, the first star {}",
            cat->unplaced_count, cat->unplaced_count == 1 ? "" : "s", first);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  KC_INFO(target::DATA, "{} real stars loaded in {:.1f}s", cat->star_count(), seconds);
  star_catalogue_slot().set(std::make_shared<const StarCatalogue>(std::move(cat).value()));
  return true;
}

}  // namespace kc
