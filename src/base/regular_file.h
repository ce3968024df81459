#pragma once
// Reading files that come from outside the program (a data pack's files, say):
// regular files only, opened without waiting, each read bounded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"

namespace kc {

// The error text of a path that is not a regular file.
inline constexpr std::string_view NOT_A_REGULAR_FILE = "not a regular file";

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

// A regular file open for reading at any offset, from several threads at once.
class RegularFile {
 public:
  // Opens a regular file for reading (symbolic links are followed). Opening
  // never waits (on a FIFO, say); anything but a regular file fails with "not
  // a regular file", other failures with the system's error text.
  static Result<RegularFile> open(const std::filesystem::path& path);

  // The file's length when it was opened.
  uint64_t length() const { return length_; }

  // Up to into.size() bytes from offset: fewer only where the file ends.
  // Failures carry the system's error text.
  Result<size_t> read_at(uint64_t offset, std::span<uint8_t> into) const;

  // For reading on from the file's own position.
  int descriptor() const { return fd_.get(); }

 private:
  RegularFile(UniqueFd fd, uint64_t length) : fd_(std::move(fd)), length_(length) {}
  UniqueFd fd_;
  uint64_t length_ = 0;
};

// At most `limit` bytes of a regular file: fewer when the file ends first.
// Opened as RegularFile::open opens it, with its failures.
Result<FileBytes> read_file_bytes(const std::filesystem::path& path, uint64_t limit);

// A binary file up to the length its header implies: the first header_bytes
// bytes are read, then up to implied(those bytes) bytes in all.
Result<FileBytes> read_file_bytes(const std::filesystem::path& path, size_t header_bytes, ImpliedLength implied);

}  // namespace kc
