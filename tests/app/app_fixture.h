#pragma once
// The App as the program starts, built for a test: the far ends of the two
// star-streaming channels are held by the test instead of a worker, so the
// test reads the requests and sends the batches itself. Plus the temporary
// folders and saved settings the App-level tests look at.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "app/settings.h"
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

// What a settings file holds, read as the program reads it.
inline SettingsData read_settings_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return parse_settings(text.str());
}

}  // namespace kc::test
