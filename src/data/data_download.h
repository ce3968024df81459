#pragma once
// Fetching and installing the data pack of this program's data version from
// the release server, on the "data-download" thread; its only report is the
// process-wide download status.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kc {

struct DataPackInfo;

// The state of the data download.
struct DataStatus {
  struct Idle {};  // no download since start
  struct Downloading {
    std::string file;    // manifest path being worked on; "manifest.json" before it arrives
    uint64_t done = 0;   // bytes finished
    uint64_t total = 0;  // sum of the manifest's sizes; 0 before it arrives
  };
  struct Done {};  // finished and the pack reloaded
  struct Failed {
    std::string message;
  };
  std::variant<Idle, Downloading, Done, Failed> value;

  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
};

// A copy of the current status (the slot starts as Idle).
DataStatus data_status();
void set_data_status(DataStatus status);

// Starts the detached "data-download" thread unless a download runs.
void start_data_download();

// The download itself; ends with Done (then reloads the pack) or Failed.
void data_download_main();

// Whether the pack of this build's data version should be fetched: none was
// chosen, or the chosen one is of another version (trimmed) or incomplete.
bool data_pack_needs_download(const DataPackInfo* chosen);

// The URL without its trailing "/latest.json" (every repetition of it).
std::string release_base_url(std::string_view url);

// The file's SHA-256 as lower-case hex; nothing when it cannot be read or is
// not a regular file (opened without waiting, as every outside file is).
std::optional<std::string> sha256_file(const std::filesystem::path& path);

// The one warning of a failed download, "data download: {message}".
void log_data_download_failure(std::string_view message);

std::string hex_lower(std::span<const unsigned char> bytes);

// False when the digest is absent, else whether the texts are equal.
bool digest_matches(const std::optional<std::string>& digest, std::string_view expected);

}  // namespace kc
