#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace kc {
namespace {

// Reads on from the file's position into bytes until the file ends or bytes
// holds `limit` bytes. The buffer is sized from the length at opening and
// grows only with bytes that actually arrive, so a file that grows meanwhile
// is read on up to the limit.
Result<void> read_until(const RegularFile& file, FileBytes& bytes, size_t& capacity, uint64_t limit) {
  while (bytes.size < limit) {
    if (bytes.size == capacity) {
      const uint64_t wanted = std::max<uint64_t>({uint64_t(capacity) * 2, file.length() + 1, 1 << 16});
      const size_t to = static_cast<size_t>(std::min(limit, wanted));
      std::unique_ptr<uint8_t[]> larger(new uint8_t[to]);
      if (bytes.size > 0) std::memcpy(larger.get(), bytes.data.get(), bytes.size);
      bytes.data = std::move(larger);
      capacity = to;
    }
    const ssize_t n = ::read(file.descriptor(), bytes.data.get() + bytes.size, capacity - bytes.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{system_error_text(errno)};
    if (n == 0) break;
    bytes.size += static_cast<size_t>(n);
  }
  return {};
}

Result<FileBytes> read_regular_file(const std::filesystem::path& path, size_t header_bytes, ImpliedLength implied,
                                    uint64_t limit) {
  Result<RegularFile> file = RegularFile::open(path);
  if (!file) return file.error();
  FileBytes bytes;
  size_t capacity = 0;
  if (implied) {
    if (Result<void> r = read_until(*file, bytes, capacity, header_bytes); !r) return r.error();
    limit = std::max<uint64_t>(implied(bytes.span()), bytes.size);
  }
  if (Result<void> r = read_until(*file, bytes, capacity, limit); !r) return r.error();
  if (!bytes.data) bytes.data.reset(new uint8_t[1]);  // an empty file still has a buffer
  return bytes;
}

}  // namespace

Result<RegularFile> RegularFile::open(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return Error{system_error_text(errno)};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{system_error_text(errno)};
  // A device such as /dev/zero never ends, a FIFO may never send anything.
  if (!S_ISREG(st.st_mode)) return Error{std::string(NOT_A_REGULAR_FILE)};
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return Error{system_error_text(errno)};
  return RegularFile(std::move(fd), static_cast<uint64_t>(st.st_size));
}

Result<size_t> RegularFile::read_at(uint64_t offset, std::span<uint8_t> into) const {
  size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = ::pread(fd_.get(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{system_error_text(errno)};
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

Result<FileBytes> read_file_bytes(const std::filesystem::path& path, uint64_t limit) {
  return read_regular_file(path, 0, nullptr, limit);
}

Result<FileBytes> read_file_bytes(const std::filesystem::path& path, size_t header_bytes, ImpliedLength implied) {
  return read_regular_file(path, header_bytes, implied, 0);
}

}  // namespace kc
