/*
 * Checks the one-line data status and the rule for offering the download, each with a table of
 * cases. Both functions take the download state and a pointer to the installed pack, where null
 * means no pack; the text also takes the catalogue counts. A running download or a failure decides
 * the text before the pack is looked at.
 */
#include "ui/data_status_text.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

DataPackInfo pack(const char* version, bool complete) {
  DataPackInfo p;
  p.version = version;
  p.complete = complete;
  // Shown as 1234 MB, so a megabyte is a million bytes here. The three textures below become the
  // "3 planet maps" of the text.
  p.total_bytes = 1234000000;
  p.textures.resize(3);
  return p;
}

TEST(DataStatusText, EachStateHasItsText) {
  const DataPackInfo installed = pack("2026.10.1", true);
  const CatalogueCounts loaded{1234567, 12, 34};
  struct Case {
    DataStatus status;
    const DataPackInfo* pack;
    CatalogueCounts counts;
    const char* text;
  };
  // With a total of 0 there is no percentage to work out, so the text leaves out both share and
  // size. Otherwise 150000000 of 300000000 gives 50%. A star count of nullopt reads as "loading
  // stars", which keeps it apart from a real count of 0.
  const Case cases[] = {
      {{DataStatus::Downloading{"manifest.json", 0, 0}}, nullptr, {}, "Downloading real-universe data..."},
      {{DataStatus::Downloading{"textures/earth.png", 150000000, 300000000}}, &installed, loaded,
       "Downloading real-universe data: 50% of 300 MB (textures/earth.png)"},
      // More done than the total (as a server may send) shows as all of it.
      {{DataStatus::Downloading{"stars.bin", 310000000, 300000000}}, &installed, loaded,
       "Downloading real-universe data: 100% of 300 MB (stars.bin)"},
      {{DataStatus::Failed{"Manifest download failed: timeout"}}, &installed, loaded,
       "Manifest download failed: timeout"},
      {{DataStatus::Idle{}}, nullptr, loaded, "Real-universe data not installed - running with built-in stars only."},
      {{DataStatus::Done{}}, &installed, loaded,
       "Real-universe data 2026.10.1 (1234 MB): 1,234,567 stars, 12 exoplanet systems, 34 deep-sky objects, 3 planet "
       "maps"},
      {{DataStatus::Idle{}}, &installed, {std::nullopt, 0, 0},
       "Real-universe data 2026.10.1 (1234 MB): loading stars, 0 exoplanet systems, 0 deep-sky objects, 3 planet maps"},
      {{DataStatus::Idle{}}, &installed, {999, 0, 0},
       "Real-universe data 2026.10.1 (1234 MB): 999 stars, 0 exoplanet systems, 0 deep-sky objects, 3 planet maps"},
  };
  for (const Case& c : cases) EXPECT_EQ(data_status_text(c.status, c.pack, c.counts), c.text);
}

TEST(DataStatusText, TheDownloadIsOfferedUnlessRunningOrInstalled) {
  const DataPackInfo current = pack("2026.10.1", true);
  const DataPackInfo partial = pack("2026.10.1", false);
  // Complete but of another version, so it still gets the offer: being complete is not enough to
  // end it.
  const DataPackInfo older = pack("2025.1.0", true);
  const DataStatus idle{DataStatus::Idle{}}, done{DataStatus::Done{}}, failed{DataStatus::Failed{"x"}};
  const DataStatus running{DataStatus::Downloading{"manifest.json", 0, 0}};
  struct Case {
    const DataStatus* status;
    const DataPackInfo* pack;
    bool offered;
  };
  const Case cases[] = {
      {&idle, nullptr, true},    {&idle, &partial, true},  {&idle, &older, true},  {&idle, &current, false},
      {&failed, &partial, true}, {&done, &partial, true},  {&done, &current, false}, {&running, nullptr, false},
      {&running, &older, false},
  };
  for (const Case& c : cases) {
    // On failure the output names the pack version and the index of the active state, since the
    // table rows have no names of their own.
    EXPECT_EQ(data_download_offered(*c.status, c.pack), c.offered)
        << (c.pack ? c.pack->version : "no pack") << " " << c.status->value.index();
  }
}

}  // namespace
}  // namespace kc
