// The light of the Solar System's bodies and of Sagittarius A* as the App
// prepares their records, the camera backed away from each a wheel notch
// (1.25 times farther) at a time: what the screen shows of each, how far its
// glare reaches, and how it stands to the stars' rule, to its star and to its
// planet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/body_instances.h"
#include "app/frame_update.h"
#include "app_fixture.h"
#include "backing_away.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/star_physics.h"
#include "sim/system.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr double AU = ASTRONOMICAL_UNIT_M;
constexpr uint32_t WIDTH = 1600, HEIGHT = 900;

// One of the screen levels (0 to 1) at which the glare's reach is measured,
// and the shortest reach that counts: under a few pixels the screen shows a
// glare only in whole pixels.
constexpr double GLARE_LEVELS[] = {0.25, 0.5};
constexpr double GLARE_FROM_PX = 4;

struct Seen {
  BodyInstance record;
  BodyLight light;
  double bloom = 0;
  double shown() const { return shown_light(light, light.glow.b, bloom); }
  double glare(double level) const { return glare_reach(light, light.glow.b, bloom, level); }
};

class BodyLightTest : public test::AppFixture {
 protected:
  void SetUp() override {
    test::AppFixture::SetUp();
    test::hold_still(*app, WIDTH, HEIGHT);
    test::settle(*app, WIDTH, HEIGHT);
  }

  void exposure(bool adapting) { test::set_exposure(*app, adapting); }
  size_t index_of(std::string_view name) const { return test::body_index(*app, name); }
  void look_from(const Vec3& at, size_t index) { test::look_from(*app, at, index, WIDTH, HEIGHT); }

  // Body `index` as this frame's records draw it.
  std::optional<Seen> seen(size_t index) const {
    std::vector<BodyInstance> records;
    std::vector<BodyLight> lights;
    build_body_instances(body_scene(*app, nullptr), records, nullptr, &lights);
    const std::optional<size_t> i = test::record_of(records, app->current_system->bodies[index]);
    if (!i) return std::nullopt;
    return Seen{records[*i], lights[*i], app->settings.bloom};
  }

  // Body `index` notch by notch, `notches` of them, as long as it is drawn.
  std::vector<Seen> back_away(size_t index, int notches) {
    const test::WayOut way = test::way_out(*app, index, HEIGHT);
    std::vector<Seen> out;
    for (int n = 0; n < notches; ++n) {
      test::back_to_notch(*app, index, way, n, WIDTH, HEIGHT);
      const std::optional<Seen> s = seen(index);
      if (!s) break;
      out.push_back(*s);
    }
    return out;
  }
};

// The stars' rule for a star of flux F (W/m^2) at the frame's sky gain: its
// sprite's peak.
double star_of_flux(double flux, const App& app) {
  const double per_square_ly = flux / (SOLAR_LUMINOSITY_W / (4 * PI * LIGHT_YEAR_M * LIGHT_YEAR_M));
  return point_brightness(per_square_ly, 1) * std::max<double>(app.block.globals.params.z, 0.05) *
         app.settings.star_brightness;
}

TEST_F(BodyLightTest, JupiterFromFiveAuIsAStarOfItsFlux) {
  const size_t jupiter = index_of("Jupiter");
  const StarSystem& sys = *app->current_system;
  const Vec3 pj = sys.positions[jupiter];
  // 30 degrees off its sunward side.
  const Vec3 sun = normalize_or_zero(-pj), side = normalize_or_zero(cross(sun, {0, 0, 1}));
  const Vec3 at = pj + (sun * std::cos(PI / 6) + side * std::sin(PI / 6)) * (5 * AU);
  for (const bool adapting : {false, true}) {
    SCOPED_TRACE(adapting ? "automatic exposure" : "exposure fixed");
    exposure(adapting);
    look_from(at, jupiter);
    const std::optional<Seen> j = seen(jupiter);
    ASSERT_TRUE(j);
    EXPECT_LT(j->record.info.w, 0.1f) << "a point";
    // Its flux at the camera: the sunlight a Lambert sphere of albedo 0.5
    // sends back 30 degrees from full.
    const double r = sys.bodies[jupiter].radius, psi = PI / 6;
    const double sunlight = SOLAR_LUMINOSITY_W / (4 * PI * length_squared(pj));
    const double flux = (r / (5 * AU)) * (r / (5 * AU)) * sunlight * 0.5 * ((PI - psi) * std::cos(psi) + std::sin(psi)) / PI;
    const double b = j->record.cloud_col.w;
    EXPECT_GT(b, 0.05) << "it shows";
    EXPECT_NEAR(b, star_of_flux(flux, *app), 1e-3 * b);
    // As wide as a star's sprite of that peak.
    EXPECT_NEAR(j->record.extra.z, std::min(0.6 + 0.5 * std::log2(1 + 2 * b), 8.0), 1e-5);
  }
}

