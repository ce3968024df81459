/*
 * Builds a PNG in memory, then puts it on disk in one step. The pixels are copied into rows with a
 * leading filter byte, wrapped in a zlib stream and framed as chunks; the finished bytes go to a
 * fresh temporary file that is renamed onto the target. Two checksums guard different layers:
 * Adler-32 covers the filtered rows inside the stream, CRC-32 covers each chunk around it. Calls
 * share no state but the counter that makes temporary names differ.
 */
#include "render/png_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "base/write_all.h"

namespace kc {
namespace {

// The CRC remainder of every possible byte, worked out at compile time with the bit-reversed
// polynomial, lowest bit first. For n = 128, seven shifts bring c to 1 and the eighth step yields
// 0xEDB88320.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

// PNG fields and the Adler-32 trailer are big-endian, unlike the lengths inside a stored deflate
// block.
void put_u32_be(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

std::string os_error_text(int error) { return std::system_category().message(error); }

// Writes all of bytes to a new file beside path and renames it over path;
// the error text of the first failing call otherwise.
std::optional<std::string> write_file_replacing(const std::string& path, std::span<const uint8_t> bytes) {
  // The process id keeps processes apart, the atomic counter keeps threads and repeated calls
  // within one process apart.
  static std::atomic<uint64_t> counter{0};
  std::string temp;
  int fd = -1;
  // O_EXCL refuses a name that exists, such as a leftover of an earlier process with the same id,
  // and the next counter value is tried. Any other error ends the search at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return os_error_text(errno);
  }
  if (fd < 0) return os_error_text(EEXIST);

  // The error is passed by value, so errno is read before close and unlink can overwrite it.
  auto fail = [&](int error) -> std::optional<std::string> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_error_text(error);
  };
  if (!write_all(fd, bytes.data(), bytes.size())) return fail(errno);
  int closed = ::close(fd);
  // The descriptor is given up even when close fails. Without the -1, fail would close the number
  // again and might hit a file another thread has just opened.
  fd = -1;
  // close can report a delayed write error, so it is checked before the rename; the old file at
  // path is still untouched then.
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return std::nullopt;
}

}  // namespace

uint32_t png_crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  // Undoes the final inversion of the previous call, so a result passed back in continues the same
  // checksum. Empty input returns crc unchanged.
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (uint8_t b : bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(std::span<const uint8_t> bytes) {
  constexpr uint32_t MOD = 65521;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
  constexpr size_t RUN = 5552;
  // a starts at 1, so empty input gives 1. The single byte 0x61 makes both sums 98, which gives
  // 0x00620062.
  uint32_t a = 1, b = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = std::min(bytes.size(), i + RUN);
    for (; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= MOD;
    b %= MOD;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> zlib_stored_stream(std::span<const uint8_t> data) {
  // Rounds up: 65536 bytes need two blocks, of 65535 and 1. Empty data still gets one block of
  // length 0, because the stream must hold a block marked final.
  size_t blocks = data.empty() ? 1 : (data.size() + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
  std::vector<uint8_t> out;
  out.reserve(2 + blocks * 5 + data.size() + 4);
  out.push_back(0x78);
  out.push_back(0x01);
  size_t offset = 0;
  for (size_t k = 0; k < blocks; ++k) {
    size_t len = std::min(STORED_BLOCK_MAX, data.size() - offset);
    auto len16 = static_cast<uint16_t>(len);
    // The length is followed by its one's complement, both low byte first: a length of 1 is
    // written as 01 00 FE FF.
    auto nlen16 = static_cast<uint16_t>(~len16);
    out.push_back(k + 1 == blocks ? 1 : 0);  // final flag; block type 0 in bits 1..2
    out.push_back(static_cast<uint8_t>(len16));
    out.push_back(static_cast<uint8_t>(len16 >> 8));
    out.push_back(static_cast<uint8_t>(nlen16));
    out.push_back(static_cast<uint8_t>(nlen16 >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
               data.begin() + static_cast<std::ptrdiff_t>(offset + len));
    offset += len;
  }
  put_u32_be(out, adler32(data));
  return out;
}

// The array holds four letters and the terminator, which is not copied. data must not view out,
// since appending may move out's storage.
void write_png_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  put_u32_be(out, static_cast<uint32_t>(data.size()));
  // The CRC starts at the type, so the length before it stays outside the checksum.
  size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, png_crc32(std::span<const uint8_t>(out).subspan(type_at, 4 + data.size())));
}

std::optional<std::vector<uint8_t>> encode_png(const ScreenshotImage& image) {
  const size_t row_bytes = size_t{image.width} * 3;
  // The row iterators below rely on this equality; a shorter buffer would be read past its end.
  if (image.pixels.size() != row_bytes * image.height) return std::nullopt;

  std::vector<uint8_t> filtered;
  filtered.reserve((row_bytes + 1) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    filtered.push_back(0);  // filter type: none
    auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
    filtered.insert(filtered.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
  }
  std::vector<uint8_t> stream = zlib_stored_stream(filtered);
  filtered = {};

  std::vector<uint8_t> header;
  put_u32_be(header, image.width);
  put_u32_be(header, image.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit truecolour, deflate, no filter, no interlace

  std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // Each of the three chunks adds 12 bytes to its data: length, type and CRC, four each.
  png.reserve(png.size() + 3 * 12 + header.size() + stream.size());
  write_png_chunk(png, "IHDR", header);
  write_png_chunk(png, "IDAT", stream);
  write_png_chunk(png, "IEND", {});
  return png;
}

std::optional<std::string> save_screenshot_png(const std::string& folder, const std::string& path,
                                               const ScreenshotImage& image) {
  std::optional<std::string> error;
  std::error_code made;
  // A folder that already exists is no error and leaves made clear.
  std::filesystem::create_directories(folder, made);
  if (made) {
    // The first real error: a write into the missing folder would only say
    // that it does not exist.
    error = fmt::format("could not create the folder {}: {}", folder, made.message());
  } else if (std::optional<std::vector<uint8_t>> png = encode_png(image)) {
    if (std::optional<std::string> failed = write_file_replacing(path, *png)) {
      error = fmt::format("could not write into the folder {}: {}", folder, *failed);
    }
  } else {
    error = fmt::format("{} bytes of pixels for a {} x {} image", image.pixels.size(), image.width, image.height);
  }
  if (error) KC_WARN(target::APP, "screenshot failed: {}", *error);
  return error;
}

}  // namespace kc
