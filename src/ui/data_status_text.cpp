/*
 * Words the data-pack line and decides on the download offer. The text takes the first that
 * applies of a running download, a failure, a missing pack and the installed pack, so a failure
 * message hides the pack's details.
 */
#include "ui/data_status_text.h"

#include <fmt/format.h>

#include "data/download_file.h"
#include "ui/menu_text.h"

namespace kc {

std::string data_status_text(const DataStatus& status, const DataPackInfo* pack, const CatalogueCounts& counts) {
  if (const auto* d = status.get<DataStatus::Downloading>()) {
    // Without a known fraction the text leaves out percentage, size and file name.
    const std::optional<double> fraction = progress_fraction(d->done, d->total);
    if (!fraction) return "Downloading real-universe data...";
    return fmt::format("Downloading real-universe data: {:.0f}% of {:.0f} MB ({})", *fraction * 100,
                       static_cast<double>(d->total) / 1000000, d->file);
  }
  if (const auto* f = status.get<DataStatus::Failed>()) return f->message;
  if (pack == nullptr) return "Real-universe data not installed - running with built-in stars only.";
  return fmt::format(
      "Real-universe data {} ({:.0f} MB): {} stars, {} exoplanet systems, {} deep-sky objects, {} planet maps",
      pack->version, static_cast<double>(pack->total_bytes) / 1000000,
      counts.stars ? group_thousands(*counts.stars) : std::string("loading"), counts.exoplanet_systems,
      counts.deep_sky_objects, pack->textures.size());
}

bool data_download_offered(const DataStatus& status, const DataPackInfo* pack) {
  if (status.is<DataStatus::Downloading>()) return false;
  // The null test must come first. A failed download does not count here: the offer then depends
  // on the pack alone.
  return !(pack != nullptr && pack->complete && pack->version == DATA_VERSION);
}

}  // namespace kc
