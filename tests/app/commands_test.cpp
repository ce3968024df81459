/*
 * Drives the App through run_command and the functions behind it, and checks the state and the
 * toast that result. The fixtures build on each other: CommandFixture starts beside Earth,
 * PickFixture swaps in a small hand-made system under a fixed view, and BookmarkFixture adds a
 * settings directory of its own. Most tests set a few fields, run a command and compare; flights
 * and the pending Home also need update_camera or update_frame to advance them. Tests that go
 * through several cases often call fresh_app between them, because commands leave state such as
 * toasts and autopilot targets behind.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/bookmarks.h"
#include "app/camera_control.h"
#include "app/frame_update.h"
#include "app/key_bindings.h"
#include "app/location_text.h"
#include "app/target_position.h"
#include "app_fixture.h"
#include "data/deep_sky_catalogue.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/star_streamer.h"
#include "sim/units.h"
#include "ui/format.h"

namespace kc {
namespace {

constexpr ObjectId SUN = ObjectId::named(0);
// Indices into the Solar System's body list, where body 0 is the Sun. The body stepping test
// asserts that the list has 29 entries and that number 10 is the Moon, so a change to the list
// shows up there.
constexpr size_t EARTH = 3, SATURN = 6, MOON = 10, LAST_BODY = 28;

// The App as the program starts (in the Solar System beside Earth, Earth
// selected and followed), without the welcome toast.
struct CommandFixture : test::AppFixture {
  void SetUp() override { fresh_app(); }

  // Tests also call this midway to drop all state of the previous case. Any reference into the old
  // App is invalid afterwards.
  void fresh_app() {
    AppFixture::fresh_app();
    app->ui.toast.reset();
  }

  void run(Command::Code code) { run_command(*app, Command{code}); }
  // No toast and an empty toast both read as an empty string, so comparing with "" checks that a
  // command stayed silent.
  std::string toast() const { return app->ui.toast ? app->ui.toast->text : std::string(); }

  // Far from any system, nothing selected or followed, no follow anchor left.
  void into_deep_space() {
    AppFixture::into_deep_space();
    app->follow.follow_anchor.reset();
  }

  // Replaces the streamed stars together with their index. The index is built before the list is
  // moved into the App, since the local pointer is empty after the move, and both must describe
  // the same records.
  void set_local_stars(std::vector<StarRecord> records) {
    auto stars = std::make_shared<const StarList>(std::move(records));
    app->stream.star_index = build_star_index(*stars);
    app->stream.local_stars = std::move(stars);
  }
};

SelectionTarget body(size_t index) { return SelectionTarget::body_target(SUN, index); }

// --- The command table --------------------------------------------------------------

TEST_F(CommandFixture, ToastOfEachCommandRow) {
  struct Row {
    const char* what;
    std::function<void(App&)> before;
    Command::Code code;
    std::string toast;
  };
  // The rate moves by factors of ten between -1e6 and 1e7. Below zero, slower means a larger
  // negative number: -100 becomes -1000. At either end the rate stays put, but the toast still
  // reports it.
  const Row rows[] = {
      {"go to without selection", [](App& a) { a.targets.selected.reset(); }, Command::GoTo,
       "Nothing selected - click an object first"},
      {"go to", [](App&) {}, Command::GoTo, "Autopilot: flying to Earth"},
      {"follow off", [](App&) {}, Command::ToggleFollow, "Follow: off"},
      {"follow", [](App& a) { a.targets.followed.reset(); }, Command::ToggleFollow, "Following Earth"},
      {"pause", [](App&) {}, Command::TogglePause, "Time paused"},
      {"resume", [](App& a) { a.clock.paused = true; }, Command::TogglePause, "Time running"},
      {"faster", [](App& a) { a.clock.rate = 1000; }, Command::FasterTime, "Time rate x10000"},
      {"faster at the top", [](App& a) { a.clock.rate = 1e7; }, Command::FasterTime, "Time rate x10000000"},
      {"slower into the negative", [](App& a) { a.clock.rate = -100; }, Command::SlowerTime, "Time rate x-1000"},
      {"slower at the bottom", [](App& a) { a.clock.rate = -1e6; }, Command::SlowerTime, "Time rate x-1000000"},
      {"real time", [](App& a) { a.clock.rate = 1e5; }, Command::RealTime, "Real-time rate"},
      {"now", [](App&) {}, Command::TimeNow, "Time set to now"},
      {"home", [](App&) {}, Command::Home, "Autopilot: flying to Earth"},
  };
  for (const Row& row : rows) {
    // A new App for each row, so that neither the toast nor the changes of the row before can make
    // this one pass.
    fresh_app();
    row.before(*app);
    run(row.code);
    EXPECT_EQ(toast(), row.toast) << row.what;
  }
}

TEST_F(CommandFixture, TimeCommandsClearThePause) {
  for (Command::Code code : {Command::FasterTime, Command::SlowerTime, Command::RealTime, Command::TimeNow}) {
    app->clock.paused = true;
    app->clock.rate = 1e7;
    app->clock.time = 0;
    run(code);
    EXPECT_FALSE(app->clock.paused) << int(code);
  }
  // Every pass of the loop puts the rate back to 1e7, so the 1 found here was set by TimeNow, the
  // last command in the list: it resets the rate as well as the time.
  EXPECT_EQ(app->clock.rate, 1);
  // The tolerance covers the time that passes between the command reading the clock and this line
  // reading it.
  EXPECT_NEAR(app->clock.time, sim_now(), 5);
  app->clock.rate = 1e7;
  run(Command::FasterTime);
  EXPECT_EQ(app->clock.rate, 1e7);
}

// A changed setting is not written at once: the command sets save_timer to SETTINGS_SAVE_DELAY.
// The second loop goes through the remaining commands and checks that they leave the timer at 0.
TEST_F(CommandFixture, SettingRowsArmTheSaveTimerAndNothingElseDoes) {
  struct Row {
    Command::Code code;
    std::function<void(Settings&)> before;
    std::function<bool(const Settings&)> after;
  };
  // The exposure stops at -8 and 8 and the star brightness at 0.02 and 20; rows that start just
  // inside an end check that the step lands exactly on it.
  const Row rows[] = {
      {Command::ExposureUp, [](Settings& s) { s.exposure_bias = 7.8; }, [](const Settings& s) { return s.exposure_bias == 8; }},
      {Command::ExposureUp, [](Settings& s) { s.exposure_bias = 1; }, [](const Settings& s) { return s.exposure_bias == 1.5; }},
      {Command::ExposureDown, [](Settings& s) { s.exposure_bias = -7.9; }, [](const Settings& s) { return s.exposure_bias == -8; }},
      {Command::BrighterStars, [](Settings& s) { s.star_brightness = 1; }, [](const Settings& s) { return s.star_brightness == 1.4; }},
      {Command::BrighterStars, [](Settings& s) { s.star_brightness = 19; }, [](const Settings& s) { return s.star_brightness == 20; }},
      {Command::DimmerStars, [](Settings& s) { s.star_brightness = 0.025; }, [](const Settings& s) { return s.star_brightness == 0.02; }},
      {Command::ToggleOrbits, [](Settings& s) { s.orbits = true; }, [](const Settings& s) { return !s.orbits; }},
      {Command::ToggleLabels, [](Settings& s) { s.labels = false; }, [](const Settings& s) { return s.labels; }},
      {Command::ToggleFullscreen, [](Settings& s) { s.fullscreen = false; }, [](const Settings& s) { return s.fullscreen; }},
  };
  for (const Row& row : rows) {
    // The row before left the timer armed, so it is cleared to show that this command arms it
    // again.
    app->save_timer = 0;
    row.before(app->settings);
    run(row.code);
    EXPECT_TRUE(row.after(app->settings)) << int(row.code);
    EXPECT_EQ(app->save_timer, SETTINGS_SAVE_DELAY) << int(row.code);
    EXPECT_EQ(toast(), "") << int(row.code);
  }
  for (uint8_t code = 0; code < COMMAND_COUNT; ++code) {
    // This relies on the order of the enum: the setting commands from ExposureUp to ToggleLabels
    // are contiguous, with ToggleFullscreen apart from them. A new setting command placed outside
    // that range has to be excluded here too.
    if ((code >= Command::ExposureUp && code <= Command::ToggleLabels) || code == Command::ToggleFullscreen) continue;
    if (code == Command::AddBookmark) continue;  // saves at once instead
    fresh_app();
    run(static_cast<Command::Code>(code));
    EXPECT_EQ(app->save_timer, 0) << int(code);
  }
}

// Exposure rungs are multiples of 0.5 and brightness rungs are powers of 1.4, with the ends of the
// range as last stops. A value between rungs is first taken to the nearest one and then moved:
// brightness 3 is nearest to 1.4^3 = 2.744, so up gives 1.4^4 = 3.8416 and down gives 1.4^2 =
// 1.96. From 20 the nearest rung is 1.4^9, about 20.66, so down gives 1.4^8.
TEST(SettingSteps, EachStepGoesToTheNextRungOfItsLadder) {
  const struct {
    // A function pointer, so that one table covers both ladders; the failure message compares it
    // to tell which ladder a row belongs to.
    double (*step)(double, int);
    double from;
    int direction;
    double to;
  } cases[] = {
      {exposure_step, 0, +1, 0.5},
      {exposure_step, 1, +1, 1.5},
      {exposure_step, 1, -1, 0.5},
      {exposure_step, 7.8, +1, 8},
      {exposure_step, 8, +1, 8},
      {exposure_step, -7.9, -1, -8},
      {exposure_step, -8, -1, -8},
      {exposure_step, 0.3, +1, 1},  // a slider's value joins the ladder at the nearest rung
      {exposure_step, 0.3, -1, 0},
      {exposure_step, 0.5 + 1e-12, -1, 0},
      {star_brightness_step, 1, +1, 1.4},
      {star_brightness_step, 1.4, -1, 1},
      {star_brightness_step, 1.4, +1, 1.96},
      {star_brightness_step, 0.9999999999999997, +1, 1.4},  // as older versions stored it
      {star_brightness_step, 0.9999999999999997, -1, 10.0 / 14},
      {star_brightness_step, 14.75789056, +1, 20},
      {star_brightness_step, 19, +1, 20},
      {star_brightness_step, 20, +1, 20},
      {star_brightness_step, 20, -1, 14.75789056},  // 1.4^8
      {star_brightness_step, 0.025, -1, 0.02},
      {star_brightness_step, 0.02, -1, 0.02},
      {star_brightness_step, 0.02, +1, 1e11 / 4049565169664.0},  // 1.4^-11
      {star_brightness_step, 3, +1, 3.8416},
      {star_brightness_step, 3, -1, 1.96},
  };
  for (const auto& c : cases) {
    // Compared exactly, not within a tolerance: a rung must be the same double whichever side it
    // is reached from, or repeated steps would drift.
    EXPECT_EQ(c.step(c.from, c.direction), c.to)
        << (c.step == exposure_step ? "exposure " : "star brightness ") << c.from << " by " << c.direction;
  }
}

// The rows run one after another on the same settings, so their order matters. Brightness goes
// from 1 up to 1.4^4 = 3.8416, down eight steps to 1.4^-4 = 10000/38416 and back to 1; exposure
// goes from 0 to 1.5, to -2 and back to 0.
TEST_F(CommandFixture, KeyStepsThereAndBackStoreTheValueTheyStartedFrom) {
  // = x4, - x8, = x4; then ] x3, [ x7, ] x4.
  const struct {
    Command::Code code;
    int times;
    // A pointer to member, so that the same loop can read either setting.
    double Settings::*setting;
    double after;
  } presses[] = {
      {Command::BrighterStars, 4, &Settings::star_brightness, 3.8416},
      {Command::DimmerStars, 8, &Settings::star_brightness, 10000 / 38416.0},
      {Command::BrighterStars, 4, &Settings::star_brightness, 1},
      {Command::ExposureUp, 3, &Settings::exposure_bias, 1.5},
      {Command::ExposureDown, 7, &Settings::exposure_bias, -2},
      {Command::ExposureUp, 4, &Settings::exposure_bias, 0},
  };
  for (const auto& p : presses) {
    for (int i = 0; i < p.times; ++i) run(p.code);
    EXPECT_EQ(app->settings.*p.setting, p.after) << int(p.code) << " x" << p.times;
  }
  // The saved text shows rounding that a looser comparison would hide: a brightness one bit below
  // 1 would not be written as a plain 1.
  const std::string text = settings_file_text(app->settings, {});
  EXPECT_NE(text.find("\nstar_brightness = 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nexposure_bias = 0\n"), std::string::npos) << text;
}

TEST_F(CommandFixture, FlagRows) {
  run(Command::ToggleHelp);
  EXPECT_TRUE(app->flags.help_visible);
  run(Command::ToggleHud);
  EXPECT_FALSE(app->flags.hud_visible);
  run(Command::ToggleMenu);
  EXPECT_TRUE(app->flags.menu_open);
  run(Command::Screenshot);
  EXPECT_TRUE(app->flags.screenshot_requested);

  // Leftovers of an earlier search, with the second entry marked, so that the checks below can see
  // OpenSearch clear them.
  app->ui.search_results.push_back({"old", body(1)});
  app->ui.search_selected = 1;
  run(Command::OpenSearch);
  // The query is an optional. Holding an empty string means the search is open with nothing typed;
  // Back closes it by resetting the optional.
  EXPECT_EQ(app->ui.search_query, std::string());
  EXPECT_TRUE(app->ui.search_results.empty());
  EXPECT_EQ(app->ui.search_selected, 0u);

  // An anchor is set by hand so that its removal can be observed along with the selection and the
  // followed target.
  app->follow.follow_anchor = UniversePos{};
  run(Command::ClearSelection);
  EXPECT_FALSE(app->targets.selected);
  EXPECT_FALSE(app->targets.followed);
  EXPECT_FALSE(app->follow.follow_anchor);
  EXPECT_EQ(toast(), "");
}

// Each Back undoes the first thing that is active, in the order search, help, flight. With nothing
// left to undo it opens the menu, and one more Back closes it.
TEST_F(CommandFixture, BackUndoesOneThingAtATime) {
  app->ui.search_query = "ma";
  app->flags.help_visible = true;
  run(Command::GoTo);
  // Set after GoTo, because starting a flight clears a pending Home. The third Back then has to
  // drop both the flight and this flag.
  app->follow.pending_home = true;

  run(Command::Back);
  EXPECT_FALSE(app->ui.search_query);
  EXPECT_TRUE(app->flags.help_visible);
  run(Command::Back);
  EXPECT_FALSE(app->flags.help_visible);
  EXPECT_TRUE(app->targets.autopilot.target);
  run(Command::Back);
  EXPECT_FALSE(app->targets.autopilot.target);
  EXPECT_FALSE(app->follow.pending_home);
  EXPECT_FALSE(app->flags.menu_open);
  run(Command::Back);
  EXPECT_TRUE(app->flags.menu_open);
  run(Command::Back);
  EXPECT_FALSE(app->flags.menu_open);
}

// The menu is the exception to that order: while it is open, Back closes it and leaves the help
// and the flight alone.
TEST_F(CommandFixture, BackClosesAnOpenMenuBeforeAnythingBehindIt) {
  app->flags.help_visible = true;
  run(Command::GoTo);
  app->flags.menu_open = true;
  run(Command::Back);
  EXPECT_FALSE(app->flags.menu_open);
  EXPECT_TRUE(app->targets.autopilot.target);
  EXPECT_TRUE(app->flags.help_visible);
  // The same through the key, as the menu's "Resume (Esc)" promises.
  app->flags.menu_open = true;
  run_key_binding(*app, KeyCode::Escape);
  EXPECT_FALSE(app->flags.menu_open);
  EXPECT_TRUE(app->targets.autopilot.target);
}

TEST_F(CommandFixture, CenterViewTurnsTowardTheSelection) {
  run(Command::CenterView);
  TargetPlace earth = *target_position(*app, body(EARTH));
  Vec3 toward = normalize_or_zero(universe_pos_delta(earth.position, app->camera.position));
  // For two unit vectors a dot product of 1 means the same direction, so the camera looks straight
  // at Earth.
  EXPECT_NEAR(dot(quat_forward(app->camera.orientation), toward), 1.0, 1e-9);
  Quat before = app->camera.orientation;
  // This is a body of another star's system while the Solar System is current, so it has no
  // position and the view must stay exactly as it was.
  app->targets.selected = SelectionTarget::body_target(ObjectId::named(7), 1);  // resolves nowhere
  run(Command::CenterView);
  EXPECT_EQ(app->camera.orientation, before);
}

TEST_F(CommandFixture, FollowAnchorsAtTheSelection) {
  // The App starts out following Earth. Without this reset the toggle would switch following off
  // instead of starting to follow the Moon.
  app->targets.followed.reset();
  app->targets.selected = body(MOON);
  run(Command::ToggleFollow);
  EXPECT_EQ(app->targets.followed, body(MOON));
  ASSERT_TRUE(app->follow.follow_anchor);
  // The anchor is the followed body's own position at the time of the command, not the camera's.
  EXPECT_EQ(*app->follow.follow_anchor, target_position(*app, body(MOON))->position);
  EXPECT_EQ(toast(), "Following Moon");
}

// --- Body stepping ------------------------------------------------------------------

TEST_F(CommandFixture, BodySteppingThroughTheSolarSystem) {
  ASSERT_EQ(app->current_system->bodies.size(), 29u);
  ASSERT_EQ(app->current_system->bodies[MOON].name, "Moon");
  struct Row {
    std::optional<SelectionTarget> selected;
    Command::Code code;
    SelectionTarget expected;
  };
  // The steps form a ring of the star and bodies 1 to 28. Body 0 is the star, so the ring holds a
  // star target in its place: next from 28 gives the star, and next from the star gives 1. With
  // nothing selected, or a star of another system, next starts at 1; previous with nothing
  // selected starts at 28.
  const Row rows[] = {
      {body(MOON), Command::NextBody, body(11)},
      {body(MOON), Command::PreviousBody, body(9)},
      {body(LAST_BODY), Command::NextBody, SelectionTarget::star_target(SUN)},
      {std::nullopt, Command::PreviousBody, body(LAST_BODY)},
      {std::nullopt, Command::NextBody, body(1)},
      {SelectionTarget::star_target(SUN), Command::NextBody, body(1)},
      {body(1), Command::PreviousBody, SelectionTarget::star_target(SUN)},
      {SelectionTarget::star_target(ObjectId::named(7)), Command::NextBody, body(1)},
  };
  Vec3 camera = universe_pos_to_ly(app->camera.position);
  for (const Row& row : rows) {
    app->targets.selected = row.selected;
    run(row.code);
    EXPECT_EQ(app->targets.selected, row.expected);
  }
  // Stepping changes the selection and nothing else: the camera stays and no flight starts.
  EXPECT_EQ(universe_pos_to_ly(app->camera.position), camera);
  EXPECT_FALSE(app->targets.autopilot.target);

  // Without a current system there is no ring to step through, so the selection stays empty.
  into_deep_space();
  run(Command::NextBody);
  EXPECT_FALSE(app->targets.selected);
}

// --- Home and the random star -------------------------------------------------------

TEST_F(CommandFixture, HomeInsideTheSolarSystemFliesToEarth) {
  // Another body is selected so that the flight to Earth cannot come from the selection.
  app->targets.selected = body(SATURN);
  run(Command::Home);
  EXPECT_EQ(app->targets.autopilot.target, body(EARTH));
  EXPECT_FALSE(app->follow.pending_home);
  EXPECT_EQ(find_earth_index(app->current_system->bodies), EARTH);
  // An empty body list gives no index, so callers have to check the result before using it.
  EXPECT_EQ(find_earth_index({}), std::nullopt);
}

// From outside, Home takes two flights. The first goes to the Sun and sets pending_home; once the
// camera is in the Solar System with no flight running, update_frame clears the flag and runs Home
// again, which now finds Earth.
TEST_F(CommandFixture, HomeFromOutsideFliesToTheSunThenToEarth) {
  into_deep_space();
  run(Command::Home);
  EXPECT_EQ(app->targets.autopilot.target, SelectionTarget::star_target(SUN));
  EXPECT_TRUE(app->follow.pending_home);
  EXPECT_EQ(toast(), "Autopilot: flying to Sun");

  // The flight has ended inside the Solar System: the next update runs Home again.
  app->targets.autopilot.target.reset();
  fresh_app();  // back beside Earth, in the Solar System
  app->targets.selected.reset();
  app->targets.followed.reset();
  // fresh_app has made a new App, so the flag the first flight had set is put back by hand to
  // stand for the arrival.
  app->follow.pending_home = true;
  update_frame(*app, InputSnapshot{}, 1600, 900, 1.0 / 60, 1.0f);
  EXPECT_FALSE(app->follow.pending_home);
  EXPECT_EQ(app->targets.autopilot.target, body(EARTH));
}

TEST_F(CommandFixture, ManualControlOrAnotherFlightDropsThePendingHome) {
  into_deep_space();
  run(Command::Home);
  ASSERT_TRUE(app->follow.pending_home);
  // A flight to any other target replaces the plan to go home, so the flag must go as well.
  // Otherwise the camera would set off for Earth after arriving somewhere else.
  start_autopilot(*app, SelectionTarget::star_target(ObjectId::named(7)));
  EXPECT_FALSE(app->follow.pending_home);

  run(Command::Home);
  ASSERT_TRUE(app->follow.pending_home);
  InputSnapshot forward;
  forward.forward = 1;
  // One frame with the forward control held is enough to end the flight, and the pending Home ends
  // with it.
  update_frame(*app, forward, 1600, 900, 1.0 / 60, 1.0f);
  EXPECT_FALSE(app->targets.autopilot.target);
  EXPECT_FALSE(app->follow.pending_home);
  // With nothing pending, the idle autopilot stays idle.
  update_frame(*app, InputSnapshot{}, 1600, 900, 1.0 / 60, 1.0f);
  EXPECT_FALSE(app->targets.autopilot.target);
}

// The number goes into the id, which lets a test tell by the target which star was chosen. The
// brightness sets both luminosity fields, so a star is equally strong whichever of them is read.
StarRecord star_at(const Vec3& ly, uint16_t number, double brightness = 1) {
  StarRecord s;
  s.id = ObjectId::procedural(number, {1, 2, 3});
  s.position = ly;
  s.radius = 1;
  s.luminosity = brightness;
  s.brightness_luminosity = brightness;
  s.temperature = 5800;
  return s;
}

TEST_F(CommandFixture, RandomStarOnlyBetweenThreeAndEightyLightYears) {
  into_deep_space();
  Vec3 c = universe_pos_to_ly(app->camera.position);
  // Stars at 1, 100 and 20 ly: only the third lies between 3 and 80 ly, so the random choice has
  // one possible result.
  set_local_stars({star_at(c + Vec3{1, 0, 0}, 1), star_at(c + Vec3{0, 100, 0}, 2), star_at(c + Vec3{0, 0, 20}, 3)});
  run(Command::RandomStar);
  EXPECT_EQ(app->targets.autopilot.target, SelectionTarget::star_target(ObjectId::procedural(3, {1, 2, 3})));

  app->targets.autopilot.target.reset();
  // With no star in range, and below with no stars at all, the command must start no flight.
  set_local_stars({star_at(c + Vec3{1, 0, 0}, 1), star_at(c + Vec3{0, 100, 0}, 2)});
  run(Command::RandomStar);
  EXPECT_FALSE(app->targets.autopilot.target);
  set_local_stars({});
  run(Command::RandomStar);
  EXPECT_FALSE(app->targets.autopilot.target);
}

// --- The pick -----------------------------------------------------------------------

// The camera looks along -z at the centre of a 1000 x 1000 window with a 60
// degree view; a small moon lies 5 px right of the centre and a bright star
// 2 px left of it.
struct PickFixture : CommandFixture {
  // The angle of one pixel at the centre of the view, in radians: 2 * tan(30 degrees) / 1000,
  // about 0.00115. The tests place things at multiples of it to put them a given number of pixels
  // from the centre.
  double pix = 0;
  static constexpr double MOON_DISTANCE = 1e8;  // metres

  void SetUp() override {
    CommandFixture::SetUp();
    into_deep_space();
    app->camera.orientation = Quat{};
    app->camera.fov_y = PI / 3;
    app->frame.window_size[0] = app->frame.window_size[1] = 1000;
    pix = 2 * std::tan(app->camera.fov_y / 2) / 1000;

    StarSystem system;
    system.name = "Test";
    system.star = ObjectId::named(7);
    // The star far behind the camera.
    system.origin = universe_pos_add(app->camera.position, {0, 0, 1e13});
    // Body positions are relative to the system's origin, so the camera is expressed that way too
    // before the moon is placed in front of it.
    Vec3 camera = universe_pos_delta(app->camera.position, system.origin);
    SystemBody star;
    star.name = "Test";
    star.radius = 7e8;
    SystemBody moon;
    moon.name = "Pebble";
    moon.radius = 1e5;  // smaller than a pixel at this distance
    moon.kind = BodyKind::Barren;
    system.bodies = {star, moon};
    // The unit vector (sin a, 0, -cos a) points a radians to the right of the view direction -z;
    // with a = 5 * pix the moon appears 5 px right of the centre.
    system.positions = {Vec3{}, camera + Vec3{std::sin(5 * pix), 0, -std::cos(5 * pix)} * MOON_DISTANCE};
    app->current_system = system;

    Vec3 c = universe_pos_to_ly(app->camera.position);
    // The star uses the same construction with the sign of x turned, 2 px to the left and 10 ly
    // away. Its brightness of 1e4 makes it bright enough to be picked.
    set_local_stars({star_at(c + Vec3{-std::sin(2 * pix), 0, -std::cos(2 * pix)} * 10, 9, 1e4)});
  }

  // Positions are in window pixels, and the default of 500, 500 is the centre of the 1000 x 1000
  // window.
  void click(bool double_click, double x = 500, double y = 500) {
    run_command(*app, Command{Command::Pick, double_click, x, y});
  }
};

const SelectionTarget PEBBLE = SelectionTarget::body_target(ObjectId::named(7), 1);
const SelectionTarget BRIGHT_STAR = SelectionTarget::star_target(ObjectId::procedural(9, {1, 2, 3}));

// The star is nearer to the click, 2 px against 5 px, yet the moon is picked. The second click,
// with the system gone, shows that the star could have been picked all along.
TEST_F(PickFixture, BodiesWinOverCloserBrightStars) {
  click(false);
  EXPECT_EQ(app->targets.selected, PEBBLE);
  app->current_system.reset();
  click(false);
  EXPECT_EQ(app->targets.selected, BRIGHT_STAR);
}

TEST_F(PickFixture, FaintOrDistantStarsAreNotPicked) {
  app->current_system.reset();
  Vec3 c = universe_pos_to_ly(app->camera.position);
  // Bright but 11 px away; near the ray but too faint for a sprite.
  set_local_stars({star_at(c + Vec3{std::sin(11 * pix), 0, -std::cos(11 * pix)} * 10, 1, 1e4),
                   star_at(c + Vec3{0, 0, -1000}, 2, 1e-6)});
  // Something is selected beforehand, so that an empty selection after the click proves that the
  // click found nothing.
  app->targets.selected = PEBBLE;
  click(false);
  EXPECT_FALSE(app->targets.selected);
}

// On empty sky a single click clears the selection, while a double click leaves it alone.
TEST_F(PickFixture, EmptySkyClearsOnASingleClickAndKeepsOnADouble) {
  app->targets.selected = PEBBLE;
  click(true, 100, 100);
  EXPECT_EQ(app->targets.selected, PEBBLE);
  click(false, 100, 100);
  EXPECT_FALSE(app->targets.selected);
}

// A flight starts only if the double click hits what is already selected. The first one here
// changes the selection, so it takes the second to set off.
TEST_F(PickFixture, DoubleClickOnTheSelectionFliesThere) {
  click(true);  // a double click on something new only selects it
  EXPECT_EQ(app->targets.selected, PEBBLE);
  EXPECT_FALSE(app->targets.autopilot.target);
  click(true);
  EXPECT_EQ(app->targets.autopilot.target, PEBBLE);
  EXPECT_EQ(toast(), "Autopilot: flying to Pebble");
}

TEST_F(PickFixture, ClickOffCentreFollowsTheRay) {
  // The moon, 5 px right of the centre, is still within 12 px of a click
  // 15 px right; a click 20 px left is not.
  click(false, 515, 500);
  // The click is 10 px from the moon and 17 px from the bright star, which sits 2 px left of the
  // centre.
  EXPECT_EQ(app->targets.selected, PEBBLE);
  // 470 is 30 px left of the centre, which is 35 px from the moon and 28 px from the star, so
  // neither is in reach.
  click(false, 470, 500);
  EXPECT_FALSE(app->targets.selected);
}

TEST_F(PickFixture, DeepSkyObjectsWhenNoStarQualifies) {
  app->current_system.reset();
  // Stars are tried before deep-sky objects, so the list is emptied to let the click get that far.
  set_local_stars({});
  Vec3 c = universe_pos_to_ly(app->camera.position);
  DeepSkyObject faint, nebula;
  faint.names = {"Faint"};
  faint.position = c + Vec3{0, 0, -1e6};  // on the ray, tiny and faint
  faint.radius = 1;
  faint.magnitude = 12;
  nebula.names = {"Nebula"};
  // 5 px off the ray, but 10 ly of radius at 1000 ly is 0.01 rad or nearly 9 px, so the click
  // falls within the nebula's disc. The faint object lies right on the ray and must still lose.
  nebula.position = c + Vec3{std::sin(5 * pix), 0, -std::cos(5 * pix)} * 1000;
  nebula.radius = 10;
  nebula.magnitude = 5;
  deep_sky_slot().set(std::make_shared<const DeepSkyCatalogue>(DeepSkyCatalogue{faint, nebula}));
  click(false);
  EXPECT_EQ(app->targets.selected, SelectionTarget::deep_sky_target(1));
  EXPECT_EQ(target_name(*app, SelectionTarget::deep_sky_target(1)), "Nebula");
  // Index 2 is one past the end of the two objects, and the name falls back to a question mark.
  EXPECT_EQ(target_name(*app, SelectionTarget::deep_sky_target(2)), "?");
  start_autopilot(*app, SelectionTarget::deep_sky_target(1));
  // Deep-sky objects are approached to 2.6 radii, here 26 ly. The tolerance of 1 km is tiny beside
  // that, yet well above the rounding of a double of this size.
  EXPECT_NEAR(app->targets.autopilot.standoff, 2.6 * 10 * LIGHT_YEAR_M, 1e3);

  // With deep-sky objects switched off they cannot be picked either, so the same click now clears
  // the selection.
  app->settings.deep_sky = false;
  click(false);
  EXPECT_FALSE(app->targets.selected);
  // The slot is global and would carry this catalogue into later tests.
  deep_sky_slot().set(nullptr);
}

// A click through the star grid picks what a look at every star picks: for
// clicks on stars, beside them and on empty sky, from the batch's centre, off
// it and from far outside the grid, at several pixel sizes.
TEST(PickStar, ThroughTheGridAsAPassOverEveryStar) {
  const BrightStarMix mix = build_bright_star_mix();
  // An empty grid, which makes pick_star look at every star; its answers are the reference for
  // those found through the real grid.
  const StarGrid none;
  size_t picked = 0, rays = 0;
  // Beside the Sun and in the bulge, where the bright layer is dense.
  for (const Vec3& centre : {SUN_POSITION_LY, Vec3{0, 0, 6000}}) {
    const StarBatch batch = generate_star_batch({centre, 20000, 3}, mix, nullptr);
    const StarList& stars = batch.stars;
    const StarGrid grid(stars, batch.centre, batch.radius, std::max(batch.radius, 1500.0));
    // A fixed seed, so that the same rays are tried on every run and a failure can be repeated.
    SplitMix64 rng{17};
    const Vec3 cameras[] = {batch.centre, batch.centre + Vec3{3.3, -1.2, 0.7},
                            batch.centre + Vec3{0.3 * batch.radius, 0, -0.9 * batch.radius},
                            batch.centre + Vec3{2500, 300, -1800}};
    for (const Vec3& camera : cameras) {
      for (double pix : {2e-4, 1e-3, 5e-3, 3e-2}) {
        for (int k = 0; k < 16; ++k) {
          Vec3 ray;
          // Of every three rays one points straight at a star, one 7 px beside a star and one in a
          // random direction.
          if (k % 3 == 2) {
            ray = normalize_or_zero(Vec3{rng.next_f64() - 0.5, rng.next_f64() - 0.5, rng.next_f64() - 0.5});
          } else {
            // At a star, or a few pixels beside it.
            const Vec3 to = stars.position(rng.next_u64() % stars.size()) - camera;
            // A unit vector at right angles to the line of sight. Adding 7 * pix of it to the unit
            // direction tilts the ray by about 7 pixels, whatever the distance of the star.
            const Vec3 side = normalize_or_zero(cross(to, Vec3{0, 1, 0}));
            ray = normalize_or_zero(normalize_or_zero(to) + side * (k % 3 == 0 ? 0.0 : 7 * pix));
          }
          const std::optional<SelectionTarget> want = pick_star(stars, none, camera, ray, pix);
          EXPECT_EQ(pick_star(stars, grid, camera, ray, pix), want) << k;
          picked += want.has_value();
          ++rays;
        }
      }
    }
  }
  // There are 2 centres, 4 cameras, 4 pixel sizes and 16 rays, 512 in all, so more than 128 must
  // hit a star. Without this check two searches that find nothing would agree and pass.
  EXPECT_GT(picked, rays / 4);  // the table picks stars, not only empty sky
}

// --- Autopilot start ----------------------------------------------------------------

TEST_F(CommandFixture, StandOffsForBodiesRingsStarsAndBlackHoles) {
  start_autopilot(*app, body(SATURN));
  EXPECT_NEAR(app->targets.autopilot.standoff, 300916e3, 1e3);  // clear of the rings
  start_autopilot(*app, body(EARTH));
  // A planet without rings is approached to 3.2 radii. Saturn's larger figure above allows for its
  // rings.
  EXPECT_NEAR(app->targets.autopilot.standoff, 3.2 * app->current_system->bodies[EARTH].radius, 1e-6);

  start_autopilot(*app, body(0));  // body 0 is the star itself
  // A body target with index 0 is turned into the star target, for the flight as well as for the
  // selection, so the star has one form of target here.
  EXPECT_EQ(app->targets.autopilot.target, SelectionTarget::star_target(SUN));
  EXPECT_EQ(app->targets.selected, SelectionTarget::star_target(SUN));
  EXPECT_NEAR(app->targets.autopilot.standoff, 6 * SOLAR_RADIUS_M, 1);

  // Looks up the first black hole in the table instead of fixing its row. The loop has no upper
  // bound, so NAMED_STARS must contain one.
  uint16_t row = 0;
  while (star_class_from_code(NAMED_STARS[row].star_class) != StarClass::BlackHole) ++row;
  start_autopilot(*app, SelectionTarget::star_target(ObjectId::named(row)));
  // Black holes are approached to 32 of their radii, where an ordinary star gets 6.
  EXPECT_NEAR(app->targets.autopilot.standoff, 32 * NAMED_STARS[row].radius * SOLAR_RADIUS_M, 1e-3);
}

TEST_F(CommandFixture, FlightTimes) {
  // The arguments are the distance, the stand-off and a speed factor. Ten stand-offs take 2.4 s, a
  // huge distance 14 s, and anything within the stand-off 2 s. The factor divides the result
  // afterwards: at 2 the flight takes 1.2 s, which is below the 2 s minimum.
  EXPECT_NEAR(autopilot_duration(10, 1, 1), 2.4, 1e-12);
  EXPECT_NEAR(autopilot_duration(1e20, 1, 1), 14, 1e-12);
  EXPECT_NEAR(autopilot_duration(0.5, 1, 1), 2, 1e-12);
  EXPECT_NEAR(autopilot_duration(10, 1, 2), 1.2, 1e-12);

  // Ten stand-offs from Earth.
  TargetPlace earth = *target_position(*app, body(EARTH));
  double standoff = 3.2 * earth.radius;
  app->camera.position = universe_pos_add(earth.position, {0, 0, 10 * standoff});
  start_autopilot(*app, body(EARTH));
  // The same ratio of ten as in the first direct call, so the same 2.4 s: the stand-off that
  // start_autopilot works out for Earth is 3.2 radii.
  EXPECT_NEAR(app->targets.autopilot.duration, 2.4, 1e-6);
  EXPECT_NEAR(app->targets.autopilot.start_distance, 10 * standoff, 1e-3);
  EXPECT_NEAR(app->targets.autopilot.direction.z, -1, 1e-9);
  EXPECT_EQ(app->targets.autopilot.elapsed, 0);

  // Inside the stand-off: the shortest flight, from where the camera is.
  app->camera.orientation = normalize(Quat{0.1, 0.2, 0.3, 0.9});
  // 2 radii from the centre is within the stand-off of 3.2 radii.
  app->camera.position = universe_pos_add(earth.position, {0, 2 * earth.radius, 0});
  start_autopilot(*app, body(EARTH));
  EXPECT_EQ(app->targets.autopilot.duration, 2);
  EXPECT_NEAR(app->targets.autopilot.start_distance, 2 * earth.radius, 1e-3);
  // The camera is above the planet along y, so the line from the camera to the target points along
  // -y.
  EXPECT_NEAR(length(app->targets.autopilot.direction - Vec3{0, -1, 0}), 0, 1e-12);
  // The flight keeps the orientation it started with, since the view is turned from there while
  // the camera moves.
  EXPECT_EQ(app->targets.autopilot.start_orientation, app->camera.orientation);
  // Starting a flight also ends following; otherwise the followed target and the autopilot would
  // both act on the camera.
  EXPECT_FALSE(app->targets.followed);
  EXPECT_FALSE(app->follow.follow_anchor);

  // At the very centre there is no line to fly along: the view gives one.
  app->camera.position = earth.position;
  start_autopilot(*app, body(EARTH));
  Vec3 forward = quat_forward(app->camera.orientation);
  EXPECT_NEAR(length(app->targets.autopilot.direction - forward), 0, 1e-12);
  // The distance is really 0 here. Storing 1 m instead keeps it usable as a divisor or in a ratio.
  EXPECT_EQ(app->targets.autopilot.start_distance, 1);
}

// Started within the stand-off while looking away from the target (as after an
// arrival and a look around), the flight's first frame leaves the camera where
// it was, and the flight ends at the stand-off on the camera's side.
TEST_F(CommandFixture, AnAutopilotStartedWithinTheStandOffDoesNotJump) {
  const TargetPlace earth = *target_position(*app, body(EARTH));
  const double r = earth.radius;
  // The offsets are at, or inside, the stand-off of 3.2 radii, and the view points away, sideways
  // or at the planet. The path must depend on the offset and not on the view.
  struct Case {
    const char* name;
    Vec3 offset;      // camera from Earth's centre
    Vec3 looking_at;  // the view direction
  } cases[] = {
      {"2.5 R, looking 90 degrees away", {2.5 * r, 0, 0}, {0, 0, -1}},
      {"3.2 R, looking 90 degrees away", {0, 3.2 * r, 0}, {1, 0, 0}},
      {"3.2 R, looking straight away", {0, 0, 3.2 * r}, {0, 0, 1}},
      {"1.5 R, looking at it", {-1.5 * r, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->targets.autopilot.target.reset();
    app->camera.position = universe_pos_add(earth.position, c.offset);
    app->camera.orientation = look_rotation(c.looking_at, {0, 1, 0}).rotation;
    const UniversePos start = app->camera.position;
    start_autopilot(*app, body(EARTH));
    update_camera(*app, {}, 0.01);
    // In the first 0.01 s of a 2 s flight the camera may move by at most a ten-thousandth of
    // Earth's radius; a jump to another side of the planet would be thousands of times larger.
    EXPECT_LT(length(universe_pos_delta(app->camera.position, start)), 1e-4 * r);  // a flight eases in
    // 400 steps of 0.01 s are 4 s, twice the length of this shortest flight. The limit keeps a
    // flight that never ends from hanging the test; the next line reports it.
    for (int i = 0; i < 400 && app->targets.autopilot.target; ++i) update_camera(*app, {}, 0.01);
    EXPECT_FALSE(app->targets.autopilot.target);
    const Vec3 end = universe_pos_delta(app->camera.position, earth.position);
    EXPECT_NEAR(length(end), 3.2 * r, 1e-6 * r);
    // The dot product over both lengths is the cosine of the angle between the start and the end
    // as seen from Earth's centre; above 0.999 that angle is less than 3 degrees.
    EXPECT_GT(dot(end, c.offset), 0.999 * length(end) * length(c.offset));  // on the camera's side
  }
}

TEST_F(CommandFixture, UnreachableTargetsChangeNothing) {
  // A body of a system that is not the current one has no known position, so no flight can be
  // planned.
  SelectionTarget elsewhere = SelectionTarget::body_target(ObjectId::named(7), 2);
  start_autopilot(*app, elsewhere);
  EXPECT_EQ(toast(), "Target not reachable");
  EXPECT_FALSE(app->targets.autopilot.target);
  // start_autopilot normally selects its target. On failure the selection from before must
  // survive.
  EXPECT_EQ(app->targets.selected, body(EARTH));
  EXPECT_EQ(target_name(*app, elsewhere), "?");
  EXPECT_EQ(target_name(*app, SelectionTarget::deep_sky_target(0)), "?");
  EXPECT_EQ(target_name(*app, SelectionTarget::star_target(ObjectId::procedural(1, {0, 0, 0}))), "?");
  EXPECT_EQ(target_name(*app, SelectionTarget::star_target(ObjectId::named(7))), "Sirius A");
  EXPECT_EQ(target_name(*app, body(MOON)), "Moon");
}

// --- Location text ------------------------------------------------------------------

TEST_F(CommandFixture, LocationTexts) {
  into_deep_space();
  EXPECT_EQ(location_text(*app), "Interstellar space");
  Vec3 c = universe_pos_to_ly(app->camera.position);
  StarRecord near = named_star_record(10);
  near.position = c + Vec3{1.234, 0, 0};
  set_local_stars({near});
  // The first member is an index into the local star list and the second the distance in light
  // years, which the text shows rounded to two places.
  app->stream.nearest_star = NearestStar{0, 1.234};
  EXPECT_EQ(location_text(*app), "Interstellar space - nearest star Procyon at 1.23 ly");
  // The list has one star, so index 5 is out of range. The text must leave the star out instead of
  // reading past the end.
  app->stream.nearest_star = NearestStar{5, 1.234};  // an index of an older list
  EXPECT_EQ(location_text(*app), "Interstellar space");

  app->camera.position = universe_pos_from_ly({60000, 0, 0});
  EXPECT_EQ(location_text(*app), "Intergalactic space - 60000.000 ly from the galactic core");
  // The imperial setting does not touch light years, so the text stays the same.
  app->settings.imperial = true;
  EXPECT_EQ(location_text(*app), "Intergalactic space - 60000.000 ly from the galactic core");
  app->settings.imperial = false;

  StarSystem system;
  system.name = "Vega";
  system.star = ObjectId::named(15);
  system.origin = universe_pos_from_ly({0, 65, 25000});
  SystemBody star, planet;
  star.name = "Vega";
  star.radius = 1.6e9;
  planet.name = "Vega b";
  planet.radius = 6371e3;
  system.bodies = {star, planet};
  system.positions = {Vec3{}, Vec3{1e12, 0, 0}};
  app->current_system = system;
  // 1000 km above the planet's surface, with the centre 1e12 m from the star. The altitude shown
  // is measured from the surface.
  app->camera.position = universe_pos_add(system.origin, {1e12 + 6371e3 + 1000e3, 0, 0});
  EXPECT_EQ(location_text(*app), "Vega system - near Vega b (altitude 1000.00 km)");
  // 206371 km from the centre is about 32 planet radii, too far to count as near. The text then
  // gives the distance from the star: 1.000206e12 m is 6.686 AU.
  app->camera.position = universe_pos_add(system.origin, {1e12 + 6371e3 + 200000e3, 0, 0});
  EXPECT_EQ(location_text(*app), "Vega system - 6.686 AU from Vega");
}

TEST_F(CommandFixture, TheNearBodyLineNamesTheNearestBodyTheCameraIsNear) {
  // The Solar System as the program starts, with the camera moved beside Mars
  // on the far side of Deimos: the small moon is nearer, but only Mars has the
  // camera within 20 of its radii.
  const StarSystem& sys = *app->current_system;
  auto index_of = [&](std::string_view name) {
    for (size_t i = 0; i < sys.bodies.size(); ++i)
      if (sys.bodies[i].name == name) return i;
    // A missing name is reported as a failure, and index 0 lets the rest of the test run on
    // without reading outside the list.
    ADD_FAILURE() << name;
    return size_t{0};
  };
  const size_t mars = index_of("Mars"), deimos = index_of("Deimos");
  const Vec3 towards_deimos = normalize_or_zero(sys.positions[deimos] - sys.positions[mars]);
  const double mars_radius = sys.bodies[mars].radius;
  // On the line from Mars through Deimos, 50 km beyond the surface of the moon.
  const Vec3 beside_deimos = sys.positions[deimos] + towards_deimos * (sys.bodies[deimos].radius + 50e3);
  const struct {
    const char* what;
    Vec3 place;  // relative to the Sun
    std::string text;
  } cases[] = {
      {"26,800 km above Mars, Deimos nearer", sys.positions[mars] + towards_deimos * (mars_radius + 26800e3),
       "Sun system - near Mars (altitude 26800 km)"},
      {"50 km above Deimos, within Mars' radii too", beside_deimos, "Sun system - near Deimos (altitude 50.00 km)"},
      {"near nothing", sys.positions[mars] + towards_deimos * (21 * mars_radius + 1e6), ""},
  };
  for (const auto& c : cases) {
    app->camera.position = universe_pos_add(sys.origin, c.place);
    std::string expected = c.text;
    // An empty text marks the case near nothing. Its distance from the Sun depends on where Mars
    // is, so the line is put together from the computed place with the program's own formatter.
    if (expected.empty()) {
      expected = fmt::format("Sun system - {} from Sun", fmt_distance_units(length(c.place), false));
    }
    EXPECT_EQ(location_text(*app), expected) << c.what;
    // The moons are nearer to the surface in every case.
    const Vec3 r = universe_pos_delta(app->camera.position, sys.origin);
    // Confirms the setup: if Deimos were not the nearer surface, the first case would pass without
    // testing that a nearer but tiny body is passed over.
    EXPECT_LT(length(r - sys.positions[deimos]) - sys.bodies[deimos].radius,
              length(r - sys.positions[mars]) - mars_radius)
        << c.what;
  }
}

// --- Bookmarks ----------------------------------------------------------------------

struct BookmarkFixture : CommandFixture {
  // Gives the test a settings file of its own. As a member it exists before SetUp makes the App,
  // so it is in place when a bookmark is saved.
  test::ScopedConfigHome config{"kc-bookmark"};

  std::string settings_file() const {
    std::ifstream in(config.settings_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(BookmarkFixture, NamedAfterTheSelectionAndSavedAtOnce) {
  app->clock.time = 0;  // 2000-01-01 12:00:00 UTC
  run(Command::AddBookmark);
  ASSERT_EQ(app->bookmarks.size(), 1u);
  const Bookmark& b = app->bookmarks.back();
  EXPECT_EQ(b.name, "Earth - 2000-01-01");
  EXPECT_EQ(b.position, app->camera.position);
  EXPECT_EQ(b.orientation, app->camera.orientation);
  EXPECT_EQ(b.time, 0);
  EXPECT_EQ(toast(), "Bookmarked: Earth - 2000-01-01");
  // The file is read straight after the command, with no frame update between them, so the
  // bookmark must have been written by the command itself.
  EXPECT_NE(settings_file().find("Earth - 2000-01-01"), std::string::npos);
  // Since the file is already written, no delayed save may be left waiting.
  EXPECT_EQ(app->save_timer, 0);
}

TEST_F(BookmarkFixture, NamedAfterTheLocationWithNothingSelected) {
  app->clock.time = 0;
  into_deep_space();
  run(Command::AddBookmark);
  EXPECT_EQ(app->bookmarks.back().name, "Interstellar space - 2000-01-01");
  fresh_app();
  app->targets.selected.reset();
  app->clock.time = 0;
  run(Command::AddBookmark);
  // Beside Earth with nothing selected, the name takes the system part of the location and leaves
  // out which body is near and how far.
  EXPECT_EQ(app->bookmarks.back().name, "Sun system - 2000-01-01");
}

// The limit counts characters, not bytes. 30 pairs of a two-byte and a four-byte character are 60
// characters in 180 bytes, which use up the whole limit, so the date that would follow is cut off.
TEST_F(BookmarkFixture, LongNamesAreCutAtSixtyCharacters) {
  std::string long_name;
  for (int i = 0; i < 30; ++i) long_name += "\xC3\xA9\xF0\x9F\x8C\x8D";  // é and a four-byte globe
  app->current_system->bodies[MOON].name = long_name;
  app->targets.selected = body(MOON);
  run(Command::AddBookmark);
  const std::string& name = app->bookmarks.back().name;
  EXPECT_EQ(name, long_name.substr(0, 30 * 6));
  // Three characters take four bytes here, and the two bytes of the last one stay together. The
  // literal is split because c and d are hex digits and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(utf8_prefix("ab\xC3\xA9" "cd", 3), "ab\xC3\xA9");
  EXPECT_EQ(utf8_prefix("abc", 60), "abc");
}

}  // namespace
}  // namespace kc
