// Star-catalogue load time against a plain read of the same bytes: generated
// packs of 250,000 to 5,000,000 stars, one name entry per five stars, in a
// temporary folder, loaded as the data loader loads it (read, parse, publish)
// with all cores. The load should stay within twice the plain read, and its
// cost per star should not grow with the catalogue.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/star_catalogue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

void write_pack(const fs::path& folder, uint32_t stars_count) {
  const uint32_t named_count = stars_count / 5;
  std::string stars = "KCST";
  const uint32_t header[3] = {1, stars_count, 24};
  put(stars, header, sizeof header);
  uint64_t state = 42;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 32);
  };
  for (uint32_t i = 0; i < stars_count; ++i) {
    const float xyz[3] = {float(next() % 20000) - 10000.0f, float(next() % 20000) - 10000.0f,
                          float(next() % 2000) - 1000.0f};
    put(stars, xyz, sizeof xyz);
    const uint16_t temperature = static_cast<uint16_t>(2500 + next() % 30000);
    const int16_t magnitude = static_cast<int16_t>(int(next() % 20000) - 5000);
    put(stars, &temperature, 2);
    put(stars, &magnitude, 2);
    const uint8_t rest[8] = {uint8_t(next() % 4), uint8_t(next() % 16), 1, 2, 3, 4, 5, 0};
    put(stars, rest, sizeof rest);
  }
  std::string names = "KCNM";
  const uint32_t names_header[2] = {1, named_count};
  put(names, names_header, sizeof names_header);
  for (uint32_t e = 0; e < named_count; ++e) {
    const uint32_t star = e * (stars_count / named_count);
    put(names, &star, 4);
    const std::string first = fmt::format("HIP {}", 100000 + e);
    const std::string second = fmt::format("Gaia DR3 {}", 4000000000000000000ull + e);
    const uint8_t count = e % 5 == 0 ? 2 : 1;
    names += static_cast<char>(count);
    names += static_cast<char>(first.size());
    names += first;
    if (count == 2) {
      names += static_cast<char>(second.size());
      names += second;
    }
  }
  std::ofstream(folder / "stars.bin", std::ios::binary).write(stars.data(), std::streamsize(stars.size()));
  std::ofstream(folder / "names.bin", std::ios::binary).write(names.data(), std::streamsize(names.size()));
}

// A plain read of the whole file into fresh memory, as a program reads it the
// first time: the pages come from the system, not from memory freed earlier.
size_t raw_read(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  const size_t size = fs::file_size(path);
  void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  ::munmap(buffer, size);
  return done;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "kc-catalogue-bench-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  for (uint32_t count : {250'000u, 1'000'000u, 2'500'000u, 5'000'000u}) {
    write_pack(folder, count);
    // Best of five of each, so that both read from the page cache.
    double raw_ms = 1e300, load_ms = 1e300;
    size_t stars = 0;
    for (int run = 0; run < 5; ++run) {
      Clock::time_point start = Clock::now();
      size_t bytes = raw_read(folder / "stars.bin") + raw_read(folder / "names.bin");
      raw_ms = std::min(raw_ms, ms_since(start));
      if (bytes == 0) std::abort();

      start = Clock::now();
      if (!kc::load_star_catalogue(folder)) std::abort();
      load_ms = std::min(load_ms, ms_since(start));
      stars = kc::star_catalogue()->star_count();
      kc::star_catalogue_slot().set(nullptr);
    }
    fmt::print("catalogue_load ms={:.1f} stars={} raw_read_ms={:.1f} ratio={:.2f} ns_per_star={:.1f}\n", load_ms,
               stars, raw_ms, load_ms / raw_ms, load_ms * 1e6 / double(stars));
  }
  fs::remove_all(folder);
  return 0;
}
