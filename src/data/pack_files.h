#pragma once
// Reading a pack's files: regular files only, each read bounded, as bytes or
// as UTF-8 text, and JSON text whose error names the line and column where
// reading stopped.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/unique_fd.h"

namespace kc {

// The largest JSON file of a pack that is read (the manifest and the
// catalogues): the real ones are a few MiB.
inline constexpr uint64_t PACK_TEXT_LIMIT = uint64_t(64) << 20;

// Objects and arrays nested deeper than this fail to parse: the pack's files
// nest a few levels, and each level of a hostile file costs memory.
inline constexpr size_t JSON_DEPTH_LIMIT = 256;

// A file's bytes. The buffer is not cleared before the read, so each page is
// touched once, by the read itself.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::span<const uint8_t> span() const { return {data.get(), size}; }
};

// The length to read of a binary file, from its first bytes (all of them
// when the file is shorter than its header).
using ImpliedLength = uint64_t (*)(std::span<const uint8_t> header);

// A pack's binary file open for reading at any offset, from several threads
// at once.
class PackFile {
 public:
  // Opens a regular file for reading (symbolic links are followed). Opening
  // never waits (on a FIFO, say); anything but a regular file fails with "not
  // a regular file", other failures with the system's error text.
  static Result<PackFile> open(const std::filesystem::path& path);

  // The file's length when it was opened.
  uint64_t length() const { return length_; }

  // Up to into.size() bytes from offset: fewer only where the file ends.
  // Failures carry the system's error text.
  Result<size_t> read_at(uint64_t offset, std::span<uint8_t> into) const;

  // For reading on from the file's own position.
  int descriptor() const { return fd_.get(); }

 private:
  PackFile(UniqueFd fd, uint64_t length) : fd_(std::move(fd)), length_(length) {}
  UniqueFd fd_;
  uint64_t length_ = 0;
};

// At most `limit` bytes of a regular file: fewer when the file ends first.
// Opening never waits (on a FIFO, say); anything but a regular file (symbolic
// links are followed) fails with "not a regular file", other failures with the
// system's error text.
Result<FileBytes> read_file_bytes(const std::filesystem::path& path, uint64_t limit);

// A binary file up to the length its header implies: the first header_bytes
// bytes are read, then up to implied(those bytes) bytes in all.
Result<FileBytes> read_file_bytes(const std::filesystem::path& path, size_t header_bytes, ImpliedLength implied);

// The whole file as text, as read_file_bytes reads it; a file above
// PACK_TEXT_LIMIT fails with "larger than the 64 MiB limit", one that is not
// valid UTF-8 with "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path);

// Whether a read failed because the file was refused (not a regular file, or
// above its limit) rather than missing or unreadable.
bool is_refused_file(const Error& error);

// Parses JSON; fails with "{reason} at line {} column {}", the line and column
// (both from 1, the column in bytes) of the character where the reader
// stopped. Nesting deeper than JSON_DEPTH_LIMIT fails with "nesting deeper
// than 256 levels".
Result<nlohmann::json> parse_json_text(std::string_view text);

}  // namespace kc
