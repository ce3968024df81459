// Peak memory and bytes read of one planet-map load at each quality's size
// limit: a 64 x 32 RGBA8 map, then a 16384 x 16384 RGBA8 map with its full
// chain (1.43 GB) whose levels above 2048 are holes of a sparse file. Each load
// runs in a child process of its own, so that each peak is its own. At the
// limit 2048 the large map should peak within 300 MB of the small one, and
// the bytes read should be the kept levels' (plus the header and the length
// fields) at every limit.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/texture_file.h"

namespace {

namespace fs = std::filesystem;

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string header(uint32_t width, uint32_t height, uint32_t count) {
  std::string out = "KCTX";
  out.append(4, '\0');
  for (uint32_t v : {kc::TEXTURE_CODE_RGBA8, width, height, count}) put_u32(out, v);
  out.resize(kc::TEXTURE_HEADER_BYTES, '\0');
  return out;
}

// The levels from `first` on are written; those before it are left as holes.
void write_map(const fs::path& path, uint32_t width, uint32_t height, uint32_t first) {
  const uint32_t count = kc::full_mip_chain(width, height);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header(width, height, count);
  uint64_t at = kc::TEXTURE_HEADER_BYTES;
  for (uint32_t i = 0; i < count; ++i) {
    const kc::LevelExtent e = kc::texture_level_extent(width, height, i);
    const uint64_t length = kc::texture_level_bytes(kc::TEXTURE_CODE_RGBA8, e.width, e.height);
    std::string word;
    put_u32(word, static_cast<uint32_t>(length));
    out.seekp(static_cast<std::streamoff>(at));
    out << word;
    at += 4;
    if (i >= first) {
      out.seekp(static_cast<std::streamoff>(at));
      out << std::string(length, static_cast<char>(0x80 + i));
    }
    at += length;
  }
  out.close();
  fs::resize_file(path, at);
}

uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

struct Figures {
  long peak_kb = 0;
  uint64_t bytes_read = 0;
  uint32_t width = 0;
  size_t levels = 0;
};

// One load in a child process: its peak resident size and what it read.
Figures load_in_child(const fs::path& path, uint32_t limit) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const uint64_t before = bytes_read_so_far();
    std::optional<kc::DecodedTexture> t = kc::load_texture_file(path, true, limit);
    Figures f;
    f.bytes_read = bytes_read_so_far() - before;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    f.peak_kb = usage.ru_maxrss;
    if (t) {
      f.width = t->width;
      f.levels = t->levels.size();
    }
    (void)!::write(pipe_fds[1], &f, sizeof f);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Figures f;
  (void)!::read(pipe_fds[0], &f, sizeof f);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return f;
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / fmt::format("kc-bench-maps-{}", ::getpid());
  fs::create_directories(folder);
  write_map(folder / "small.ktx", 64, 32, 0);
  write_map(folder / "large.ktx", 16384, 16384, 3);
  fmt::print("{:>8} {:>14} {:>12} {:>16} {:>8} {:>7}\n", "limit", "map", "peak MB", "bytes read", "width", "levels");
  for (uint32_t limit : {2048u, 4096u, 8192u}) {
    for (const char* name : {"small.ktx", "large.ktx"}) {
      // Above 2048 the large map's kept levels are holes too: they read as
      // zeros, which is all the figures need.
      const Figures f = load_in_child(folder / name, limit);
      fmt::print("{:>8} {:>14} {:>12.1f} {:>16} {:>8} {:>7}\n", limit, name, f.peak_kb / 1024.0, f.bytes_read,
                 f.width, f.levels);
    }
  }
  fs::remove_all(folder);
  return 0;
}
