#include "app/app_event.h"

#include <filesystem>

#include "app_fixture.h"

namespace kc {
namespace {

struct LostDisplay : test::AppFixture {
  test::ScopedConfigHome config{"kc-lost-display"};
  std::filesystem::path settings_file() const { return config.settings_file(); }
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
