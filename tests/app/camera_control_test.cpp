#include "app/camera_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/app.h"
#include "app_fixture.h"
#include "render/renderer.h"
#include "sim/named_stars.h"
#include "sim/units.h"

namespace kc {
namespace {

using CameraControl = test::AppFixture;

TEST_F(CameraControl, TheGroundClampFollowsTheSurfaceAsDrawn) {
  // Earth with a planet-map slot whose look has no relief: drawn with its
  // maps it is a smooth sphere, drawn without them it has its mountains.
  ASSERT_TRUE(app->targets.selected);
  const size_t earth = app->targets.selected->body;
  StarSystem& sys = *app->current_system;
  SystemBody& body = sys.bodies[earth];
  body.appearance.map_slot = 0;
  body.appearance.map_look.relief = 0;
  app->targets.followed.reset();
  app->targets.autopilot.target.reset();
  app->display.renderer = std::make_unique<Renderer>();
  const double r = body.radius;

  // The camera 1 m above the sphere; its height after the clamp.
  auto height_after_clamp = [&](const Vec3& n) {
    app->camera.position = universe_pos_add(sys.origin, sys.positions[earth] + n * (r + 1));
    app->camera.velocity = {};
    update_camera(*app, InputSnapshot{}, 0.0);
    return length(universe_pos_delta(app->camera.position, sys.origin) - sys.positions[earth]) - r;
  };
  const Vec3 directions[] = {{1, 0, 0}, {0, 0.6, 0.8}, {-0.48, 0.6, -0.64}};
  int raised = 0;
  for (const Vec3& n : directions) {
    app->display.renderer->map_slots[0].state = PlanetMapEntry::State::Loaded;
    EXPECT_NEAR(height_after_clamp(n), 2.0, 0.5) << "with the maps drawn";
    app->display.renderer->map_slots[0].state = PlanetMapEntry::State::Pending;
    if (std::abs(height_after_clamp(n) - 2.0) > 50) ++raised;
  }
  EXPECT_GT(raised, 0) << "without the maps the drawn mountains hold the camera";
  app->display.renderer.reset();
}

double from_centre_ly(const App& app) { return length(universe_pos_to_ly(app.camera.position)); }

TEST_F(CameraControl, ABoostedCruiseStopsAtTheBoundAndFliesBackIn) {
  // Open space beside the Sun: only the named stars around, the cruise factor
  // raised by 15 wheel notches, Shift+R held for 20 s of 0.1 s steps.
  into_deep_space();
  app->camera.position = universe_pos_from_ly({0, 2000, 26000});
  StarRecord sun = named_star_record(0);
  app->stream.local_stars = std::make_shared<const StarList>(std::vector<StarRecord>{sun});
  app->stream.nearest_star = NearestStar{0, 1935};
  app->camera.cruise_factor = std::pow(1.3, 15);
  InputSnapshot up;
  up.vertical = 1;
  up.boost = true;
  double farthest = 0, fastest = 0;
  for (int i = 0; i < 200; ++i) {
    update_camera(*app, up, 0.1);
    farthest = std::max(farthest, from_centre_ly(*app));
    fastest = std::max(fastest, app->camera.speed);
    app->stream.nearest_star->distance_ly = length(universe_pos_to_ly(app->camera.position) - sun.position);
  }
  EXPECT_NEAR(farthest, CAMERA_BOUND_LY, 1e-6 * CAMERA_BOUND_LY);
  EXPECT_NEAR(from_centre_ly(*app), CAMERA_BOUND_LY, 1e-6 * CAMERA_BOUND_LY);
  // Held there, the camera is at rest (but for rounding), and says so.
  EXPECT_GT(fastest, 1e6 * LIGHT_YEAR_M);
  EXPECT_LT(app->camera.speed, 1e-12 * fastest);
  EXPECT_EQ(app->camera.speed, length(app->camera.velocity));

  // Down, toward the galaxy, the camera leaves the bound at once.
  app->camera.cruise_factor = 1;
  InputSnapshot down;
  down.vertical = -1;
  update_camera(*app, down, 0.1);
  EXPECT_LT(from_centre_ly(*app), CAMERA_BOUND_LY * (1 - 1e-3));
}

TEST_F(CameraControl, AnyPlaceBeyondTheBoundIsBroughtBackInItsDirection) {
  into_deep_space();
  const Vec3 places[] = {
      {974911193547481.0, 974911193547481.0, 974911193547481.0},  // the end of the sector range
      {-3e7, 0, 0},
      {0, 1.0000001e7, 0},
      {6e6, -6e6, 6e6},
  };
  for (const Vec3& place : places) {
    app->camera.position = universe_pos_from_ly(place);
    app->camera.velocity = normalize_or_zero(place) * 1e20;
    update_camera(*app, InputSnapshot{}, 0.1);
    const Vec3 now = universe_pos_to_ly(app->camera.position);
    EXPECT_NEAR(length(now), CAMERA_BOUND_LY, 1e-6 * CAMERA_BOUND_LY) << place.x;
    EXPECT_NEAR(dot(normalize_or_zero(now), normalize_or_zero(place)), 1, 1e-12) << place.x;
  }
  // Within the bound nothing is held.
  const Vec3 inside{0, 9.9e6, 0};
  app->camera.position = universe_pos_from_ly(inside);
  app->camera.velocity = {};
  update_camera(*app, InputSnapshot{}, 0.1);
  EXPECT_NEAR(length(universe_pos_delta(app->camera.position, universe_pos_from_ly(inside))), 0, 1);
}

}  // namespace
}  // namespace kc
