#include "data/star_catalogue.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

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

uint64_t stars_file_length(std::span<const uint8_t> header) {
  if (header.size() < STARS_HEADER_BYTES || std::memcmp(header.data(), "KCST", 4) != 0 ||
      u32_at(header.data() + 12) != STAR_RECORD_BYTES) {
    return header.size();
  }
  return STARS_HEADER_BYTES + STAR_RECORD_BYTES * uint64_t(u32_at(header.data() + 8));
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
  size_t p = NAMES_HEADER_BYTES;
  // Room for what the file can hold at most (a five-byte entry, a one-byte
  // name), capped by the announced count.
  const size_t most_entries = std::min<size_t>(entries, (size - p) / 5);
  cat.name_entry_star.reserve(most_entries);
  cat.name_entry_first.reserve(most_entries + 1);
  cat.name_text.reserve(size - p);
  // The header's count only bounds the loop: the entries are read while the
  // file lasts, so a false count never sizes anything.
  for (uint32_t e = 0; e < entries; ++e) {
    if (p + 5 > size) break;
    const uint32_t star = u32_at(data + p);
    const uint8_t count = data[p + 4];
    cat.name_entry_star.push_back(star);
    cat.name_entry_first.push_back(static_cast<uint32_t>(cat.name_star.size()));
    p += 5;
    for (uint8_t k = 0; k < count && p < size; ++k) {
      const size_t length = data[p];
      const size_t begin = p + 1;
      const size_t end = std::min(begin + length, size);
      cat.name_offset.push_back(static_cast<uint32_t>(cat.name_text.size()));
      cat.name_star.push_back(star);
      append_utf8_lossy(cat.name_text, data + begin, end - begin);
      p = end;
    }
  }
  cat.name_offset.push_back(static_cast<uint32_t>(cat.name_text.size()));
  cat.name_entry_first.push_back(static_cast<uint32_t>(cat.name_star.size()));
  cat.name_text_lower = cat.name_text;
  for (char& c : cat.name_text_lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

Result<StarCatalogue> parse_star_catalogue(std::span<const uint8_t> stars, std::span<const uint8_t> names) {
  const uint8_t* data = stars.data();
  if (stars.size() < STARS_HEADER_BYTES || std::memcmp(data, "KCST", 4) != 0) {
    return Error{"stars.bin: not a star catalogue"};
  }
  const uint64_t count = u32_at(data + 8);
  const uint32_t record_size = u32_at(data + 12);
  // In 64 bits: 24 times any u32 count fits, so a false count fails here
  // instead of sizing the columns.
  if (record_size != STAR_RECORD_BYTES || stars.size() < STARS_HEADER_BYTES + STAR_RECORD_BYTES * count) {
    return Error{"stars.bin: unsupported or truncated"};
  }

  StarCatalogue cat;
  const size_t n = static_cast<size_t>(count);
  // Reserved, not resized: each column's pages are touched once, when filled.
  cat.star_position.reserve(n);
  cat.star_luminosity.reserve(n);
  cat.star_temperature.reserve(n);
  cat.star_abs_magnitude.reserve(n);
  cat.star_class.reserve(n);
  cat.star_flags.reserve(n);
  cat.star_tycho.reserve(n);
  const std::array<float, 65536>& luminosity = luminosity_table();
  const Vec3* m = EQUATORIAL_TO_GALACTIC;
  const uint8_t* r = data + STARS_HEADER_BYTES;
  for (size_t i = 0; i < n; ++i, r += STAR_RECORD_BYTES) {
    // Each galactic component is summed in double in axis order, then rounded.
    const double x = f32_at(r), y = f32_at(r + 4), z = f32_at(r + 8);
    const uint16_t magnitude_bits = u16_at(r + 14);
    const double gx = x * m[0].x + y * m[1].x + z * m[2].x;
    const double gy = x * m[0].y + y * m[1].y + z * m[2].y;
    const double gz = x * m[0].z + y * m[1].z + z * m[2].z;
    // Also false for NaN, and for a turned position beyond the range of f32.
    const auto fits = [](double v) { return std::abs(v) <= std::numeric_limits<float>::max(); };
    if (fits(gx) && fits(gy) && fits(gz)) {
      cat.star_position.push_back({static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(gz)});
      cat.star_luminosity.push_back(luminosity[magnitude_bits ^ 0x8000]);
    } else {
      // Names and planets refer to stars by index, so the record keeps its
      // place, without a position or light.
      constexpr float none = std::numeric_limits<float>::quiet_NaN();
      cat.star_position.push_back({none, none, none});
      cat.star_luminosity.push_back(0);
      ++cat.unplaced_count;
    }
    cat.star_temperature.push_back(u16_at(r + 12));
    cat.star_abs_magnitude.push_back(static_cast<int16_t>(magnitude_bits));
    cat.star_class.push_back(r[16]);
    cat.star_flags.push_back(r[17]);
    cat.star_tycho.push_back({u16_at(r + 18), u16_at(r + 20), r[22]});
  }
  parse_star_names(names, cat);
  return cat;
}

bool load_star_catalogue(const std::filesystem::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  Result<FileBytes> stars = read_file_bytes(folder / "stars.bin", STARS_HEADER_BYTES, &stars_file_length);
  if (!stars) {
    KC_WARN(target::DATA, "star catalogue: stars.bin: {}", stars.message());
    return false;
  }
  Result<FileBytes> names = read_file_bytes(folder / "names.bin", NAMES_HEADER_BYTES, &names_file_length);
  std::span<const uint8_t> name_bytes = names ? names->span() : std::span<const uint8_t>();
  Result<StarCatalogue> cat = parse_star_catalogue(stars->span(), name_bytes);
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
