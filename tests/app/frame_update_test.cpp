#include "app/frame_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "app/app.h"
#include "app/autopilot.h"
#include "app/camera_control.h"
#include "app/commands.h"
#include "app/frame_block.h"
#include "app/hud_overlay.h"
#include "app/key_bindings.h"
#include "app/search_worker.h"
#include "app_fixture.h"
#include "sim/galaxy.h"
#include "sim/named_stars.h"
#include "sim/names.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc {
namespace {

StarRecord named_star_record_for_test() { return named_star_record(10); }  // Procyon

struct FrameFixture : test::AppFixture {
  void frame(double dt = 1.0 / 60, InputSnapshot in = {}) { update_frame(*app, in, 1600, 900, dt, 1.0f); }
  // A frame as the window loop hands it over: the clamped step and the real time.
  void frame(const FrameTime& time, InputSnapshot in = {}) { update_frame(*app, in, 1600, 900, time, 1.0f); }
};

TEST(FrameUpdate, StaleTestKeepsSmallStarCountChanges) {
  EXPECT_FALSE(star_list_stale(0, 0, 94000, 90000));
  EXPECT_TRUE(star_list_stale(0, 0, 95000, 90000));
  EXPECT_TRUE(star_list_stale(42, 0, 90000, 90000));
}

TEST(FrameUpdate, EnteredSystemTextPlurals) {
  EXPECT_EQ(entered_system_text("Sol", 1), "Entered the Sol system - 0 planets and moons");
  EXPECT_EQ(entered_system_text("Sol", 2), "Entered the Sol system - 1 planet and moon");
  EXPECT_EQ(entered_system_text("Sol", 3), "Entered the Sol system - 2 planets and moons");
}

TEST_F(FrameFixture, OneStarRequestOutstandingAtATime) {
  frame();
  frame();
  frame();
  std::vector<StarRequest> sent = requests.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].star_budget, 90000);
  EXPECT_TRUE(app->stream.request_in_flight);

  // The answer arrives; the camera stays put, so no new request goes out.
  StarBatch batch;
  batch.centre = sent[0].camera;
  batch.radius = 200;
  batch.stars.append(named_star_record_for_test());
  batches.send(prepare_streamed_stars(std::move(batch)));
  frame();
  EXPECT_FALSE(app->stream.request_in_flight);
  EXPECT_EQ(app->stream.local_stars->size(), 1u);
  EXPECT_EQ(app->stream.shown_list, 1u);
  EXPECT_TRUE(requests.drain().empty());

  // Moving more than 0.2 radius away asks again.
  app->targets.followed.reset();
  app->camera.position = universe_pos_add(app->camera.position, {41 * LIGHT_YEAR_M, 0, 0});
  frame();
  EXPECT_EQ(requests.drain().size(), 1u);
}

TEST_F(FrameFixture, WithARendererABatchIsTakenOnceItsSpritesAreOnTheGpu) {
  app->stream.upload_to_gpu = true;
  frame();
  const Vec3 centre = requests.drain().at(0).camera;
  auto batch_of = [&](std::vector<StarRecord> stars) {
    StarBatch batch;
    batch.centre = centre;
    batch.radius = 200;
    batch.stars = StarList(std::move(stars));
    return prepare_streamed_stars(std::move(batch));
  };
  const std::shared_ptr<const StarList> before = app->stream.local_stars;

  batches.send(batch_of({named_star_record_for_test()}));
  frame();
  ASSERT_TRUE(app->stream.arriving);
  const uint64_t first = app->stream.arriving_list;
  EXPECT_NE(first, 0u);
  EXPECT_EQ(app->stream.local_stars, before) << "in use until the renderer holds its sprites";
  EXPECT_EQ(app->stream.shown_list, 0u);

  // No new batch is asked for while one is on its way, however far the
  // camera goes.
  app->targets.followed.reset();
  app->camera.position = universe_pos_add(app->camera.position, {100 * LIGHT_YEAR_M, 0, 0});
  frame();
  EXPECT_TRUE(requests.drain().empty());
  EXPECT_EQ(app->stream.arriving_list, first);

  app->stream.arriving_uploaded = true;  // as the window loop reports after render_frame
  frame();
  EXPECT_FALSE(app->stream.arriving);
  EXPECT_EQ(app->stream.local_stars->size(), 1u);
  EXPECT_EQ(app->stream.shown_list, first);
  EXPECT_TRUE(requests.drain().empty()) << "the frame of a swap starts no new batch";
  frame();
  EXPECT_EQ(requests.drain().size(), 1u) << "the camera is far from the batch now shown";

  // A batch that comes while another is on its way (asked for before a
  // catalogue or seed change) replaces it.
  batches.send(batch_of({named_star_record(8)}));
  frame();
  const uint64_t second = app->stream.arriving_list;
  batches.send(batch_of({named_star_record_for_test(), named_star_record(7)}));
  frame();
  EXPECT_GT(app->stream.arriving_list, second);
  app->stream.arriving_uploaded = true;
  frame();
  EXPECT_EQ(app->stream.local_stars->size(), 2u);

  // A batch without stars has no sprites to wait for.
  batches.send(batch_of({}));
  frame();
  EXPECT_FALSE(app->stream.arriving);
  EXPECT_TRUE(app->stream.local_stars->empty());
  EXPECT_EQ(app->stream.shown_list, 0u);
}