// From a disk to the point the stars' rule makes of it, a notch at a time:
// at a fixed exposure the light around the body rises by at most 15 percent
// a notch, and where the eye adapts so does its glare; the body of Saturn's,
// the Moon's or Jupiter's disk (and the Sun's, and the black hole's) ends as a
// star of its flux.
TEST_F(BodyLightTest, ABodyBackedAwayBrightensIntoAPointWithoutAStep) {
  struct Case {
    const char* body;
    bool adapting;
    int notches;
  };
  const Case cases[] = {
      {"Jupiter", false, 26}, {"Jupiter", true, 20},  {"Saturn", false, 26},
      {"Saturn", true, 18},   {"Moon", false, 30},    {"Moon", true, 30},
      {"Sun", false, 28},     {"Sun", true, 46},      {"Sagittarius A*", false, 28},
      {"Sagittarius A*", true, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}, {}", c.body, c.adapting ? "automatic exposure" : "exposure fixed"));
    SetUp();
    if (std::string_view(c.body) == "Sagittarius A*") {
      app->current_system = build_star_system(named_star_record(37));
      ASSERT_EQ(app->current_system->bodies[0].name, c.body);
    }
    exposure(c.adapting);
    const size_t index = std::string_view(c.body) == "Sagittarius A*" ? 0 : index_of(c.body);
    const std::vector<Seen> seen = back_away(index, c.notches);
    ASSERT_EQ(seen.size(), size_t(c.notches)) << "drawn all the way";
    const bool star = index == 0;
    for (size_t n = 1; n < seen.size(); ++n) {
      const Seen &a = seen[n - 1], &b = seen[n];
      SCOPED_TRACE(fmt::format("notch {}: disk {:.3f} px, shown {:.4g} to {:.4g}", n, b.light.pixels, a.shown(),
                               b.shown()));
      if (!c.adapting || !star || std::string_view(c.body) == "Sagittarius A*") {
        EXPECT_LE(b.shown(), 1.15 * a.shown());
      }
      if (!c.adapting) continue;
      for (const double level : GLARE_LEVELS) {
        // Beyond its disk, where the glare is the glow's and not the disk's.
        const double from = a.glare(level), to = b.glare(level);
        if (from < GLARE_FROM_PX || from <= a.light.pixels + 1 || to <= b.light.pixels + 1) continue;
        EXPECT_LE(to, 1.15 * from) << "glare at " << level << ": " << from << " to " << to << " px";
      }
    }
    const BodyLight& last = seen.back().light;
    EXPECT_GT(last.rule.b, 0.0);
    EXPECT_DOUBLE_EQ(last.glow.b, last.rule.b) << "a star of its flux";
  }
}

// From a twentieth of an AU sunward of Jupiter, each Galilean moon against
// Jupiter's disk as the frame draws them, the view turned to each: neither
// the light it is drawn with nor what the screen shows of it is a larger
// share of Jupiter's than the stars' rule gives a star of its flux of one of
// Jupiter's.
TEST_F(BodyLightTest, AGalileanMoonKeepsTheStarsProportionToJupiter) {
  app->settings.eclipses = false;
  const size_t jupiter = index_of("Jupiter");
  const StarSystem& sys = *app->current_system;
  const Vec3 pj = sys.positions[jupiter];
  const Vec3 at = pj + normalize_or_zero(sys.positions[0] - pj) * (0.05 * AU);
  for (const bool adapting : {false, true}) {
    exposure(adapting);
    look_from(at, jupiter);
    const std::optional<Seen> planet = seen(jupiter);
    ASSERT_TRUE(planet);
    for (const char* name : {"Io", "Europa", "Ganymede", "Callisto"}) {
      SCOPED_TRACE(fmt::format("{}, {}", name, adapting ? "automatic exposure" : "exposure fixed"));
      look_from(at, index_of(name));
      const std::optional<Seen> moon = seen(index_of(name));
      ASSERT_TRUE(moon);
      // The stars' rule gives a star of the moon's flux this share of the
      // peak of one of Jupiter's.
      const double rule = moon->light.rule.b / planet->light.rule.b;
      EXPECT_LT(rule, 1.0 / 30);
      EXPECT_LE(moon->shown() / planet->shown(), rule) << "shown";
      EXPECT_LE(moon->light.total / planet->light.total, rule) << "light";
      EXPECT_GT(moon->light.total, planet->light.total / 20000) << "drawn";
    }
  }
}

}  // namespace
}  // namespace kc
