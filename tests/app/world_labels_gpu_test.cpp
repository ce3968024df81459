// World labels beside a star seen close and a planet near a corner of the
// view, as the program places them over what the body module draws: no label
// stands where the star's disk or glare lights the sky behind its text, nor
// on the planet's disk.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../render/body_pass.h"
#include "../ui/glyph_text.h"
#include "app/app.h"
#include "app/frame_update.h"
#include "app/world_labels.h"
#include "gpu_app_fixture.h"
#include "render/glare.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/units.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 256;

using WorldLabelsTest = GpuAppFixture;

TEST_F(WorldLabelsTest, NoLabelStandsOnANearStarsDiskOrGlare) {
  // Proxima Centauri alone in its system, seen from 6 radii as a flight there
  // ends, once the eye has adapted.
  free_square_view(SIZE);
  const StarSystem& sys = enter_lone_star_system(1);
  app->camera.position = universe_pos_add(sys.origin, {6 * sys.bodies[0].radius, 0, 0});
  app->camera.orientation = look_rotation({-1, 0, 0}, {0, 1, 0}).rotation;
  for (int i = 0; i < 60; ++i) update_frame(*app, {}, SIZE, SIZE, 0.1, 1.0f);
  ASSERT_EQ(app->lists.body_instances.size(), 1u);

  // Bright named stars far behind it, on rings around its centre from inside
  // the disk to well beyond the glare, eight to a ring.
  const double ppr = SIZE / (2 * std::tan(app->camera.fov_y / 2));
  const double disk = std::tan(std::asin(1 / 6.0)) * ppr;
  ASSERT_GT(disk, 20);
  const uint16_t rows[] = {24, 26, 27, 28, 29, 30, 33, 34, 35};  // Spica to Rigel
  const Vec3 camera_ly = universe_pos_to_ly(app->camera.position);
  std::vector<StarRecord> stars;
  for (double ring : {0.6, 0.97, 1.03, 1.1, 1.25, 1.5, 1.9, 2.6}) {
    for (int k = 0; k < 8; ++k) {
      StarRecord s = named_star_record(rows[stars.size() % std::size(rows)]);
      const double angle = std::atan(ring * disk / ppr), turn = (k + 0.37 * ring) * PI / 4;
      const Vec3 dir = Vec3{-1, 0, 0} * std::cos(angle) +
                       (Vec3{0, 0, -1} * std::cos(turn) + Vec3{0, 1, 0} * std::sin(turn)) * std::sin(angle);
      s.position = camera_ly + dir * 400;
      stars.push_back(s);
    }
  }
  app->stream.local_stars = std::make_shared<const StarList>(std::move(stars));
  GlyphList list = new_glyph_list(1);
  draw_world_labels(*app, list);
  const std::vector<testing::TextLine> labels = testing::read_glyph_text(list.instances);
  ASSERT_GE(labels.size(), 4u);

  const std::vector<float> hdr = BodyPass(*gpu_).draw(app->lists.body_instances, app->block.globals, SIZE);
  // The star's disk is bright, and so is the glare just outside it.
  const auto level = [&](int x, int y) {
    const float* p = &hdr[(size_t(y) * SIZE + x) * 4];
    return std::max({p[0], p[1], p[2]});
  };
  ASSERT_GT(level(SIZE / 2, SIZE / 2), 0.5);
  for (const testing::TextLine& l : labels) {
    SCOPED_TRACE(fmt::format("\"{}\" at ({:.0f}, {:.0f})", l.text, l.x, l.y));
    // The brightest the scene is under the label's text.
    float under = 0;
    for (int y = std::max(0, int(l.ink[1])); y < std::min(int(SIZE), int(std::ceil(l.ink[3]))); ++y) {
      for (int x = std::max(0, int(l.ink[0])); x < std::min(int(SIZE), int(std::ceil(l.ink[2]))); ++x) {
        under = std::max(under, level(x, y));
      }
    }
    EXPECT_LT(under, GLARE_LEVEL);
  }
}

