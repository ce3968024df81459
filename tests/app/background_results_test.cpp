/*
 * Checks how the App acts on what its background work reports, and when it starts that work. The
 * tests put messages into the App's own update channel, call the function that takes them by hand,
 * and read the status line, toast and flags it leaves. The timed starts are tested by passing in a
 * time or setting the frame counter, so no test waits for the clock. Settings and data go to a
 * temporary folder of the running test.
 */
#include "app/background_results.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../ui/glyph_text.h"
#include "app/app.h"
#include "app/build_ui.h"
#include "app_fixture.h"
#include "data/data_download.h"
#include "data/data_pack.h"
#include "data/release.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

// An App whose configuration and data folders lie under root, with short readers for what the
// tests check.
struct ResultsFixture : test::AppFixture {
  fs::path root;

  void SetUp() override {
    root = test::empty_test_folder("kc-results");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // The App is built in here, so both variables have to be set before this call.
    AppFixture::SetUp();
  }
  void TearDown() override {
    // The pack slot does not belong to the App, so a pack set by one test would still be there for
    // the next.
    data_pack_slot().set(nullptr);
    fs::remove_all(root);
  }

  // Uses the same channel on which a started install reports, so take_update_messages treats both
  // alike.
  void send(UpdateMessage m) { app->update.sender.send(std::move(m)); }
  // Gives an empty text when there is no toast; tests that need its absence look at ui.toast
  // itself.
  std::string toast() const { return app->ui.toast ? app->ui.toast->text : ""; }
  double toast_seconds() const { return app->ui.toast ? app->ui.toast->seconds : 0; }
  bool saved() const { return fs::exists(root / "config" / "korvane-cosmos" / "settings.cfg"); }
};

ReleaseInfo release(const char* version) {
  ReleaseInfo r;
  r.version = version;
  r.url = "https://127.0.0.1:9/korvane-cosmos";
  return r;  // no digest: an install fails before it downloads anything
}

TEST_F(ResultsFixture, AnInstallReportedLastSavesAndAsksForTheRestart) {
  // Set by hand, as if an install were already under way.
  app->update.busy = true;
  send({UpdateMessage::Progress{0.46f}});
  take_update_messages(*app);
  EXPECT_EQ(app->update.status, "Downloading... 46%");
  EXPECT_FALSE(app->flags.restart_requested);

  send({UpdateMessage::Progress{0.9f}});
  // Both messages wait in the channel when the next call takes them, and the later one decides the
  // status and the restart.
  send({UpdateMessage::Installed{}});
  take_update_messages(*app);
  EXPECT_EQ(app->update.status, "Update installed - restarting...");
  EXPECT_TRUE(app->flags.restart_requested);
  EXPECT_TRUE(saved());
}

// With automatic installs off the release is only announced and the App stays idle; with them on
// the same kind of message starts the install at once, under a shorter toast.
TEST_F(ResultsFixture, ANewerReleaseIsAnnouncedOrInstalled) {
  app->settings.auto_install_updates = false;
  send({UpdateMessage::Available{release("0.5.0")}});
  take_update_messages(*app);
  EXPECT_EQ(app->update.status, "Version 0.5.0 is available.");
  EXPECT_FALSE(app->update.busy);
  EXPECT_EQ(toast(), "Update 0.5.0 available - press Esc > Updates to install");
  EXPECT_EQ(toast_seconds(), 8);

  app->settings.auto_install_updates = true;
  send({UpdateMessage::Available{release("0.5.1")}});
  take_update_messages(*app);
  EXPECT_TRUE(app->update.busy);
  EXPECT_EQ(app->update.status, "Downloading v0.5.1...");
  EXPECT_EQ(toast(), "Installing update 0.5.1...");
  EXPECT_EQ(toast_seconds(), 3);
}

TEST_F(ResultsFixture, AReleaseIsInstalledAutomaticallyOnceARun) {
  app->settings.auto_install_updates = true;
  // Waits for the install that was started to report (it fails without a download).
  auto finish_install = [&] {
    // Blocks until the install thread reports. The message is then sent again, because
    // take_update_messages reads the channel itself and would otherwise find it empty.
    std::optional<UpdateMessage> m = app->update.receiver.recv();
    ASSERT_TRUE(m);
    send(std::move(*m));
    take_update_messages(*app);
    EXPECT_FALSE(app->update.busy);
  };
  ReleaseInfo first = release("0.5.0");
  // The two releases share a version and differ only in digest, so the test shows that the version
  // alone does not decide whether a release was already tried.
  first.sha256 = std::string(64, 'a');
  ReleaseInfo second = release("0.5.0");
  second.sha256 = std::string(64, 'b');

  send({UpdateMessage::Available{first}});
  take_update_messages(*app);
  EXPECT_TRUE(app->update.busy);
  EXPECT_EQ(toast(), "Installing update 0.5.0...");
  finish_install();

  // The next check offers the same release: announced, not installed again.
  send({UpdateMessage::Available{first}});
  take_update_messages(*app);
  // The setting is still on, so only the memory of the first attempt keeps this one from starting.
  EXPECT_FALSE(app->update.busy);
  EXPECT_EQ(toast(), "Update 0.5.0 available - press Esc > Updates to install");

  // Another build of it is installed.
  send({UpdateMessage::Available{second}});
  take_update_messages(*app);
  EXPECT_TRUE(app->update.busy);
  EXPECT_EQ(toast(), "Installing update 0.5.0...");
  finish_install();
}

