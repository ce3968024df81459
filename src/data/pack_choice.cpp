// Choosing the pack among the candidates' manifests, publishing it and
// starting its loader.

#include <system_error>
#include <thread>

#include "base/log.h"
#include "base/thread.h"
#include "data/catalogues.h"
#include "data/data_pack.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

// A matching version outweighs completeness: an incomplete pack of the right version scores 2, a
// complete one of another version 1, and both together 3.
int pack_score(const DataPackInfo& pack) { return (pack.version == DATA_VERSION ? 2 : 0) + (pack.complete ? 1 : 0); }

// The loader thread; when it cannot be started nothing further happens.
void start_data_loader(const fs::path& folder) {
  // The thread is detached and captures its own copy of folder, since the caller's may be gone
  // before it runs.
  try {
    std::thread([folder] {
      detail::run_thread_body("data-loader", std::source_location::current(), [&folder] { data_loader_main(folder); });
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

// The result points into packs, so it holds only while that vector is unchanged; null when packs
// is empty.
const DataPackInfo* choose_data_pack(const std::vector<DataPackInfo>& packs) {
  const DataPackInfo* best = nullptr;
  for (const DataPackInfo& pack : packs) {
    // Strictly greater, so the earlier candidate wins a tie.
    if (!best || pack_score(pack) > pack_score(*best)) best = &pack;
  }
  return best;
}

void load_data_pack() {
  std::vector<DataPackInfo> packs;
  for (const fs::path& folder : data_pack_candidates()) {
    if (std::optional<DataPackInfo> info = read_pack_manifest(folder)) packs.push_back(std::move(*info));
  }
  const DataPackInfo* chosen = choose_data_pack(packs);
  if (!chosen) {
    KC_INFO(target::DATA, "No real-universe data pack found - running with built-in stars only");
    return;
  }
  KC_INFO(target::DATA, "Data pack {} at {}", chosen->version, chosen->folder.string());
  // A copy, because chosen points into the local vector. It is published before the loader starts.
  auto published = std::make_shared<const DataPackInfo>(*chosen);
  data_pack_slot().set(published);
  start_data_loader(published->folder);
}

void data_loader_main(fs::path folder) { load_catalogues(folder); }

}  // namespace kc
