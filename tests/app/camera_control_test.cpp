#include "app/camera_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/app.h"
#include "app_fixture.h"
#include "render/renderer.h"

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

}  // namespace
}  // namespace kc
