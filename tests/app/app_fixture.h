#pragma once
// The App as the program starts, built for a test: the far ends of the two
// star-streaming channels are held by the test instead of a worker, so the
// test reads the requests and sends the batches itself. Plus the temporary
// folders and saved settings the App-level tests look at.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "app/settings.h"
#include "data/catalogues.h"
#include "sim/universe_pos.h"

namespace kc::test {

struct AppFixture : ::testing::Test {
  Receiver<StarRequest> requests;
  Sender<StreamedStars> batches;
  std::unique_ptr<App> app;

  void SetUp() override { fresh_app(); }

  // A new App as the program starts, on new channels; the old ones go.
  void fresh_app() {
    auto [req_tx, req_rx] = make_channel<StarRequest>();
    auto [batch_tx, batch_rx] = make_channel<StreamedStars>();
    requests = std::move(req_rx);
    batches = std::move(batch_tx);
    app = build_app(LoadedSettings{}, StarStreamEnds{std::move(req_tx), std::move(batch_rx)});
    // Catalogue loads counted by earlier tests of this process are not this
    // App's: without this its first frame would start a new generation of
    // star lists and drop the batches a test answers its first request with.
    app->frame.catalogue_generation = CATALOGUE_GENERATION.load();
  }

  // Deep space between the stars, far from any system, nothing selected or
  // followed.
  void into_deep_space() {
    app->current_system.reset();
    app->targets.selected.reset();
    app->targets.followed.reset();
    app->camera.position = universe_pos_from_ly({0, 65, 25000});
  }
};

// A folder named after the running test under the temporary directory, empty
// on return; the test removes it when it ends.
inline std::filesystem::path empty_test_folder(std::string_view prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               fmt::format("{}-{}-{}", prefix, ::getpid(), info->name());
  std::filesystem::remove_all(root);
  return root;
}

// XDG_CONFIG_HOME pointed at an empty folder of the running test for the
// object's life, so that saved settings land there; the variable is restored
// and the folder removed afterwards.
class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(std::string_view prefix) : folder_(empty_test_folder(prefix)) {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) saved_ = xdg;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(folder_);
  }
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

  std::filesystem::path settings_file() const { return folder_ / "korvane-cosmos" / "settings.cfg"; }

 private:
  std::filesystem::path folder_;
  std::optional<std::string> saved_;
};

// What a settings file holds, read as the program reads it.
inline SettingsData read_settings_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return parse_settings(text.str());
}

}  // namespace kc::test
