/*
 * Checks where a screenshot goes, what it is called and what the user is told about it. The
 * fixture points HOME at a temporary folder and builds an App there, so the files land under the
 * test's own Pictures folder. save_screenshot puts up the hopeful toast at once while the writing
 * goes on apart; a failure comes back later, through update_frame. The tests therefore poll, with
 * a bound on the wait, before they judge the outcome.
 */
#include "app/screenshot_save.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/app.h"
#include "app/frame_update.h"
#include "render/png_writer.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

TEST(ScreenshotNames, FolderAndFileName) {
  EXPECT_EQ(screenshot_folder("/home/ann"), fs::path("/home/ann/Pictures/Korvane Cosmos"));
  EXPECT_EQ(screenshot_folder(nullptr), fs::path("screenshots"));
  EXPECT_EQ(screenshot_folder(""), fs::path("screenshots"));
  EXPECT_EQ(screenshot_file_name(1765000000), "korvane-1765000000.png");
  EXPECT_EQ(screenshot_file_name(0), "korvane-0.png");
  // A negative time gives the same name as time 0, so no minus sign gets into the file name.
  EXPECT_EQ(screenshot_file_name(-5), "korvane-0.png");
}

// An App whose HOME is a folder of the test's own.
class ScreenshotSave : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    // The process id keeps test processes that run side by side out of each other's folders.
    home_ = fs::temp_directory_path() / ("kc-shot-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    app_ = build_app(LoadedSettings{}, StarStreamEnds{});
  }
  void TearDown() override {
    if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
    fs::remove_all(home_);
  }

  // Runs frames until the toast starts with prefix (the writer runs apart).
  bool frames_until_toast(const std::string& prefix) {
    // 500 rounds with a sleep of 10 ms each give the writer about five seconds before the test
    // gives up.
    for (int i = 0; i < 500; ++i) {
      update_frame(*app_, {}, 320, 200, 0.01, 1.0f);
      if (app_->ui.toast && app_->ui.toast->text.starts_with(prefix)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::optional<std::string> saved_home_;
  fs::path home_;
  std::unique_ptr<App> app_;
};

TEST_F(ScreenshotSave, WritesThePngIntoPicturesAndSaysSo) {
  const ScreenshotImage image{{10, 20, 30, 40, 50, 60}, 2, 1};
  save_screenshot(*app_, image);
  ASSERT_TRUE(app_->ui.toast);
  const std::string prefix = "Screenshot saved: " + (home_ / "Pictures" / "Korvane Cosmos").string() + "/korvane-";
  EXPECT_TRUE(app_->ui.toast->text.starts_with(prefix)) << app_->ui.toast->text;
  EXPECT_TRUE(app_->ui.toast->text.ends_with(".png"));
  EXPECT_EQ(app_->ui.toast->seconds, 5.0);

  const fs::path path = app_->ui.toast->text.substr(std::string("Screenshot saved: ").size());
  // The toast names the path before the writer is done, so wait for the file to appear.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), *encode_png(image));
  update_frame(*app_, {}, 320, 200, 0.01, 1.0f);
  EXPECT_TRUE(app_->ui.toast->text.starts_with(prefix));  // a write that succeeded reports nothing
}

TEST_F(ScreenshotSave, AFailedWriteReplacesTheToast) {
  // A regular file named Pictures makes it impossible to create the folder below it.
  std::ofstream(home_ / "Pictures") << "not a folder";
  ::testing::internal::CaptureStderr();
  save_screenshot(*app_, {{1, 2, 3}, 1, 1});
  EXPECT_TRUE(app_->ui.toast->text.starts_with("Screenshot saved: "));
  EXPECT_TRUE(frames_until_toast("Screenshot failed: "));
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string error =
      "could not create the folder " + (home_ / "Pictures" / "Korvane Cosmos").string() + ": Not a directory";
  EXPECT_EQ(app_->ui.toast->text, "Screenshot failed: " + error);
  EXPECT_NEAR(app_->ui.toast->seconds, 5.0, 0.02);  // counted down by the frame that took it
  EXPECT_NE(log.find("screenshot failed: " + error), std::string::npos) << log;
}

}  // namespace
}  // namespace kc
