#pragma once
// Data packs: the folders that may hold one, their "manifest.json", the choice
// of the pack the program uses, and the process-wide slot of its description.
// The chosen pack's catalogues load on the "data-loader" thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/shared_slot.h"

namespace kc {

// The pack version this build expects; it names the per-user install folder
// and wins the pack choice. A pack of another version is still used when it is
// the best one found.
inline constexpr const char* DATA_VERSION = "2026.10.1";

inline constexpr const char* MANIFEST_FILE_NAME = "manifest.json";

// One planet-map entry of the pack manifest.
struct PackTexture {
  std::string name;     // the body name, ASCII lower-cased
  std::string credit;
  std::optional<std::filesystem::path> color;   // each present only when the file exists
  std::optional<std::filesystem::path> aux;
  std::optional<std::filesystem::path> clouds;
  std::optional<std::filesystem::path> ring;
  uint32_t w = 0;       // width in pixels
  float gain = 1.0f;    // brightness factor
  std::array<float, 3> mean{0.3f, 0.3f, 0.3f};  // mean colour
};

struct DataPackInfo {
  std::filesystem::path folder;  // as the candidate list gave it
  std::string version;           // empty when the manifest names none
  std::vector<PackTexture> textures;  // byte-wise key order; a body's map slot is its entry's position
  uint64_t total_bytes = 0;      // sum of the listed file sizes
  bool complete = false;         // every listed file exists with its listed size
};

// The slot of the chosen pack; empty until a pack is published.
inline SharedSlot<DataPackInfo>& data_pack_slot() {
  static SharedSlot<DataPackInfo> slot;
  return slot;
}

// The chosen pack, or null when none is published.
inline std::shared_ptr<const DataPackInfo> data_pack_info() { return data_pack_slot().get(); }

// A path taken from a manifest stays inside the pack only when it does not
// begin with "/" and holds neither "..", "\", a NUL nor any other control
// character. The download refuses the others; the pack reader treats them as
// missing files.
bool is_pack_relative_path(std::string_view path);

// The per-user data root: $XDG_DATA_HOME/korvane-cosmos/data, else
// $HOME/.local/share/korvane-cosmos/data, else ./data. An empty or relative
// XDG_DATA_HOME counts as unset (the XDG Base Directory rules).
std::filesystem::path user_data_root();

// The folders that may hold a pack, best first: $KORVANE_DATA, <exe folder>/data,
// <exe folder>/../share/korvane-cosmos/data, then the per-user install folder.
// An empty KORVANE_DATA counts as unset. Nothing is tested for existence.
std::vector<std::filesystem::path> data_pack_candidates();

// One folder's manifest; nothing when "manifest.json" cannot be read as UTF-8
// text or is not valid JSON. A manifest that is not a regular file or is
// larger than PACK_TEXT_LIMIT is not read, with a warning that names it.
// Reads only the metadata of the listed files, never their contents.
std::optional<DataPackInfo> read_pack_manifest(const std::filesystem::path& folder);

// The same, from manifest text already read.
std::optional<DataPackInfo> parse_pack_manifest(const std::filesystem::path& folder, std::string_view text);

// The file of map key ("color", "aux", "clouds" or "ring") of one texture
// entry: present only when the name stays inside the pack and the file exists.
std::optional<std::filesystem::path> texture_file_path(const std::filesystem::path& folder,
                                                       const nlohmann::json& entry, const char* key);

// The pack chosen from these manifests: a matching version scores 2, a complete
// file list 1; the highest score wins and equal scores keep candidate order.
// Null when there are none.
const DataPackInfo* choose_data_pack(const std::vector<DataPackInfo>& packs);

// Reads every candidate's manifest, publishes the best pack and starts the
// detached "data-loader" thread on its folder. Logs which pack it chose, or
// that none was found.
void load_data_pack();

// The body of the "data-loader" thread.
void data_loader_main(std::filesystem::path folder);

}  // namespace kc
