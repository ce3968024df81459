#pragma once
// The data download as a function of its inputs, so it can run against any
// server and any folders; data_download_main fills them with the program's
// own (the release server, the per-user data root, the pack candidates).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_download.h"
#include "data/https_agent.h"

namespace kc {

struct DataDownloadJob {
  std::string data_base;                      // ends in "/"; manifest and file paths are appended
  std::filesystem::path data_root;            // the per-user data root
  std::string data_version;                   // the install folder's name under data_root
  std::vector<std::filesystem::path> candidates;  // pack folders that may already hold a file
  std::function<void(DataStatus)> publish;    // every status change
  std::function<void()> reload;               // after success
};

// Runs the whole download; publishes the progress and the final Done or
// Failed, calls reload after Done, and returns the final status.
DataStatus run_data_download(const HttpsAgent& agent, const DataDownloadJob& job);

// Whether a manifest path may be joined to the install folder: relative, no
// "..", no "\", and neither empty nor holding an empty or "." component.
bool download_path_is_safe(std::string_view path);

// The partial file beside target: its extension replaced by "part".
std::filesystem::path partial_path(const std::filesystem::path& target);

}  // namespace kc
