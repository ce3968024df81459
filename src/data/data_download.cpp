#include "data/data_download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/log.h"
#include "base/path_error.h"
#include "base/regular_file.h"
#include "data/data_download_job.h"
#include "data/download_file.h"
#include "data/data_pack.h"
#include "data/pack_files.h"

namespace kc {
namespace {

std::mutex g_status_lock;
DataStatus g_status{DataStatus::Idle{}};

// The Updates page shows only the last status; the log keeps each failure.
DataStatus failure(const DataDownloadJob& job, std::string message) {
  log_data_download_failure(message);
  DataStatus status{DataStatus::Failed{std::move(message)}};
  job.publish(status);
  return status;
}

std::optional<uint64_t> listed_size(const nlohmann::json& entry) {
  auto it = entry.find("size");
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  return std::nullopt;  // negative
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Length and digest of a file that may already be the wanted one.
bool file_matches(const std::filesystem::path& path, uint64_t size, const std::string& expected) {
  std::error_code ec;
  uint64_t length = std::filesystem::file_size(path, ec);
  return !ec && length == size && digest_matches(sha256_file(path), expected);
}

// The same for a name in an open folder (a link at the name is followed).
bool file_matches(int folder, const std::string& name, uint64_t size, const std::string& expected) {
  UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size)
    return false;
  return digest_matches(sha256_of_fd(fd.get()), expected);
}

// Opens the folder of a manifest path below the install folder, making the
// missing ones, one component at a time and never through a link: a link
// there would carry the file out of the install folder. A failure names the
// folder below install_path that failed.
std::optional<std::string> open_parent_folder(int install, const std::filesystem::path& install_path,
                                              std::string_view path, UniqueFd& out) {
  UniqueFd current(::fcntl(install, F_DUPFD_CLOEXEC, 0));
  if (!current) return at_path(install_path, system_error_text(errno));
  constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (size_t start = 0, slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1) {
    std::string part(path.substr(start, slash - start));
    int next = ::openat(current.get(), part.c_str(), FLAGS);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        return at_path(install_path / path.substr(0, slash), system_error_text(errno));
      next = ::openat(current.get(), part.c_str(), FLAGS);
    }
    if (next < 0) {
      int error = errno;
      struct stat st {};
      if (::fstatat(current.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return fmt::format("Refusing {}: its folder {} is a symbolic link", path, path.substr(0, slash));
      return at_path(install_path / path.substr(0, slash), system_error_text(error));
    }
    current.reset(next);
  }
  out = std::move(current);
  return std::nullopt;
}

// Every other folder under the data root goes, links as links; all errors are
// ignored. Only under an absolute root: a relative one ("./data" when neither
// XDG_DATA_HOME nor HOME is set) may name a folder the program does not own.
void remove_other_versions(const std::filesystem::path& root, const std::string& keep) {
  if (!root.is_absolute()) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::filesystem::directory_entry& entry = *it;
    if (entry.path().filename().string() == keep) continue;
    std::error_code e2;
    if (!std::filesystem::is_directory(entry.path(), e2)) continue;  // follows a link
    if (std::filesystem::is_symlink(entry.symlink_status(e2)))
      std::filesystem::remove(entry.path(), e2);
    else
      std::filesystem::remove_all(entry.path(), e2);
  }
}

// Copies a file of another pack folder the way a download is written: into a
// staged ".part" file renamed over the target, so a link planted at the target
// is replaced rather than written through. On failure nothing is left behind.
bool copy_into_place(const std::filesystem::path& src, int folder, const std::string& name,
                     const std::string& part_base, std::vector<char>& block) {
  Result<RegularFile> in = RegularFile::open(src);
  if (!in) return false;
  StagedFile file;
  if (StagedFile::create(folder, part_base, 0666, file)) return false;
  for (uint64_t at = 0;;) {
    Result<size_t> n = in->read_at(at, std::span(reinterpret_cast<uint8_t*>(block.data()), block.size()));
    if (!n) return false;
    if (*n == 0) break;
    if (file.write_all(std::span<const char>(block.data(), *n))) return false;
    at += *n;
  }
  return !file.commit(name);
}

}  // namespace

// --- Status slot ---

DataStatus data_status() {
  std::lock_guard guard(g_status_lock);
  return g_status;
}

void set_data_status(DataStatus status) {
  std::lock_guard guard(g_status_lock);
  std::swap(g_status, status);
}

// --- Helpers ---

bool data_pack_needs_download(const DataPackInfo* chosen) {
  if (!chosen || !chosen->complete) return true;
  std::string_view version = chosen->version;
  while (!version.empty() && std::isspace(static_cast<unsigned char>(version.front()))) version.remove_prefix(1);
  while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back()))) version.remove_suffix(1);
  return version != DATA_VERSION;
}