TEST_F(ResultsFixture, OnlyTheLastMessageOfAFrameActs) {
  app->settings.auto_install_updates = true;
  // Clears any toast the new App shows, so that the check below sees only one raised by these
  // messages.
  app->ui.toast.reset();
  send({UpdateMessage::Available{release("0.5.0")}});
  send({UpdateMessage::UpToDate{}});
  take_update_messages(*app);
  // Taken alone, the first message would have set busy and raised a toast; the later one in the
  // same call prevents both, while the release it carried is still stored.
  EXPECT_EQ(app->update.status, "You have the latest version (0.4.2).");
  EXPECT_FALSE(app->update.busy);
  EXPECT_FALSE(app->ui.toast);
  ASSERT_TRUE(app->update.release);  // still known for the Updates page
}

TEST_F(ResultsFixture, AFailedCheckShowsItsTextOnTheUpdatesPage) {
  send({UpdateMessage::Failed{"Update check failed: could not resolve host"}});
  take_update_messages(*app);
  app->flags.menu_open = true;
  app->ui.menu_tab = static_cast<uint32_t>(MenuTab::Updates);
  // No frame has run, so the window size and text scale that a frame would supply are filled in
  // before the build.
  app->frame.window_size[0] = 1600;
  app->frame.window_size[1] = 900;
  app->lists.glyphs.scale = 1;
  build_ui(*app);
  std::vector<testing::TextLine> lines = testing::read_glyph_text(app->lists.glyphs.instances);
  // The text is looked up among the drawn glyphs. Its expected top is 222 + 9 - 1 = 230: 14 high,
  // centred in a row of 32 and raised by one.
  std::optional<testing::TextLine> status = testing::find_line(lines, "Update check failed: could not resolve host");
  ASSERT_TRUE(status);
  // In row 1 of the page, at size 14.
  EXPECT_FLOAT_EQ(status->y, 130 + 58 + 34 + (32 - 14) / 2 - 1);
  EXPECT_FLOAT_EQ(status->height, 14);
}

TEST_F(ResultsFixture, TheReleaseCheckRepeatsEveryFourHours) {
  const auto start = app->update.last_check;
  // One second short of four hours (14400 s), so nothing is due yet.
  run_release_check_timer(*app, start + std::chrono::seconds(14399));
  EXPECT_FALSE(app->update.busy);
  app->settings.check_updates = false;
  run_release_check_timer(*app, start + std::chrono::seconds(14400));
  EXPECT_FALSE(app->update.busy);
  app->settings.check_updates = true;
  // The same moment as the call before, now with checks on. It starts only because the call with
  // checks off did not count as a check.
  run_release_check_timer(*app, start + std::chrono::seconds(14400));
  EXPECT_TRUE(app->update.busy);
  EXPECT_EQ(app->update.status, "Checking for updates...");
}

// A build that names a release server.
constexpr std::string_view SERVER = "https://127.0.0.1:9/latest.json";

TEST_F(ResultsFixture, TheDataDownloadStartsOnceAfterFrameThirty) {
  app->ui.toast.reset();
  app->frame.frame_counter = 30;
  start_data_download_when_due(*app, SERVER);
  // A call that comes too early must leave the flag clear, or the download would never start.
  EXPECT_FALSE(app->flags.data_check_done);

  app->frame.frame_counter = 31;
  start_data_download_when_due(*app, SERVER);
  EXPECT_TRUE(app->flags.data_check_done);
  EXPECT_EQ(toast(), "Downloading the real-universe data (stars, exoplanets, galaxies, planet maps) in the background...");
  EXPECT_EQ(toast_seconds(), 8);
  // The download runs in the background and may already have failed by now, so the test asks only
  // that the status has left Idle.
  EXPECT_FALSE(data_status().is<DataStatus::Idle>());

  app->ui.toast.reset();
  app->frame.frame_counter = 32;
  start_data_download_when_due(*app, SERVER);
  // The flag set at frame 31 blocks a second start; a missing toast is the sign of it.
  EXPECT_FALSE(app->ui.toast);
}

TEST_F(ResultsFixture, NoAutomaticDownloadWithChecksOffTheRightPackOrNoServer) {
  struct Case {
    bool check_updates;
    std::optional<DataPackInfo> pack;
    // Defaults to a server, so that the first two cases are stopped by the setting and by the pack
    // alone.
    std::string_view release_url = SERVER;
  };
  DataPackInfo current;
  // The pack has both the wanted version and the complete mark, so there is nothing left to fetch.
  current.version = DATA_VERSION;
  current.complete = true;
  // A build without a release server announces nothing and starts nothing.
  for (const Case& c : {Case{false, std::nullopt}, Case{true, current}, Case{true, std::nullopt, ""}}) {
    // The status is shared by the whole process and may still hold what an earlier test's download
    // left.
    set_data_status(DataStatus{});
    app->ui.toast.reset();
    // One App serves all the cases, and the flag left by the case before would stop this one
    // before it reached its own reason.
    app->flags.data_check_done = false;
    app->settings.check_updates = c.check_updates;
    data_pack_slot().set(c.pack ? std::make_shared<const DataPackInfo>(*c.pack) : nullptr);
    app->frame.frame_counter = 31;
    start_data_download_when_due(*app, c.release_url);
    // The flag is set even when nothing starts: the decision is made once, not again on each later
    // frame.
    EXPECT_TRUE(app->flags.data_check_done);
    EXPECT_FALSE(app->ui.toast);
    EXPECT_FALSE(data_status().is<DataStatus::Downloading>());
  }
}

}  // namespace
}  // namespace kc
