#include "data/data_download.h"

#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "data/data_download_job.h"
#include "data/download_file.h"
#include "data/data_pack.h"
#include "data/pack_files.h"

namespace kc {
namespace {

std::mutex g_status_lock;
DataStatus g_status{DataStatus::Idle{}};

constexpr size_t HASH_BLOCK = 65536;

DataStatus failure(const DataDownloadJob& job, std::string message) {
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
// fresh ".part" file renamed over the target, so a link planted at the target
// is replaced rather than written through. On failure nothing is left behind.
bool copy_into_place(const std::filesystem::path& src, const std::filesystem::path& target, std::vector<char>& block) {
  std::ifstream in(src, std::ios::binary);
  if (!in) return false;
  std::filesystem::path part = partial_path(target);
  DownloadFile file;
  bool ok = !DownloadFile::create(part, 0666, file);
  while (ok && in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::streamsize n = in.gcount();
    if (n > 0) ok = !file.write_all(std::span<const char>(block.data(), static_cast<size_t>(n)));
  }
  ok = ok && !in.bad() && !file.close();
  std::error_code ec;
  if (ok) std::filesystem::rename(part, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Sha256 digest;
  std::vector<char> block(HASH_BLOCK);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::streamsize n = in.gcount();
    if (n > 0) digest.update(std::span<const char>(block.data(), static_cast<size_t>(n)));
  }
  if (in.bad()) return std::nullopt;
  return digest.hex_digest();
}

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
  for (const nlohmann::json& entry : *files)
    if (entry.is_object()) total += listed_size(entry).value_or(0);

  std::filesystem::path folder = job.data_root / job.data_version;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return failure(job, ec.message());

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

    std::filesystem::path target = folder / path;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return failure(job, ec.message());

    bool finished = file_matches(target, size, expected);
    for (size_t c = 0; !finished && c < job.candidates.size(); ++c) {
      std::filesystem::path src = job.candidates[c] / path;
      if (src.lexically_normal() == target.lexically_normal()) continue;
      if (expected.empty() || !file_matches(src, size, expected)) continue;
      finished = copy_into_place(src, target, block);
    }

    if (!finished) {
      HttpsReply file_reply = agent.get(job.data_base + path);
      if (!file_reply) return failure(job, fmt::format("Downloading {} failed: {}", path, file_reply.error().message));
      HttpsResponse& response = file_reply.response();
      std::filesystem::path part = partial_path(target);
      DownloadFile file;
      if (std::optional<std::string> error = DownloadFile::create(part, 0666, file)) return failure(job, *error);
      Sha256 digest;
      uint64_t received = 0;
      for (;;) {
        Result<size_t> n = response.read(block);
        if (!n) return failure(job, fmt::format("Downloading {} failed: {}", path, n.message()));
        if (*n == 0) break;
        std::span<const char> piece(block.data(), *n);
        if (std::optional<std::string> error = file.write_all(piece)) return failure(job, *error);
        digest.update(piece);
        received += *n;
        job.publish(DataStatus{DataStatus::Downloading{path, done + received, total}});
      }
      if (std::optional<std::string> error = file.close()) return failure(job, *error);
      if (!expected.empty() && digest.hex_digest() != expected) {
        std::filesystem::remove(part, ec);
        return failure(job, fmt::format("{} is corrupted (checksum mismatch) - try again later", path));
      }
      // A file of another length than listed would leave the pack incomplete
      // and be fetched again at every start.
      if (listed && received != *listed) {
        std::filesystem::remove(part, ec);
        return failure(job, fmt::format("Downloading {} failed: {} bytes arrived, the manifest lists {}", path,
                                        received, *listed));
      }
      std::filesystem::rename(part, target, ec);
      if (ec) return failure(job, ec.message());
    }
    done += size;
    job.publish(DataStatus{DataStatus::Downloading{path, done, total}});
  }

  {
    DownloadFile out;
    std::optional<std::string> error = DownloadFile::create(folder / "manifest.json", 0666, out);
    if (!error) error = out.write_all(*manifest_text);
    if (!error) error = out.close();
    if (error) return failure(job, *error);
  }
  remove_other_versions(job.data_root, job.data_version);
  DataStatus status{DataStatus::Done{}};
  job.publish(status);
  if (job.reload) job.reload();
  return status;
}

}  // namespace kc