TEST_F(FrameFixture, BatchLabelCandidatesAreTakenAsTheyCome) {
  frame();
  StarBatch batch;
  batch.centre = requests.drain().at(0).camera;
  batch.radius = 200;
  StarRecord procedural = named_star_record_for_test();
  procedural.id = ObjectId::procedural(1, {0, 0, 0});
  batch.stars = StarList({procedural, named_star_record_for_test(), named_star_record(7)});
  StreamedStars streamed = prepare_streamed_stars(std::move(batch));
  ASSERT_EQ(streamed.labels.indices, (std::vector<uint32_t>{1, 2}));
  // The main thread does not look for them again: a list marked by hand stays as sent.
  streamed.labels.indices = {2};
  const std::shared_ptr<const StarList> stars = streamed.stars;
  batches.send(std::move(streamed));
  frame();
  EXPECT_EQ(app->stream.local_stars, stars);
  EXPECT_EQ(app->lists.label_stars.stars, stars);
  EXPECT_EQ(app->lists.label_stars.indices, (std::vector<uint32_t>{2}));
}

TEST_F(FrameFixture, StarCountChangeWithinFivePercentKeepsTheList) {
  frame();
  StarBatch batch;
  batch.centre = requests.drain().at(0).camera;
  batch.radius = 200;
  batch.stars.append(named_star_record_for_test());
  batches.send(prepare_streamed_stars(std::move(batch)));
  frame();
  app->settings.star_count = 94000;
  frame();
  EXPECT_EQ(app->stream.local_stars->size(), 1u);
  app->settings.star_count = 95000;
  frame();
  EXPECT_TRUE(app->stream.local_stars->empty());
  EXPECT_EQ(requests.drain().size(), 1u);
  EXPECT_TRUE(app->current_system.has_value());  // only a seed change drops systems
}

TEST_F(FrameFixture, ExposureAdaptsInLogSpaceWhateverTheFrameSplit) {
  into_deep_space();
  for (int i = 0; i < 10; ++i) frame(0.1);
  double coarse = app->block.exposure;
  SetUp();
  into_deep_space();
  for (int i = 0; i < 100; ++i) frame(0.01);
  double fine = app->block.exposure;
  double expected = std::exp(std::log(0.002) + (std::log(250.0) - std::log(0.002)) * (1 - std::exp(-2.5)));
  EXPECT_NEAR(coarse, expected, 1e-9 * expected);
  EXPECT_NEAR(fine, expected, 1e-9 * expected);
  EXPECT_NEAR(expected, 95.4, 0.1);
}

TEST_F(FrameFixture, ExposureNearEarthAndBias) {
  // The start view is beside Earth: the target is about 0.0019.
  for (int i = 0; i < 600; ++i) frame(0.1);
  EXPECT_NEAR(app->block.exposure, 0.0019, 0.0002);
  float base = app->block.globals.params.y;
  app->settings.auto_exposure = false;
  app->settings.exposure_bias = 1;
  frame(0.1);
  EXPECT_NEAR(app->block.globals.params.y, 2 * base, 1e-6 * base);
}

// Behind Earth on the line from the Sun: in its shadow near it, where Earth
// hides the Sun's disk; not past the end of its umbra, 1.4 million km on,
// where it covers only part of it.
TEST_F(FrameFixture, EarthsShadowDimsTheLightOnlyWhereItHidesTheSun) {
  const StarSystem& sys = *app->current_system;
  size_t earth = 0;
  for (size_t i = 0; i < sys.bodies.size(); ++i)
    if (sys.bodies[i].name == "Earth") earth = i;
  ASSERT_GT(earth, 0u);
  const Vec3 e = sys.positions[earth] - sys.positions[0];
  const Vec3 away = normalize_or_zero(e);
  for (const auto& [behind, shadowed] : {std::pair{2e7, true}, {2e9, false}, {ASTRONOMICAL_UNIT_M, false}}) {
    const Vec3 at = sys.positions[earth] + away * behind;
    app->camera.position = universe_pos_add(sys.origin, at);
    const double sunlight = SOLAR_LUMINOSITY_W / (4 * PI * length_squared(at - sys.positions[0])) * 0.3;
    EXPECT_NEAR(light_at_camera(*app).irradiance / sunlight, shadowed ? 0.03 : 1, 1e-9) << behind << " m behind";
  }
}

TEST(RenderBlock, ProjectionForAWideWindow) {
  auto p = projection_matrix(60 * PI / 180, 1000.0 / 500.0);
  double f = 1.0f / std::tan(static_cast<float>(60 * PI / 180) / 2.0f);
  EXPECT_NEAR(p[0][0], f / 2, 1e-6);
  EXPECT_NEAR(p[1][1], f, 1e-6);
  EXPECT_EQ(p[2][2], 0);
  EXPECT_EQ(p[2][3], 0.001);
  EXPECT_EQ(p[3][2], -1);
  EXPECT_EQ(p[3][3], 0);
}

TEST_F(FrameFixture, ViewProjectionIsInvertedAndCameraRelative) {
  into_deep_space();
  frame();
  const GlobalsUniform& g = app->block.globals;
  // inv_view_proj * view_proj is the identity.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) {
        const Float4& a_col = g.inv_view_proj.columns[k];
        const Float4& b_col = g.view_proj.columns[c];
        double a = r == 0 ? a_col.x : r == 1 ? a_col.y : r == 2 ? a_col.z : a_col.w;
        double b = k == 0 ? b_col.x : k == 1 ? b_col.y : k == 2 ? b_col.z : b_col.w;
        sum += a * b;
      }
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-5);
    }
  }
  EXPECT_EQ(g.screen.x, 1);  // no renderer: the render size stays 1 x 1
  EXPECT_EQ(g.params2.x, 8.0f);
  EXPECT_FLOAT_EQ(g.params2.w, 2 + 4 * 2);
}

double rotation_angle(const Quat& a, const Quat& b) {
  double d = std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2 * std::acos(std::min(d, 1.0));
}

