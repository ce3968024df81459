/*
 * Runs the data download on a detached thread, wiring the program's own release URL, folders and
 * status slot into the job.
 */
#include "base/thread.h"
#include "data/data_download.h"
#include "data/data_download_job.h"
#include "data/data_pack.h"
#include "data/release.h"

namespace kc {

void start_data_download() {
  if (data_status().is<DataStatus::Downloading>()) return;
  // Set before the thread starts, so a call made right after this one already finds Downloading
  // and returns.
  set_data_status(DataStatus{DataStatus::Downloading{"manifest.json", 0, 0}});
  spawn_thread("data-download", [] { data_download_main(); }).detach();
}

void data_download_main() {
  if (RELEASE_URL.empty()) {
    constexpr const char* NO_SERVER = "Data download failed: this build names no release server";
    log_data_download_failure(NO_SERVER);
    set_data_status(DataStatus{DataStatus::Failed{NO_SERVER}});
    return;
  }
  DataDownloadJob job{
      .data_base = release_base_url(RELEASE_URL) + "/data/" + DATA_VERSION + "/",
      .data_root = user_data_root(),
      .data_version = DATA_VERSION,
      .candidates = data_pack_candidates(),
      .publish = set_data_status,
      .reload = load_data_pack,
  };
  // The returned status can be dropped: the job has already published it through set_data_status.
  run_data_download(https_agent(), job);
}

}  // namespace kc
