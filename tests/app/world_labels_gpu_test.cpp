// World labels beside a star seen close, as the program places them over what
// the body module draws: no label stands where the star's disk or glare lights
// the sky behind its text.

#include <algorithm>
#include <cmath>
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

}  // namespace
}  // namespace kc::shader_test
