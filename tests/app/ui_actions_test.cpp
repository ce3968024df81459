/*
 * Feeds single menu actions to a freshly started App and checks the state they leave behind:
 * settings, bookmarks, camera, flags, toast and save timer. The tests tell two kinds of saving
 * apart. A reset, a new seed or a changed setting only arms save_timer, while deleting a bookmark
 * or quitting writes the settings file at once. Each test gets an emptied config folder, so
 * whether the file exists shows whether a save has happened.
 */
#include "app/ui_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app_fixture.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

// An App as the program starts, saving into a folder of its own.
struct ActionFixture : test::AppFixture {
  fs::path root;

  void SetUp() override {
    // The variable must be set before the base set-up runs, so that anything there that looks up
    // the config folder already finds the test's own.
    root = test::empty_test_folder("kc-actions");
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    AppFixture::SetUp();
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path settings_file() const { return root / "korvane-cosmos" / "settings.cfg"; }
  SettingsData saved() const { return test::read_settings_file(settings_file()); }

  Bookmark bookmark(const char* name, double x) const {
    Bookmark b;
    b.name = name;
    b.position.sector[0] = 3;
    b.position.offset[0] = x;
    // Deliberately of length 2: a jump has to normalise it, so the camera ends with {0, 0, 1, 0}.
    b.orientation = {0, 0, 2, 0};
    b.time = 1e8;
    return b;
  }

  // Runs one action through the same entry point as a whole batch, as a span of length one. For
  // the bookmark actions the payload is the index into app->bookmarks.
  void act(UiAction::Tag tag, uint32_t payload = 0) {
    UiAction a{tag, payload};
    handle_ui_actions(*app, std::span(&a, 1));
  }
};

TEST(BookmarkOrientation, NormalisesOrFallsBackToIdentity) {
  struct Case {
    Quat stored, used;
  };
  const double nan = std::nan("");
  // {3, 0, 4, 0} has length 5 and so becomes {0.6, 0, 0.8, 0}. The pair 9e-7 and 2e-6 brackets the
  // length below which a quaternion counts as zero, and one NaN or infinite component is enough to
  // give the identity.
  const Case cases[] = {
      {{0, 0, 0, 2}, {0, 0, 0, 1}},
      {{3, 0, 4, 0}, {0.6, 0, 0.8, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 1}},
      {{0, 0, 9e-7, 0}, {0, 0, 0, 1}},
      {{0, 0, 2e-6, 0}, {0, 0, 1, 0}},
      {{nan, 0, 0, 1}, {0, 0, 0, 1}},
      {{INFINITY, 0, 0, 1}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Quat q = bookmark_orientation(c.stored);
    EXPECT_NEAR(q.x, c.used.x, 1e-12);
    EXPECT_NEAR(q.y, c.used.y, 1e-12);
    EXPECT_NEAR(q.z, c.used.z, 1e-12);
    EXPECT_NEAR(q.w, c.used.w, 1e-12);
  }
}

TEST_F(ActionFixture, ResetKeepsTheSeedAndBookmarksAndSavesLater) {
  app->settings.universe_seed = 42;
  app->settings.fov = 90;
  app->settings.star_count = 200000;
  app->settings.labels = false;
  app->bookmarks.push_back(bookmark("Here", 5));
  act(UiAction::ResetDefaults);
  Settings expected = default_settings();
  expected.universe_seed = 42;
  EXPECT_EQ(app->settings, expected);
  EXPECT_EQ(app->bookmarks.size(), 1u);
  // The save is only scheduled here, which is why no settings file exists yet at the end of the
  // test.
  EXPECT_EQ(app->save_timer, 0.6);
  ASSERT_TRUE(app->ui.toast);
  EXPECT_EQ(app->ui.toast->text, "Settings reset to defaults");
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(ActionFixture, GoToBookmarkJumpsThereAndClosesTheMenu) {
  app->bookmarks = {bookmark("A", 1), bookmark("B", 2)};
  app->flags.menu_open = true;
  app->camera.velocity = {5, 0, 0};
  app->follow.pending_home = true;
  // These must be set beforehand, or finding them cleared after the jump would prove nothing.
  ASSERT_TRUE(app->targets.followed && app->current_system);
  std::optional<SelectionTarget> selected = app->targets.selected;
  act(UiAction::GoToBookmark, 1);
  EXPECT_FALSE(app->flags.menu_open);
  EXPECT_EQ(app->camera.position, app->bookmarks[1].position);
  EXPECT_EQ(app->camera.orientation, (Quat{0, 0, 1, 0}));
  EXPECT_EQ(app->clock.time, 1e8);
  EXPECT_EQ(app->camera.velocity, Vec3{});
  EXPECT_FALSE(app->targets.followed || app->follow.follow_anchor || app->targets.autopilot.target || app->current_system);
  EXPECT_FALSE(app->follow.pending_home);
  EXPECT_EQ(app->targets.selected, selected);
  EXPECT_TRUE(app->flags.sky_refresh_all);
  ASSERT_TRUE(app->ui.toast);
  EXPECT_EQ(app->ui.toast->text, "Jumped to B");
}

TEST_F(ActionFixture, GoToAnUnusableBookmarkOnlyClosesTheMenu) {
  Bookmark lost = bookmark("Lost", 1);
  // One NaN coordinate makes the whole bookmark unusable. Index 0 below tries this one, while 1
  // and 99 lie past the end of the one-element list.
  lost.position.offset[1] = std::nan("");
  app->bookmarks = {lost};
  UniversePos before = app->camera.position;
  for (uint32_t index : {0u, 1u, 99u}) {
    app->flags.menu_open = true;
    act(UiAction::GoToBookmark, index);
    EXPECT_FALSE(app->flags.menu_open);
    EXPECT_EQ(app->camera.position, before);
    EXPECT_TRUE(app->current_system);
  }
}

TEST_F(ActionFixture, DeleteBookmarkMovesTheLaterOnesUpAndSavesAtOnce) {
  app->bookmarks = {bookmark("A", 1), bookmark("B", 2), bookmark("C", 3)};
  // Index 3 is one past the last bookmark: nothing is removed and no save is triggered.
  act(UiAction::DeleteBookmark, 3);
  EXPECT_EQ(app->bookmarks.size(), 3u);
  EXPECT_FALSE(fs::exists(settings_file()));
  act(UiAction::DeleteBookmark, 0);
  ASSERT_EQ(app->bookmarks.size(), 2u);
  EXPECT_EQ(app->bookmarks[0].name, "B");
  EXPECT_EQ(app->bookmarks[1].name, "C");
  EXPECT_EQ(saved().bookmarks, app->bookmarks);
}

TEST_F(ActionFixture, NewSeedNeverGivesTheMilkyWay) {
  // A fixed state makes the 200 draws the same on every run. Seeds must stay within 1 to
  // 999999999.
  app->rng.state = 0;
  for (int i = 0; i < 200; ++i) {
    act(UiAction::NewSeed);
    EXPECT_GT(app->settings.universe_seed, 0u);
    EXPECT_LT(app->settings.universe_seed, 1000000000u);
  }
  EXPECT_EQ(app->save_timer, 0.6);
  // One step of the generator from a known state.
  app->rng.state = 7;
  // A second generator with the same state predicts the draw, which is then reduced modulo
  // 1000000000.
  SplitMix64 expected{7};
  act(UiAction::NewSeed);
  EXPECT_EQ(app->settings.universe_seed, expected.next_u64() % 1000000000);
}

TEST_F(ActionFixture, ScreenshotQuitCloseAndSettingsChanged) {
  app->flags.menu_open = true;
  act(UiAction::Screenshot);
  EXPECT_FALSE(app->flags.menu_open);
  EXPECT_TRUE(app->flags.screenshot_requested);

  app->flags.menu_open = true;
  act(UiAction::CloseMenu);
  EXPECT_FALSE(app->flags.menu_open);

  act(UiAction::SettingsChanged);
  EXPECT_EQ(app->save_timer, 0.6);

  // Nothing earlier in this test saved a fov of 77, so finding it in the file proves that Quit
  // wrote it. Quit also clears the timer that SettingsChanged had set to 0.6.
  app->settings.fov = 77;
  act(UiAction::Quit);
  EXPECT_TRUE(app->flags.quit_requested);
  EXPECT_EQ(app->save_timer, 0);
  EXPECT_EQ(saved().settings.fov, 77);
}

}  // namespace
}  // namespace kc
