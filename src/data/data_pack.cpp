#include "data/data_pack.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/environment.h"
#include "base/log.h"
#include "base/process.h"
#include "data/json_fields.h"
#include "data/pack_files.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The file's length, or nothing when its metadata cannot be read; symbolic
// links are followed.
std::optional<uint64_t> file_length(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // Only a file counts: a folder of that name holds no map and no listed file.
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

// A JSON integer without sign, fraction or exponent.
std::optional<uint64_t> non_negative_integer(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  return std::nullopt;
}

uint64_t listed_size(const json& element) {
  const json* size = json_member(element, "size");
  return size ? non_negative_integer(*size).value_or(0) : 0;
}

uint64_t total_listed_bytes(const json& files) {
  uint64_t total = 0;
  for (const json& element : files) {
    uint64_t size = listed_size(element);
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
  }
  return total;
}

bool file_list_complete(const fs::path& folder, const json& files) {
  for (const json& element : files) {
    const json* path = json_member(element, "path");
    if (!path || !path->is_string()) return false;
    const std::string& relative = path->get_ref<const std::string&>();
    // A listed file outside the pack is never looked at.
    if (!is_pack_relative_path(relative)) return false;
    std::optional<uint64_t> length = file_length(folder / relative);
    if (!length || *length != listed_size(element)) return false;
  }
  return true;
}

PackTexture read_texture(const fs::path& folder, const std::string& key, const json& entry) {
  PackTexture t;
  t.name = key;
  for (char& c : t.name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!entry.is_object()) return t;
  if (const json* mean = json_member(entry, "mean"); mean && mean->is_array()) {
    for (size_t i = 0; i < 3 && i < mean->size(); ++i) {
      if ((*mean)[i].is_number()) t.mean[i] = (*mean)[i].get<float>();
    }
  }
  if (const json* w = json_member(entry, "w")) {
    if (std::optional<uint64_t> v = non_negative_integer(*w)) t.w = static_cast<uint32_t>(*v);
  }
  if (const json* gain = json_member(entry, "gain"); gain && gain->is_number()) t.gain = gain->get<float>();
  t.color = texture_file_path(folder, entry, "color");
  t.aux = texture_file_path(folder, entry, "aux");
  t.clouds = texture_file_path(folder, entry, "clouds");
  t.ring = texture_file_path(folder, entry, "ring");
  if (const json* credit = json_member(entry, "credit"); credit && credit->is_string()) {
    t.credit = credit->get<std::string>();
  }
  return t;
}


}  // namespace

bool is_pack_relative_path(std::string_view path) {
  // A NUL would end the name early for the system ("stars.bin\0junk" names
  // stars.bin), and no pack file has another control character in its name.
  const bool control = std::any_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  return !control && !path.starts_with('/') && path.find("..") == std::string_view::npos &&
         path.find('\\') == std::string_view::npos;
}

fs::path user_data_root() {
  if (std::optional<fs::path> xdg = xdg_base_folder("XDG_DATA_HOME")) return *xdg / "korvane-cosmos" / "data";
  if (const char* home = std::getenv("HOME")) return fs::path(home) / ".local" / "share" / "korvane-cosmos" / "data";
  return fs::path(".") / "data";
}

std::vector<fs::path> data_pack_candidates() {
  std::vector<fs::path> folders;
  if (std::optional<std::string> env = environment_value("KORVANE_DATA")) folders.emplace_back(*env);
  const fs::path& exe = executable_path();
  if (!exe.empty() && exe.has_parent_path()) {
    fs::path dir = exe.parent_path();
    folders.push_back(dir / "data");
    folders.push_back(dir / ".." / "share" / "korvane-cosmos" / "data");
  }
  folders.push_back(user_data_root() / DATA_VERSION);
  return folders;
}

std::optional<fs::path> texture_file_path(const fs::path& folder, const json& entry, const char* key) {
  const json* files = json_member(entry, "files");
  const json* name = files ? json_member(*files, key) : nullptr;
  if (!name || !name->is_string()) return std::nullopt;
  const std::string& relative = name->get_ref<const std::string&>();
  if (!is_pack_relative_path(relative)) return std::nullopt;
  fs::path path = folder / relative;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return std::nullopt;
  // Named but no file (a FIFO, a device, a folder): the loader would refuse it
  // too; the map is absent, and a word says why.
  if (!fs::is_regular_file(status)) {
    KC_WARN(target::DATA, "data pack: {}: {}", path.string(), NOT_A_REGULAR_FILE);
    return std::nullopt;
  }
  return path;
}

std::optional<DataPackInfo> parse_pack_manifest(const fs::path& folder, std::string_view text) {
  Result<json> parsed = parse_json_text(text);
  if (!parsed) return std::nullopt;
  const json& root = *parsed;

  DataPackInfo info;
  info.folder = folder;
  if (const json* version = json_member(root, "version"); version && version->is_string()) {
    info.version = version->get<std::string>();
  }
  const json* files = json_member(root, "files");
  if (files && files->is_array()) {
    info.total_bytes = total_listed_bytes(*files);
    info.complete = file_list_complete(folder, *files);
  }
  if (const json* textures = json_member(root, "textures"); textures && textures->is_object()) {
    // The reader keeps object members in std::map order, which is byte-wise
    // ascending key order; a repeated key keeps its last value.
    for (const auto& [key, entry] : textures->items()) info.textures.push_back(read_texture(folder, key, entry));
  }
  return info;
}

std::optional<DataPackInfo> read_pack_manifest(const fs::path& folder) {
  const fs::path path = folder / MANIFEST_FILE_NAME;
  Result<std::string> text = read_text_file(path);
  if (!text) {
    // A missing manifest is the usual case for most candidates; one that is
    // there but refused (a FIFO, a device, a huge file) is worth a word.
    if (is_refused_file(text.error())) KC_WARN(target::DATA, "data pack: {}: {}", path.string(), text.message());
    return std::nullopt;
  }
  return parse_pack_manifest(folder, *text);
}

}  // namespace kc