TEST_F(WorldLabelsTest, ANearPlanetsLabelStandsOffItsDrawnDiskNearEachCorner) {
  // Earth from 3.4 radii on its sunlit side, as the program starts, with the
  // view turned so that Earth lies near a corner of the window.
  free_square_view(SIZE);
  app->flags.hud_visible = false;  // its panels would take the corners' labels' places
  const std::vector<SystemBody>& bodies = app->current_system->bodies;
  const size_t earth = std::find_if(bodies.begin(), bodies.end(), [](const SystemBody& b) { return b.name == "Earth"; }) -
                       bodies.begin();
  ASSERT_LT(earth, bodies.size());
  const Vec3 sun = app->current_system->positions[0], at = app->current_system->positions[earth];
  const Vec3 to_earth = normalize_or_zero(at - sun) * -1.0;
  const double radius = bodies[earth].radius;
  const UniversePos camera = universe_pos_add(app->current_system->origin, at - to_earth * (3.4 * radius));
  const double ppr = SIZE / (2 * std::tan(app->camera.fov_y / 2));
  for (const auto& [fx, fy] : {std::pair{0.7, 0.7}, {-0.7, 0.7}, {0.7, -0.7}, {-0.7, -0.7}}) {
    SCOPED_TRACE(fmt::format("Earth's centre at ({:.0f}, {:.0f})", SIZE / 2 * (1 + fx), SIZE / 2 * (1 + fy)));
    // The camera turned so that Earth's direction is the ray through that point.
    const Vec3 r = normalize_or_zero(Vec3{fx * SIZE / 2 / ppr, -fy * SIZE / 2 / ppr, -1});
    const Vec3 axis = cross(r, Vec3{0, 0, -1});
    const Quat turn = quat_from_axis_angle(normalize_or_zero(axis), std::acos(std::clamp(-r.z, -1.0, 1.0)));
    app->camera.position = camera;
    app->camera.orientation = normalize(look_rotation(to_earth, {0, 1, 0}).rotation * turn);
    for (int i = 0; i < 3; ++i) update_frame(*app, {}, SIZE, SIZE, 0.1, 1.0f);
    const std::optional<testing::TextLine> label =
        testing::find_line(testing::read_glyph_text(app->lists.glyphs.instances), "Earth");
    ASSERT_TRUE(label);

    // Earth's disk as the body module draws it, alone (it is the record 3.4
    // radii away): its cover in the alpha of a transparent target.
    std::vector<BodyInstance> own;
    for (const BodyInstance& b : app->lists.body_instances) {
      if (std::abs(b.rot1.w - 3.4) < 1e-3) own.push_back(b);
    }
    ASSERT_EQ(own.size(), 1u);
    const std::vector<float> drawn = BodyPass(*gpu_).draw(own, app->block.globals, SIZE);
    const auto cover = [&](int x, int y) { return drawn[(size_t(y) * SIZE + x) * 4 + 3]; };
    ASSERT_GT(cover(int(SIZE / 2 * (1 + fx)), int(SIZE / 2 * (1 + fy))), 0.9);
    // The most of it under the pixels whose centres the label's ink covers.
    float under = 0;
    const auto first = [](float from) { return std::max(0, int(std::ceil(from - 0.5f))); };
    const auto last = [](float to) { return std::min(int(SIZE) - 1, int(std::floor(to - 0.5f))); };
    for (int y = first(label->ink[1]); y <= last(label->ink[3]); ++y) {
      for (int x = first(label->ink[0]); x <= last(label->ink[2]); ++x) under = std::max(under, cover(x, y));
    }
    // At most the soft edge of the limb, where the label touches the outline.
    EXPECT_LT(under, 0.25) << "label at (" << label->x << ", " << label->y << ")";
  }
}

}  // namespace
}  // namespace kc::shader_test
