#pragma once
// Small data packs written into temporary folders, and the byte layouts of the
// catalogue files, for the data tests.

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kc::test {

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kc-data-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Names in a pack that are not regular files: a FIFO nobody writes to (opening
// it to read would wait for ever), a link to the endless /dev/zero, a folder.
enum class NotAFile { Fifo, DevZero, Folder };
inline constexpr NotAFile NOT_FILES[] = {NotAFile::Fifo, NotAFile::DevZero, NotAFile::Folder};

inline const char* not_a_file_name(NotAFile kind) {
  return kind == NotAFile::Fifo ? "a FIFO" : kind == NotAFile::DevZero ? "/dev/zero" : "a folder";
}

inline void make_not_a_file(const std::filesystem::path& path, NotAFile kind) {
  std::filesystem::create_directories(path.parent_path());
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  switch (kind) {
    case NotAFile::Fifo: mkfifo(path.c_str(), 0600); break;
    case NotAFile::DevZero: std::filesystem::create_symlink("/dev/zero", path); break;
    case NotAFile::Folder: std::filesystem::create_directory(path); break;
  }
}

// A file of `size` bytes that takes no room (its bytes read as zeros).
inline void make_sparse_file(const std::filesystem::path& path, uint64_t size) {
  write_file(path, std::string_view());
  std::filesystem::resize_file(path, size);
}

// Sets or clears an environment variable for the life of the guard.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_f32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put_u32(out, bits);
}

// One "stars.bin" record.
struct StarFileRecord {
  std::array<float, 3> equatorial{};  // light-years from the Sun
  uint16_t temperature = 5772;
  int16_t abs_magnitude = 4830;       // thousandths
  uint8_t star_class = 0;
  uint8_t flags = 0;
  std::array<uint16_t, 2> tycho{};
  uint8_t tycho_third = 0;
};

inline std::vector<uint8_t> stars_file_header(uint32_t count, uint32_t record_size = 24) {
  std::vector<uint8_t> out = {'K', 'C', 'S', 'T'};
  put_u32(out, 1);
  put_u32(out, count);
  put_u32(out, record_size);
  return out;
}

inline std::vector<uint8_t> stars_file(const std::vector<StarFileRecord>& records) {
  std::vector<uint8_t> out = stars_file_header(static_cast<uint32_t>(records.size()));
  for (const StarFileRecord& r : records) {
    for (float f : r.equatorial) put_f32(out, f);
    put_u16(out, r.temperature);
    put_u16(out, static_cast<uint16_t>(r.abs_magnitude));
    out.push_back(r.star_class);
    out.push_back(r.flags);
    put_u16(out, r.tycho[0]);
    put_u16(out, r.tycho[1]);
    out.push_back(r.tycho_third);
    out.push_back(0);
  }
  return out;
}

struct NameFileEntry {
  uint32_t star = 0;
  std::vector<std::string> names;
};

// A "names.bin" announcing count entries (the real number by default).
inline std::vector<uint8_t> names_file(const std::vector<NameFileEntry>& entries,
                                       std::optional<uint32_t> count = std::nullopt) {
  std::vector<uint8_t> out = {'K', 'C', 'N', 'M'};
  put_u32(out, 1);
  put_u32(out, count.value_or(static_cast<uint32_t>(entries.size())));
  for (const NameFileEntry& e : entries) {
    put_u32(out, e.star);
    out.push_back(static_cast<uint8_t>(e.names.size()));
    for (const std::string& n : e.names) {
      out.push_back(static_cast<uint8_t>(n.size()));
      out.insert(out.end(), n.begin(), n.end());
    }
  }
  return out;
}

}  // namespace kc::test