TEST_F(FrameFixture, LookDragTurnsByTheLookFactor) {
  EXPECT_NEAR(look_factor(PI / 3, 1) * 100, 0.22, 1e-12);
  into_deep_space();
  Quat before = app->camera.orientation;
  InputSnapshot in;
  in.look_drag[0] = 100;
  update_camera(*app, in, 1.0 / 60);
  EXPECT_NEAR(rotation_angle(before, app->camera.orientation), 0.22, 1e-9);

  // Dragging down with inverted Y turns the view up.
  app->camera.orientation = look_rotation({0, 0, -1}, {0, 1, 0}).rotation;
  app->settings.invert_y = true;
  InputSnapshot down;
  down.look_drag[1] = 50;
  update_camera(*app, down, 1.0 / 60);
  EXPECT_GT(quat_forward(app->camera.orientation).y, 0);
}

TEST_F(FrameFixture, LookAndRollTurnTheWayTheInputPoints) {
  // From a camera looking along -z with +y up: a drag to the right turns the
  // view right, a drag down turns it down (up with invert_y), and the roll
  // axis turns the up vector toward +x.
  struct Case {
    const char* name;
    double dx, dy, roll;
    bool invert_y;
    Vec3 forward, up;
  };
  const double a = 0.22, r = 1.4;
  const Case cases[] = {
      {"drag right", 100, 0, 0, false, {std::sin(a), 0, -std::cos(a)}, {0, 1, 0}},
      {"drag left", -100, 0, 0, false, {-std::sin(a), 0, -std::cos(a)}, {0, 1, 0}},
      {"drag down", 0, 100, 0, false, {0, -std::sin(a), -std::cos(a)}, {0, std::cos(a), -std::sin(a)}},
      {"drag down, inverted", 0, 100, 0, true, {0, std::sin(a), -std::cos(a)}, {0, std::cos(a), std::sin(a)}},
      {"roll", 0, 0, 1, false, {0, 0, -1}, {std::sin(r), std::cos(r), 0}},
      {"roll back", 0, 0, -1, false, {0, 0, -1}, {-std::sin(r), std::cos(r), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    into_deep_space();
    app->camera.orientation = Quat{};
    app->settings.invert_y = c.invert_y;
    InputSnapshot in;
    in.look_drag[0] = c.dx;
    in.look_drag[1] = c.dy;
    in.roll = c.roll;
    // The roll turns 1.4 rad per second; the drag acts once.
    update_camera(*app, in, c.roll != 0 ? 1.0 : 1.0 / 60);
    const Vec3 forward = quat_forward(app->camera.orientation), up = quat_up(app->camera.orientation);
    EXPECT_NEAR(forward.x, c.forward.x, 1e-9);
    EXPECT_NEAR(forward.y, c.forward.y, 1e-9);
    EXPECT_NEAR(forward.z, c.forward.z, 1e-9);
    EXPECT_NEAR(up.x, c.up.x, 1e-9);
    EXPECT_NEAR(up.y, c.up.y, 1e-9);
    EXPECT_NEAR(up.z, c.up.z, 1e-9);
  }
}

TEST_F(FrameFixture, RollSpeedAndWheelSteps) {
  into_deep_space();
  Quat before = app->camera.orientation;
  InputSnapshot roll;
  roll.roll = 1;
  for (int i = 0; i < 100; ++i) update_camera(*app, roll, 0.01);
  EXPECT_NEAR(rotation_angle(before, app->camera.orientation), 1.4, 1e-9);

  InputSnapshot wheel;
  wheel.wheel = 5;
  update_camera(*app, wheel, 0.01);
  EXPECT_NEAR(app->camera.cruise_factor, std::pow(1.3, 5), 1e-12);
  wheel.wheel = 100;
  update_camera(*app, wheel, 0.01);
  EXPECT_EQ(app->camera.cruise_factor, 10000);
  wheel.wheel = -200;
  update_camera(*app, wheel, 0.01);
  EXPECT_EQ(app->camera.cruise_factor, 0.0001);
}

TEST_F(FrameFixture, WheelWhileFollowingZoomsTowardTheSurface) {
  const StarSystem& sys = *app->current_system;
  size_t earth = app->targets.followed->body;
  double r = sys.bodies[earth].radius;
  UniversePos centre = universe_pos_add(sys.origin, sys.positions[earth]);
  app->camera.position = universe_pos_add(centre, {r + 1e6, 0, 0});
  app->follow.follow_anchor = centre;
  InputSnapshot in;
  in.wheel = 1;
  update_camera(*app, in, 0);
  EXPECT_NEAR(length(universe_pos_delta(app->camera.position, centre)) - r, 8e5, 1e-3);
}

TEST_F(FrameFixture, FlightSpeedInDeepSpaceAndBoostWithSlow) {
  into_deep_space();
  EXPECT_NEAR(speed_scale(*app) / LIGHT_YEAR_M, 0.05 * length(universe_pos_to_ly(app->camera.position)), 1e-6);
  app->settings.camera_inertia = 0;
  InputSnapshot in;
  in.forward = 1;
  update_camera(*app, in, 0.1);
  double normal = app->camera.speed;
  into_deep_space();
  app->camera.velocity = {};
  in.boost = in.slow = true;
  update_camera(*app, in, 0.1);
  EXPECT_NEAR(app->camera.speed / normal, 0.8, 1e-9);
  // The view looks along -z: forward input moves along the view direction.
  EXPECT_GT(dot(app->camera.velocity, quat_forward(app->camera.orientation)), 0);
}

// A one-body system at the camera's origin for autopilot flights toward its star.
void single_star_system(App& app) {
  StarSystem sys;
  sys.name = "Test";
  sys.star = ObjectId::named(5);
  SystemBody star;
  star.radius = 1e9;
  sys.bodies.push_back(star);
  sys.positions.push_back({});
  sys.terrain.push_back({});
  sys.origin = universe_pos_from_ly({0, 65, 25000});
  app.current_system = sys;
  app.targets.selected.reset();
  app.targets.followed.reset();
  app.camera.position = universe_pos_add(sys.origin, {0, 0, 1e12});
}

void start_flight(App& app, double duration) {
  AutopilotState& ap = app.targets.autopilot;
  ap.target = SelectionTarget::star_target(app.current_system->star);
  ap.elapsed = 0;
  ap.duration = duration;
  ap.start_distance = 1e12;
  ap.standoff = 6e9;
  ap.direction = {0, 0, -1};  // from the camera toward the star
  ap.start_orientation = look_rotation({1, 0, 0}, {0, 1, 0}).rotation;  // looking away to the side
  app.camera.orientation = ap.start_orientation;
}

TEST_F(FrameFixture, AutopilotStaysOnTheStartSideAndTurnsInTime) {
  for (double duration : {10.0, 2.0}) {
    single_star_system(*app);
    start_flight(*app, duration);
    double turn_end = std::max(0.3 * duration, 0.8);
    Quat goal = look_rotation({0, 0, -1}, {0, 1, 0}).rotation;
    double dt = 0.01;
    int frames = 0;
    InputSnapshot none;
    update_camera(*app, none, dt);
    ++frames;
    // First frame: still on the +z side, just short of the start distance.
    EXPECT_GT(universe_pos_delta(app->camera.position, app->current_system->origin).z, 0.99e12);
    while (frames * dt < 0.8 * turn_end) {
      update_camera(*app, none, dt);
      ++frames;
    }
    EXPECT_GT(rotation_angle(app->camera.orientation, goal), 1e-2) << duration;
    while (frames * dt < turn_end + 1e-9) {
      update_camera(*app, none, dt);
      ++frames;
    }
    EXPECT_LT(rotation_angle(app->camera.orientation, goal), 1e-6) << duration;
    // A flight that never ends fails here instead of hanging the test.
    for (int n = 0; app->targets.autopilot.target; ++n) {
      ASSERT_LT(n, 100000) << "the flight of " << duration << " s never arrives";
      update_camera(*app, none, dt);
    }
    EXPECT_NEAR(length(universe_pos_delta(app->camera.position, app->current_system->origin)), 6e9, 1);
    EXPECT_EQ(app->camera.velocity, Vec3{});
  }
}

TEST_F(FrameFixture, AutopilotSpeedIsTheDistanceCoveredPerFrame) {
  single_star_system(*app);
  start_flight(*app, 10);
  const double dt = 0.01;
  InputSnapshot none;
  double fastest = 0;
  for (int n = 0; app->targets.autopilot.target; ++n) {
    ASSERT_LT(n, 100000) << "the flight never arrives";
    const UniversePos before = app->camera.position;
    const double elapsed = app->targets.autopilot.elapsed;
    update_camera(*app, none, dt);
    const double covered = length(universe_pos_delta(app->camera.position, before));
    EXPECT_NEAR(app->camera.speed, covered / dt, 1e-9 * covered / dt);
    EXPECT_EQ(app->camera.velocity, Vec3{});
    fastest = std::max(fastest, app->camera.speed);
    if (std::abs(elapsed - 5) < dt / 2) {
      // Halfway the distance is sqrt(1e12 * 6e9) m and falls at
      // d * ln(1e12 / 6e9) * 1.875 / 10 per second.
      EXPECT_NEAR(app->camera.speed, 7.43e10, 0.01 * 7.43e10);
    }
  }
  EXPECT_GT(fastest, 7e10);
  // After the arrival the speed is the velocity's again.
  update_camera(*app, none, dt);
  EXPECT_EQ(app->camera.speed, 0);
}

TEST_F(FrameFixture, MovementKeysCancelTheAutopilot) {
  single_star_system(*app);
  start_flight(*app, 10);
  InputSnapshot in;
  in.roll = 1;
  update_camera(*app, in, 0.01);
  EXPECT_TRUE(app->targets.autopilot.target);  // roll does not cancel
  in.forward = 1;
  update_camera(*app, in, 0.01);
  EXPECT_FALSE(app->targets.autopilot.target);
}

TEST_F(FrameFixture, LeavingDoesNotReenterFromAStaleDistance) {
  // A streamed star with its system around the camera.
  StarRecord star = named_star_record_for_test();
  star.position = universe_pos_to_ly(app->camera.position);
  StarBatch batch;
  batch.centre = star.position;
  batch.radius = 200;
  batch.stars.append(star);
  app->current_system.reset();
  app->targets.followed.reset();
  app->targets.selected.reset();
  frame();
  batches.send(prepare_streamed_stars(std::move(batch)));
  frame();
  ASSERT_TRUE(app->current_system);
  EXPECT_EQ(app->ui.toast->text.rfind("Entered the ", 0), 0u);
  app->targets.selected = SelectionTarget::body_target(app->current_system->star, 0);
  app->targets.followed = app->targets.selected;
  app->follow.follow_anchor = app->current_system->origin;

  // Jump 0.81 ly away on a frame that does not refresh the nearest star; the
  // followed star keeps its anchor, so following moves nothing.
  while (app->frame.frame_counter % 8 == 7) frame();
  app->camera.position = universe_pos_add(app->camera.position, {0.81 * LIGHT_YEAR_M, 0, 0});
  frame(1e-4);
  EXPECT_FALSE(app->current_system);
  EXPECT_FALSE(app->targets.followed);
  EXPECT_FALSE(app->follow.follow_anchor);
  EXPECT_FALSE(app->targets.selected);
  EXPECT_EQ(app->ui.toast->text, "Left the Procyon system");
}

TEST_F(FrameFixture, SeedChangeKeepsTheSolarSystem) {
  app->settings.universe_seed = 42;
  frame();
  EXPECT_TRUE(app->current_system);
  EXPECT_TRUE(app->targets.selected);
  EXPECT_EQ(app->ui.toast->text, "Universe seed 42 - regenerating stars and planets");
}

TEST_F(FrameFixture, GroundClampKeepsTheCameraAboveEarth) {
  const StarSystem& sys = *app->current_system;
  size_t earth = app->targets.followed->body;
  app->targets.followed.reset();
  app->follow.follow_anchor.reset();
  double r = sys.bodies[earth].radius;
  UniversePos centre = universe_pos_add(sys.origin, sys.positions[earth]);
  app->camera.position = universe_pos_add(centre, {0, r * 0.5, 0});
  app->camera.velocity = {3, -100, 0};
  update_camera(*app, InputSnapshot{}, 0);
  double d = length(universe_pos_delta(app->camera.position, centre));
  EXPECT_GT(d, r - 1.2 * sys.bodies[earth].appearance.relief);
  EXPECT_GE(app->camera.velocity.y, -1e-9);  // the inward part is gone
  EXPECT_EQ(app->camera.velocity.x, 3);      // the sideways part remains
}

uint16_t named_row(std::string_view name) {
  for (uint16_t row = 0; row < NAMED_STARS.size(); ++row) {
    if (NAMED_STARS[row].name == name) return row;
  }
  ADD_FAILURE() << "no named star " << name;
  return 0;
}

TEST_F(FrameFixture, FlightToAStarEndsInItsOwnSystemNotANeighboursOnTheWay) {
  // Two streamed stars 0.44 ly apart; the camera starts in the first one's system.
  const Vec3 here{0, 65, 25000};
  StarRecord neighbour = named_star_record(named_row("Procyon"));
  neighbour.position = here;
  StarRecord target = named_star_record(named_row("Altair"));
  target.position = here + Vec3{0.44, 0, 0};
  into_deep_space();
  app->settings.check_updates = false;  // no download toast over the system's
  app->camera.position = universe_pos_from_ly(here + Vec3{-0.01, 0, 0});
  frame();
  StarBatch batch;
  batch.centre = here;
  batch.radius = 200;
  batch.stars = StarList({neighbour, target});
  batches.send(prepare_streamed_stars(std::move(batch)));
  frame();
  ASSERT_TRUE(app->current_system);
  ASSERT_EQ(app->current_system->star, neighbour.id);

  start_autopilot(*app, SelectionTarget::star_target(target.id));
  bool told = false;
  for (int i = 0; i < 1000 && app->targets.autopilot.target; ++i) {
    frame(0.1);
    told = told || (app->ui.toast && app->ui.toast->text.rfind("Entered the Altair system", 0) == 0);
  }
  ASSERT_FALSE(app->targets.autopilot.target);
  ASSERT_TRUE(app->current_system);
  EXPECT_EQ(app->current_system->star, target.id);
  EXPECT_EQ(app->current_system->name, "Altair");
  EXPECT_TRUE(told);
  EXPECT_EQ(app->current_system->positions.size(), app->current_system->bodies.size());
  // The target stays selected: only the old system's bodies are let go.
  EXPECT_EQ(app->targets.selected, SelectionTarget::star_target(target.id));
}

// The sky's mean brightness as drawn with gain g, from the galaxy camera.
double drawn_sky(const App& app) {
  const Float4& c = app.block.galaxy_camera;
  return galaxy_sky_radiance({c.x, c.y, c.z}, 0.85 * c.w) * app.block.galaxy_brightness_factor *
         app.block.globals.params.z;
}

TEST_F(FrameFixture, BrightSkyOfTheBulgeLowersTheExposureWhileDeepSpaceKeepsIt) {
  struct Case {
    Float4 galaxy_camera;
    bool bulge;
  };
  for (const Case c : {Case{{0, 0, 0, 25}, true}, Case{{0, 65, 25000, 218}, false}, Case{{0, 0, 40000, 320}, false},
                       Case{{0, 3000, 26000, 320}, false}}) {
    SetUp();
    into_deep_space();
    app->block.galaxy_camera = c.galaxy_camera;
    for (int i = 0; i < 100; ++i) frame(0.1);
    const std::string where = fmt::format("galaxy camera {} {} {}", c.galaxy_camera.x, c.galaxy_camera.y,
                                          c.galaxy_camera.z);
    if (c.bulge) {
      EXPECT_LT(app->block.exposure, 1) << where;
      EXPECT_NEAR(drawn_sky(*app), 0.35, 0.005) << where;
    } else {
      // Without starlight deep space keeps its exposure of 250 and a full sky.
      EXPECT_NEAR(app->block.exposure, 250, 1e-6) << where;
      EXPECT_FLOAT_EQ(app->block.globals.params.z, 1) << where;
      EXPECT_LT(drawn_sky(*app), 0.35) << where;
    }
  }
}

TEST_F(FrameFixture, LensedSkyBesideTheCentralBlackHoleIsNotBlownOut) {
  const StarRecord hole = named_star_record(named_row("Sagittarius A*"));
  app->current_system = build_star_system(hole);
  app->targets.selected.reset();
  app->targets.followed.reset();
  const double radius = app->current_system->bodies[0].radius;
  app->display.render_size[0] = 1600;
  app->display.render_size[1] = 900;
  app->camera.position = universe_pos_add(app->current_system->origin, {0, 0, 32 * radius});
  app->block.galaxy_camera = {0, 0, 0, 25};
  for (int i = 0; i < 100; ++i) frame(0.1);
  ASSERT_TRUE(app->current_system);
  ASSERT_EQ(app->current_system->star, hole.id);
  // The disk, wide on screen, holds the eye: the lensed sky shows at 0.4 of the limit.
  EXPECT_NEAR(drawn_sky(*app), 0.14, 0.005);
}

// The Sun's record among the body instances.
const BodyInstance* sun_record(const App& app) {
  for (const BodyInstance& b : app.lists.body_instances) {
    if (b.info.y == 0) return &b;
  }
  return nullptr;
}

// The camera at `au` from the Sun, looking at it or away from it.
void beside_the_sun(App& app, double au, bool facing) {
  app.targets.selected.reset();
  app.targets.followed.reset();
  app.follow.follow_anchor.reset();
  app.camera.position = universe_pos_add(app.current_system->origin, {au * ASTRONOMICAL_UNIT_M, 0, 0});
  app.camera.orientation = look_rotation({facing ? -1.0 : 1.0, 0, 0}, {0, 1, 0}).rotation;
}

TEST_F(FrameFixture, ResolvedSunKeepsItsDiskBelowWhite) {
  struct Case {
    double au;
    bool facing;
    double fov;
    bool resolved;
  };
  // At 0.1 AU the disk is 36 px in radius; from Earth's distance 3.6 px, not yet resolved.
  for (const Case c : {Case{0.1, true, 60, true}, Case{0.1, false, 60, false}, Case{1, true, 60, false},
                       Case{0.5, true, 20, true}}) {
    SetUp();
    app->display.render_size[0] = 1600;
    app->display.render_size[1] = 900;
    app->settings.fov = c.fov;
    beside_the_sun(*app, c.au, c.facing);
    for (int i = 0; i < 100; ++i) frame(0.1);
    const std::string where = fmt::format("{} AU, facing {}, fov {}", c.au, c.facing, c.fov);
    const BodyInstance* sun = sun_record(*app);
    ASSERT_NE(sun, nullptr) << where;
    const double irradiance = SOLAR_LUMINOSITY_W / (4 * PI * std::pow(c.au * ASTRONOMICAL_UNIT_M, 2)) * 0.3;
    const double light_target = 0.25 / (irradiance / PI + 0.001);
    // The eye keeps to the Sun's light; a resolved disk is drawn held below
    // white (extra.x: its centre's radiance times exposure as drawn).
    EXPECT_NEAR(app->block.exposure, light_target, 1e-3 * light_target) << where;
    if (c.resolved) {
      EXPECT_GT(sun->extra.x, 1.5) << where;
      EXPECT_LT(sun->extra.x, 3.0) << where;
    }
  }
}

// --- Real time beside the clamped step ----------------------------------------

TEST_F(FrameFixture, TheFrameRateShownFollowsTheRealFrameTime) {
  const struct {
    double seconds;  // between frames
    int frames;
    double fps;
  } cases[] = {
      {2.0, 3, 0.5},  // the first sky on a software device
      {5.5, 2, 1 / 5.5},
      {0.25, 10, 4},
      {1.0 / 30, 120, 30},
      {1.0 / 60, 5, 60},
  };
  for (const auto& c : cases) {
    SetUp();
    for (int i = 0; i < c.frames; ++i) frame(measure_frame_time(c.seconds));
    EXPECT_NEAR(app->frame.fps_average, c.fps, 0.01 * c.fps) << c.seconds << " s a frame";
  }
  // And the status panel says so.
  SetUp();
  app->settings.show_fps = true;
  app->display.adapter_text = "llvmpipe";
  for (int i = 0; i < 3; ++i) frame(measure_frame_time(2.0));
  EXPECT_EQ(status_panel_lines(*app).back().text, "0.5 fps   llvmpipe");
}

TEST_F(FrameFixture, TheClockKeepsTheWallClocksPaceAtEveryRate) {
  const struct {
    double rate;
    bool paused;
    double seconds;  // between frames
    int frames;
    double advanced;  // simulated seconds
  } cases[] = {
      {1, false, 2.0, 5, 10},  // "[real time]" at 1 frame per 2 s
      {1, false, 5.5, 2, 11},
      {1, false, 0.05, 40, 2},
      {1000, false, 2.0, 3, 6000},
      {-10, false, 0.5, 4, -20},
      {1e7, false, 2.0, 1, 2e7},
      {1, true, 2.0, 5, 0},
      // A stall of a minute is skipped rather than replayed: only its step counts.
      {1, false, 60.0, 1, 0.1},
      {1000, false, 60.0, 1, 100},
  };
  for (const auto& c : cases) {
    SetUp();
    app->clock.time = 0;
    app->clock.rate = c.rate;
    app->clock.paused = c.paused;
    for (int i = 0; i < c.frames; ++i) frame(measure_frame_time(c.seconds));
    EXPECT_NEAR(app->clock.time, c.advanced, 1e-9 * std::abs(c.advanced) + 1e-9)
        << "rate " << c.rate << ", " << c.frames << " frames of " << c.seconds << " s";
  }
}

TEST_F(FrameFixture, TimersCountRealTimeWhileTheCameraMovesByTheClampedStep) {
  test::ScopedConfigHome config{"kc-frame-time"};
  into_deep_space();
  app->settings.camera_inertia = 0;
  show_toast(*app, "Time paused");  // 3 s
  run_command(*app, Command{Command::BrighterStars});
  InputSnapshot forward;
  forward.forward = 1;

  const UniversePos before = app->camera.position;
  frame(measure_frame_time(2.0), forward);
  // The settings save and the toast count the 2 s...
  EXPECT_TRUE(std::filesystem::exists(config.settings_file()));
  ASSERT_TRUE(app->ui.toast);
  EXPECT_NEAR(app->ui.toast->seconds, 1, 1e-9);
  // ...the flight only its 0.1 s step.
  const double moved = length(universe_pos_delta(app->camera.position, before));
  EXPECT_NEAR(moved, app->camera.speed * 0.1, 1e-6 * moved);
  frame(measure_frame_time(2.0));
  EXPECT_FALSE(app->ui.toast);

  // An autopilot flight advances by the step too.
  single_star_system(*app);
  start_flight(*app, 10);
  frame(measure_frame_time(2.0));
  EXPECT_NEAR(app->targets.autopilot.elapsed, 0.1, 1e-12);
}

TEST_F(FrameFixture, ASettingsChangeReachesTheFileSixTenthsOfASecondOfRealTimeLater) {
  test::ScopedConfigHome config{"kc-frame-save"};
  run_command(*app, Command{Command::BrighterStars});
  frame(measure_frame_time(0.25));
  frame(measure_frame_time(0.25));
  EXPECT_FALSE(std::filesystem::exists(config.settings_file())) << "0.5 s after the change";
  frame(measure_frame_time(0.25));
  ASSERT_TRUE(std::filesystem::exists(config.settings_file())) << "0.75 s after the change";
  EXPECT_EQ(test::read_settings_file(config.settings_file()).settings.star_brightness, 1.4);
}

// Seed changes: what the old seed generated is let go, and stars built for it
// never reach the screen.
struct SeedChange : FrameFixture {
  // The streamer's answer, as the worker makes it.
  static StreamedStars streamed(const StarRequest& request, std::vector<StarRecord> stars) {
    StarBatch batch;
    batch.centre = request.camera;
    batch.radius = 200;
    batch.seed = request.seed;
    batch.generation = request.generation;
    batch.stars = StarList(std::move(stars));
    return prepare_streamed_stars(std::move(batch));
  }
};

TEST_F(SeedChange, GeneratedTargetsAreLetGoWhileTheCameraIsInARealSystem) {
  // Streamed stars 30 ly from the camera, which stays in the Solar System.
  const Vec3 far = universe_pos_to_ly(app->camera.position) + Vec3{30, 0, 0};
  StarRecord ordinary = named_star_record_for_test(), bright = named_star_record_for_test();
  StarRecord sirius = named_star_record(7);
  ordinary.id = ObjectId::procedural(14, {3, -2, 5});
  bright.id = ObjectId::bright(0, {1, 0, -1});
  ordinary.position = far;
  bright.position = far + Vec3{0, 1, 0};
  sirius.position = far + Vec3{0, -1, 0};
  const SelectionTarget generated = SelectionTarget::star_target(ordinary.id);
  const SelectionTarget generated_bright = SelectionTarget::star_target(bright.id);
  const SelectionTarget real = SelectionTarget::star_target(sirius.id);
  const SelectionTarget galaxy = SelectionTarget::deep_sky_target(0);
  const SelectionTarget earth = *app->targets.followed;
  using Target = std::optional<SelectionTarget>;
  struct Case {
    const char* what;
    Target selected, followed, autopilot;
    bool new_seed;  // else only the star count changes
    Target want_selected, want_followed, want_autopilot;
  };
  const Case cases[] = {
      {"a selected generated star", generated, earth, {}, true, {}, earth, {}},
      {"a followed generated star", real, generated_bright, {}, true, real, {}, {}},
      {"a flight to a generated star", galaxy, earth, generated_bright, true, galaxy, earth, {}},
      {"all three", generated_bright, generated, generated, true, {}, {}, {}},
      {"real objects", real, earth, real, true, real, earth, real},
      {"a new star count alone", generated, earth, {}, false, generated, earth, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_app();
    frame();
    const StarRequest request = requests.drain().at(0);
    batches.send(streamed(request, {ordinary, bright, sirius}));
    frame();
    ASSERT_EQ(app->stream.local_stars->size(), 3u);
    app->targets.selected = c.selected;
    app->targets.followed = c.followed;
    app->follow.follow_anchor.reset();
    if (c.autopilot) start_autopilot(*app, *c.autopilot);
    app->targets.selected = c.selected;  // the flight selects its target
    app->targets.followed = c.followed;
    frame();
    ASSERT_EQ(app->targets.autopilot.target, c.autopilot);

    if (c.new_seed) {
      app->settings.universe_seed = 42;
    } else {
      app->settings.star_count = 200000;
    }
    frame();
    ASSERT_TRUE(app->current_system);
    EXPECT_EQ(app->current_system->name, "Sun");
    EXPECT_EQ(app->targets.selected, c.want_selected);
    EXPECT_EQ(app->targets.followed, c.want_followed);
    EXPECT_EQ(app->targets.autopilot.target, c.want_autopilot);
    if (!c.want_followed) EXPECT_FALSE(app->follow.follow_anchor);
  }
}

TEST_F(SeedChange, AnOpenSearchListNamesNoStarOfTheOldSeed) {
  // The search worker's ends held by the test.
  auto [search_tx, search_rx] = make_channel<SearchRequest>();
  auto [answer_tx, answer_rx] = make_channel<SearchAnswer>();
  app->search_worker = SearchWorkerEnds{std::move(search_tx), std::move(answer_rx)};
  frame();
  StarRecord ordinary = named_star_record_for_test();
  ordinary.id = ObjectId::procedural(14, {3, -2, 5});
  ordinary.position = universe_pos_to_ly(app->camera.position) + Vec3{30, 0, 0};
  batches.send(streamed(requests.drain().at(0), {ordinary}));
  frame();
  ASSERT_EQ(app->stream.local_stars->size(), 1u);

  // The box lists the generated star by its name under this seed.
  app->ui.search_query = star_display_name(ordinary, app->settings.universe_seed);
  search_objects(*app);
  std::optional<SearchRequest> asked = search_rx.try_recv();
  ASSERT_TRUE(asked);
  const SearchAnswer answer = answer_search(*asked).value();
  answer_tx.send(answer);
  frame();
  const SelectionTarget generated = SelectionTarget::star_target(ordinary.id);
  auto lists_generated = [&] {
    for (const SearchResult& r : app->ui.search_results) {
      if (r.target == generated) return true;
    }
    return false;
  };
  ASSERT_TRUE(lists_generated());

  // Under the new seed that id is another star: chosen, it would fly there.
  app->settings.universe_seed = 42;
  frame();
  EXPECT_TRUE(app->ui.search_query);
  EXPECT_FALSE(lists_generated());
  // Nor does the answer to the old query come back late.
  answer_tx.send(answer);
  frame();
  EXPECT_FALSE(lists_generated());
}

// The open box lists the new seed's matches once its stars are in, with no
// key typed: the rows found at once straight away, the generated stars with
// the new batch.
TEST_F(SeedChange, AnOpenSearchListsTheNewSeedsStarsOnceTheyAreIn) {
  auto [search_tx, search_rx] = make_channel<SearchRequest>();
  auto [answer_tx, answer_rx] = make_channel<SearchAnswer>();
  app->search_worker = SearchWorkerEnds{std::move(search_tx), std::move(answer_rx)};
  // Each frame as the worker would have answered in time.
  auto answered_frame = [&] {
    while (std::optional<SearchRequest> asked = search_rx.try_recv()) answer_tx.send(answer_search(*asked).value());
    frame();
  };
  auto stars_for = [&](const StarRequest& request) {
    StarBatch batch = generate_star_batch({request.camera, 3000, request.seed}, build_bright_star_mix(), nullptr);
    batch.generation = request.generation;
    return prepare_streamed_stars(std::move(batch));
  };
  auto labels = [](const std::vector<SearchResult>& results) {
    std::vector<std::string> out;
    for (const SearchResult& r : results) out.push_back(r.label);
    return out;
  };
  const std::string query = "ar";  // Mars, named stars and generated ones
  auto fresh_search = [&] {
    return search_objects(query, {.system = &*app->current_system,
                                  .local_stars = app->stream.local_stars.get(),
                                  .seed = app->settings.universe_seed});
  };
  frame();
  batches.send(stars_for(requests.drain().at(0)));
  answered_frame();
  app->ui.search_query = query;
  search_objects(*app);
  answered_frame();
  const std::vector<std::string> old_seed = labels(app->ui.search_results);
  ASSERT_EQ(old_seed, labels(fresh_search()));

  app->settings.universe_seed = 42;
  answered_frame();
  const std::vector<SearchResult> nearby = search_nearby(query, {.system = &*app->current_system, .seed = 42});
  ASSERT_FALSE(nearby.empty());
  EXPECT_EQ(labels(app->ui.search_results), labels(nearby));

  batches.send(stars_for(requests.drain().at(0)));
  answered_frame();  // swapped in; the box asks for its list again
  answered_frame();
  ASSERT_FALSE(app->stream.local_stars->empty());
  EXPECT_TRUE(app->ui.search_query);
  const std::vector<SearchResult> want = fresh_search();
  EXPECT_GT(want.size(), nearby.size()) << "no generated star of the new seed is listed";
  EXPECT_NE(labels(want), old_seed);
  EXPECT_EQ(labels(app->ui.search_results), labels(want));
  ASSERT_EQ(app->ui.search_results.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(app->ui.search_results[i].target, want[i].target) << i;
}

TEST_F(SeedChange, ABatchAskedForBeforeTheChangeIsNeverSwappedIn) {
  into_deep_space();
  app->settings.star_count = app->stream.last_star_count = 20000;
  // The streamer on its own thread; its first batch, once built, waits there
  // until the seed has changed. Its batches come to the test, which hands
  // them on one by one.
  auto [out_tx, out_rx] = make_channel<StreamedStars>();
  std::promise<void> built, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread worker([requests = std::move(requests), out = std::move(out_tx), &built, released]() mutable {
    WorkerPool alone;
    bool first = true;
    run_star_streamer(requests, out, build_bright_star_mix(), alone, [&](StarBatch batch, WorkerPool& workers) {
      if (std::exchange(first, false)) {
        built.set_value();
        released.wait();
      }
      return prepare_streamed_stars(std::move(batch), &workers);
    });
  });
  struct Joined {
    std::thread& worker;
    std::unique_ptr<App>& app;
    ~Joined() {
      app.reset();  // closes the requests, which ends the worker
      worker.join();
    }
  } joined{worker, app};

  frame();
  ASSERT_EQ(built.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready)
      << "the streamer never built the batch asked for before the change";
  ASSERT_TRUE(app->stream.request_in_flight);
  app->settings.universe_seed = 42;
  frame();
  ASSERT_TRUE(app->stream.request_in_flight) << "the new seed's stars are asked for at once";
  release.set_value();

  // The old seed's batch is freed unseen, and the wait goes on.
  std::optional<StreamedStars> old = out_rx.recv();
  ASSERT_TRUE(old);
  EXPECT_EQ(old->generation + 1, app->stream.generation);
  batches.send(std::move(*old));
  frame();
  EXPECT_TRUE(app->stream.local_stars->empty());
  EXPECT_TRUE(app->stream.request_in_flight);

  // The first list swapped in is the new seed's.
  std::optional<StreamedStars> answer = out_rx.recv();
  ASSERT_TRUE(answer);
  batches.send(std::move(*answer));
  frame();
  const StarList& shown = *app->stream.local_stars;
  const StarBatch direct =
      generate_star_batch(StarRequest{app->stream.stream_centre, 20000, 42}, build_bright_star_mix(), nullptr);
  ASSERT_EQ(shown.size(), direct.stars.size());
  ASSERT_GT(shown.size(), NAMED_STARS.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].id, direct.stars[i].id) << i;
    ASSERT_EQ(shown[i].position, direct.stars[i].position) << i;
    ASSERT_EQ(shown[i].luminosity, direct.stars[i].luminosity) << i;
  }
  EXPECT_FALSE(app->stream.request_in_flight);
}

}  // namespace
}  // namespace kc
