#include "app/app_event.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app_fixture.h"

namespace kc {
namespace {

struct LostDisplay : test::AppFixture {
  std::filesystem::path folder;
  std::optional<std::string> saved_xdg;

  void SetUp() override {
    AppFixture::SetUp();
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) saved_xdg = xdg;
    folder = test::empty_test_folder("kc-lost-display");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  void TearDown() override {
    if (saved_xdg) {
      ::setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path settings_file() const { return folder / "korvane-cosmos" / "settings.cfg"; }
};

TEST_F(LostDisplay, SavesAPendingChangeOnly) {
  // Nothing pending: the file is not written.
  end_on_lost_display(*app);
  EXPECT_TRUE(app->display_lost);
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // A change still waiting for its delayed save is written at once.
  fresh_app();
  app->settings.fov = 75;
  app->save_timer = 0.3;
  end_on_lost_display(*app);
  EXPECT_TRUE(app->display_lost);
  EXPECT_EQ(app->save_timer, 0);
  ASSERT_TRUE(std::filesystem::exists(settings_file()));
  EXPECT_EQ(read_settings_file(settings_file()).settings.fov, 75);
}

}  // namespace
}  // namespace kc