std::string release_base_url(std::string_view url) {
  constexpr std::string_view FEED = "/latest.json";
  while (url.ends_with(FEED)) url.remove_suffix(FEED.size());
  return std::string(url);
}

std::string hex_lower(std::span<const unsigned char> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    text.push_back(DIGITS[b >> 4]);
    text.push_back(DIGITS[b & 15]);
  }
  return text;
}

std::optional<std::string> sha256_file(const std::filesystem::path& path) {
  Result<RegularFile> file = RegularFile::open(path);
  if (!file) return std::nullopt;
  return sha256_of_fd(file->descriptor());
}

void log_data_download_failure(std::string_view message) { KC_WARN(target::DATA, "data download: {}", message); }

bool digest_matches(const std::optional<std::string>& digest, std::string_view expected) {
  return digest && *digest == expected;
}

bool download_path_is_safe(std::string_view path) {
  if (path.empty() || !is_pack_relative_path(path)) return false;
  // An empty or "." component would name a folder rather than a file in it.
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == ".") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::filesystem::path partial_path(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part.replace_extension("part");
  return part;
}

// --- The download ---

DataStatus run_data_download(const HttpsAgent& agent, const DataDownloadJob& job) {
  HttpsReply reply = agent.get(job.data_base + "manifest.json");
  if (!reply) return failure(job, fmt::format("Data download failed: {}", reply.error().message));
  Result<std::string> manifest_text = reply.response().read_text();
  if (!manifest_text) return failure(job, manifest_text.message());
  Result<nlohmann::json> parsed = parse_json_text(*manifest_text);
  if (!parsed) return failure(job, parsed.message());
  const nlohmann::json& manifest = *parsed;
  const nlohmann::json* files = nullptr;
  if (manifest.is_object()) {
    auto it = manifest.find("files");
    if (it != manifest.end() && it->is_array()) files = &*it;
  }
  if (!files) return failure(job, "The data manifest has no file list");

  uint64_t total = 0, done = 0;
  for (const nlohmann::json& entry : *files) {
    const uint64_t size = entry.is_object() ? listed_size(entry).value_or(0) : 0;
    // No pack holds that much: a total that wrapped would show the progress
    // far past its end.
    if (size > UINT64_MAX - total)
      return failure(job, fmt::format("The data manifest is broken: its file sizes add up to more than {} bytes",
                                      UINT64_MAX));
    total += size;
  }

  std::filesystem::path folder = job.data_root / job.data_version;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return failure(job, at_path(folder, ec.message()));
  UniqueFd install;
  if (std::optional<std::string> error = open_folder(folder, install)) return failure(job, at_path(folder, *error));

  std::vector<char> block(HTTPS_READ_BLOCK);
  for (const nlohmann::json& entry : *files) {
    auto path_it = entry.is_object() ? entry.find("path") : entry.end();
    if (!entry.is_object() || path_it == entry.end() || !path_it->is_string())
      return failure(job, "bad manifest entry");
    const std::string path = path_it->get<std::string>();
    if (!download_path_is_safe(path)) return failure(job, "Refusing an unsafe path in the data manifest");
    std::optional<uint64_t> listed = listed_size(entry);
    uint64_t size = listed.value_or(0);
    auto sha_it = entry.find("sha256");
    std::string expected = sha_it != entry.end() && sha_it->is_string() ? lower_ascii(sha_it->get<std::string>()) : "";

    // Everything below works in the target's folder by descriptor.
    UniqueFd parent;
    if (std::optional<std::string> error = open_parent_folder(install.get(), folder, path, parent))
      return failure(job, *error);
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string part_base = partial_path(name).string();
    const std::filesystem::path target = folder / path;
    const std::filesystem::path target_folder = target.parent_path();

    bool finished = file_matches(parent.get(), name, size, expected);
    if (!finished) {
      // What an earlier run left of this file; another download's files stay.
      if (std::optional<std::string> error = remove_name(parent.get(), part_base))
        return failure(job, at_path(target_folder / part_base, *error));
      remove_stale_staged_files(parent.get(), part_base);
    }
    for (size_t c = 0; !finished && c < job.candidates.size(); ++c) {
      std::filesystem::path src = job.candidates[c] / path;
      if (src.lexically_normal() == target.lexically_normal()) continue;
      if (expected.empty() || !file_matches(src, size, expected)) continue;
      finished = copy_into_place(src, parent.get(), name, part_base, block);
    }

    if (!finished) {
      HttpsReply file_reply = agent.get(job.data_base + path);
      if (!file_reply) return failure(job, fmt::format("Downloading {} failed: {}", path, file_reply.error().message));
      HttpsResponse& response = file_reply.response();
      // A name of this download's own, so that what is renamed into place is
      // what was checked here, whatever another download does meanwhile.
      StagedFile file;
      if (std::optional<std::string> error = StagedFile::create(parent.get(), part_base, 0666, file))
        return failure(job, at_path(target_folder, *error));
      Sha256 digest;
      uint64_t received = 0;
      for (;;) {
        Result<size_t> n = response.read(block);
        if (!n) return failure(job, fmt::format("Downloading {} failed: {}", path, n.message()));
        if (*n == 0) break;
        // Stopped as soon as it outgrows its listed size: a compressed answer
        // may decode to far more than the file should hold.
        if (listed && received + *n > *listed)
          return failure(job, fmt::format("Downloading {} failed: {} bytes arrived, the manifest lists {}", path,
                                          received + *n, *listed));
        std::span<const char> piece(block.data(), *n);
        if (std::optional<std::string> error = file.write_all(piece))
          return failure(job, at_path(target_folder / file.name(), *error));
        digest.update(piece);
        received += *n;
        // The total holds the listed sizes alone: a file without one adds nothing to the progress.
        job.publish(DataStatus{DataStatus::Downloading{path, done + (listed ? received : 0), total}});
      }
      // A failure below removes the partial file with it.
      if (!expected.empty() && digest.hex_digest() != expected)
        return failure(job, fmt::format("{} is corrupted (checksum mismatch) - try again later", path));
      // A file of another length than listed would leave the pack incomplete
      // and be fetched again at every start.
      if (listed && received != *listed)
        return failure(job, fmt::format("Downloading {} failed: {} bytes arrived, the manifest lists {}", path,
                                        received, *listed));
      if (std::optional<std::string> error = file.commit(name)) return failure(job, at_path(target, *error));
    }
    done += size;
    job.publish(DataStatus{DataStatus::Downloading{path, done, total}});
  }

  {
    // Staged like the files, so a pack reader never sees half a manifest.
    remove_stale_staged_files(install.get(), "manifest.json");
    StagedFile out;
    if (std::optional<std::string> error = StagedFile::create(install.get(), "manifest.json", 0666, out))
      return failure(job, at_path(folder, *error));
    if (std::optional<std::string> error = out.write_all(*manifest_text))
      return failure(job, at_path(folder / out.name(), *error));
    if (std::optional<std::string> error = out.commit("manifest.json"))
      return failure(job, at_path(folder / "manifest.json", *error));
  }
  remove_other_versions(job.data_root, job.data_version);
  DataStatus status{DataStatus::Done{}};
  job.publish(status);
  if (job.reload) job.reload();
  return status;
}

}  // namespace kc
