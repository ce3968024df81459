/*
 * Builds the Sun's system from the table of named stars and holds it against known astronomical
 * values, then checks the looks of known bodies and the opening camera position. The first test
 * pins the order of the bodies, and the later ones rely on it when they index directly, such as 3
 * for Earth and 10 for the Moon. The universe seed and the data pack slot are global, so a test
 * that sets one puts it back before its first assertion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/data_pack.h"
#include "sim/named_stars.h"
#include "sim/orbits.h"
#include "sim/orientation.h"
#include "sim/solar_system.h"
#include "sim/start_view.h"
#include "sim/units.h"
#include "sim/universe_seed.h"

namespace kc {
namespace {

StarSystem solar() { return build_star_system(named_star_record(0)); }

// Returns the number of bodies when the name is missing, so index with the result only for names
// known to be in the system.
size_t index_of(const StarSystem& s, std::string_view name) {
  for (size_t i = 0; i < s.bodies.size(); ++i)
    if (s.bodies[i].name == name) return i;
  return s.bodies.size();
}

TEST(SolarSystem, BodiesInTableOrder) {
  StarSystem s = solar();
  const std::vector<std::string> names = {
      "Sun",     "Mercury", "Venus",  "Earth",   "Mars",     "Jupiter", "Saturn",    "Uranus", "Neptune", "Pluto",
      "Moon",    "Phobos",  "Deimos", "Io",      "Europa",   "Ganymede", "Callisto", "Mimas",  "Enceladus",
      "Tethys",  "Dione",   "Rhea",   "Titan",   "Iapetus",  "Miranda", "Titania",   "Oberon", "Triton",  "Charon"};
  // One star, nine planets and nineteen moons. Stops here on a mismatch, since the loop below
  // indexes by the length of the name list.
  ASSERT_EQ(s.bodies.size(), 29u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(s.bodies[i].name, names[i]);
  EXPECT_EQ(s.name, "Sun");
  EXPECT_EQ(s.star, ObjectId::named(0));
  EXPECT_EQ(s.positions.size(), 29u);
  EXPECT_EQ(s.terrain.size(), 29u);

  EXPECT_FALSE(s.bodies[0].parent);
  EXPECT_FALSE(s.bodies[0].orbit);
  for (size_t i = 1; i <= 9; ++i) EXPECT_EQ(s.bodies[i].parent, 0u);
  // Each moon hangs under the planet its row names.
  for (size_t m = 0; m < SOLAR_MOONS.size(); ++m) {
    // Moons follow the Sun and the nine planets, so row m of the table is body 10 + m: row 0 is
    // the Moon, row 3 is Io at 13.
    const SystemBody& moon = s.bodies[10 + m];
    ASSERT_TRUE(moon.parent);
    EXPECT_EQ(s.bodies[*moon.parent].name, SOLAR_MOONS[m].parent);
    EXPECT_TRUE(moon.tidally_locked);
    EXPECT_EQ(moon.lunar_series, m == 0);
  }
}

TEST(SolarSystem, SunInEverySeed) {
  set_universe_seed(987654321);
  StarSystem s = solar();
  // Reset before the assertions, since a failing ASSERT leaves the test at once.
  set_universe_seed(0);
  ASSERT_EQ(s.bodies.size(), 29u);
  EXPECT_EQ(s.bodies[3].name, "Earth");
}

TEST(SolarSystem, RotationModels) {
  StarSystem s = solar();
  for (size_t i = 1; i <= 9; ++i) {
    bool retrograde = s.bodies[i].name == "Venus" || s.bodies[i].name == "Uranus";
    // A negative period stands for retrograde rotation. Pluto is in this range too and is expected
    // to be positive.
    EXPECT_EQ(s.bodies[i].rotation_period < 0, retrograde) << s.bodies[i].name;
    ASSERT_TRUE(s.bodies[i].rotation);
  }
  EXPECT_NEAR(s.bodies[3].rotation_period, 86164.1, 0.1);  // Earth's sidereal day
  // 25.38 days in seconds.
  EXPECT_EQ(s.bodies[0].rotation_period, 2192832);
  // The Sun's spin axis is its pole in the galactic frame.
  double ra = 286.13 * DEG_TO_RAD, dec = 63.87 * DEG_TO_RAD;
  // Turns right ascension and declination into a unit vector in the equatorial frame, then into
  // the galactic one.
  Vec3 pole = equatorial_to_galactic({std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)});
  EXPECT_NEAR(length(pole - s.bodies[0].spin_axis), 0, 1e-9);
  // Earth's pole is the equatorial pole; the Moon's axis lies near the ecliptic pole.
  EXPECT_NEAR(length(s.bodies[3].spin_axis - EQUATORIAL_TO_GALACTIC[2]), 0, 1e-12);
  // A cosine of 0.999 allows about 2.6 degrees; the Moon's axis is tilted by about 1.5.
  EXPECT_GT(dot(s.bodies[10].spin_axis, ECLIPTIC_POLE), 0.999);
}

TEST(SolarSystem, OrbitsAndPhysicalValues) {
  StarSystem s = solar();
  const SystemBody& earth = s.bodies[3];
  EXPECT_NEAR(earth.orbit->period / SECONDS_PER_DAY, 365.256, 0.01);
  // The balance with sunlight alone at Earth's distance, about 10 K below the real mean surface
  // temperature.
  EXPECT_NEAR(earth.temperature, 278.6, 0.01);
  EXPECT_EQ(earth.radius, 6371000);
  // A tolerance of 0 asks for the very same value: a moon has the temperature of its planet, here
  // Saturn.
  EXPECT_NEAR(s.bodies[index_of(s, "Titan")].temperature, s.bodies[6].temperature, 0);
  // Small moons are lumps: relief 0.12 of their radius.
  EXPECT_NEAR(s.bodies[index_of(s, "Phobos")].appearance.relief, 1352.4, 1e-9);
  EXPECT_NEAR(s.bodies[index_of(s, "Deimos")].appearance.relief, 744, 1e-9);
  // Mimas is past the size of a lump: 0.12 of its radius would be over 20 km.
  EXPECT_EQ(s.bodies[index_of(s, "Mimas")].appearance.relief, 3000);
  // Moons other than ours circle in their planet's equator plane.
  const SystemBody& io = s.bodies[index_of(s, "Io")];
  // Column 2 of the orbit frame is the normal of the orbit plane.
  EXPECT_NEAR(length(io.orbit->frame.column(2) - s.bodies[5].spin_axis), 0, 1e-9);

  std::vector<Vec3> p = body_positions(s.bodies, 0);
  // The Moon is near its farthest point at time 0, hence more than its mean distance of about
  // 384400 km.
  EXPECT_NEAR(length(p[10] - p[3]), 402428e3, 100e3);
  EXPECT_NEAR(length(p[3]) / ASTRONOMICAL_UNIT_M, 0.983, 0.002);  // near perihelion in January
}

TEST(SolarSystem, TerrainParams) {
  StarSystem s = solar();
  const TerrainParams& earth = s.terrain[3];
  EXPECT_EQ(earth.has_terrain, 1u);
  EXPECT_EQ(earth.kind, 3u);
  EXPECT_FLOAT_EQ(earth.sea_level, 0.56f);
  // The factor 2 is Earth's place among the planets counted from Mercury as 0, not its body index
  // 3. The seed comes to 0.484.
  EXPECT_FLOAT_EQ(earth.seed, 2 * 0.137f + 0.21f);
  EXPECT_EQ(s.terrain[0].has_terrain, 0u);
  EXPECT_EQ(s.terrain[5].has_terrain, 0u);  // Jupiter
  EXPECT_EQ(s.terrain[10].has_terrain, 1u);
  EXPECT_FLOAT_EQ(s.terrain[10].craters, 1.0f);
}

TEST(KnownBodyAppearance, TableAndDefault) {
  BodyAppearance saturn = known_body_appearance("Saturn", 5);
  ASSERT_TRUE(saturn.ring);
  EXPECT_EQ(saturn.ring->outer_radius, 136780000);
  ASSERT_TRUE(saturn.atmosphere);
  EXPECT_EQ(saturn.atmosphere->top_height, 472000);
  BodyAppearance titan = known_body_appearance("Titan", 32);
  EXPECT_EQ(titan.cloud_color, (Rgb{0.85f, 0.6f, 0.25f}));
  // A name outside the table gets a plain grey body, but its seed still follows the index passed
  // in.
  BodyAppearance unknown = known_body_appearance("Vulcan", 3);
  EXPECT_EQ(unknown.relief, 0);
  EXPECT_FALSE(unknown.atmosphere);
  EXPECT_EQ(unknown.color1, (Rgb{0.5f, 0.5f, 0.5f}));
  EXPECT_FLOAT_EQ(unknown.seed, 3 * 0.137f + 0.21f);
}

TEST(KnownBodyAppearance, RealMapsOfTheDataPack) {
  auto pack = std::make_shared<DataPackInfo>();
  // Has an auxiliary map but no colour map, which is not enough for Mars to get a map slot.
  PackTexture mars_without_colour;
  mars_without_colour.name = "mars";
  mars_without_colour.aux = "mars_aux.png";
  PackTexture earth;
  earth.name = "earth";
  earth.color = "earth.png";
  earth.clouds = "earth_clouds.png";
  earth.mean = {0.2f, 0.3f, 0.4f};
  PackTexture venus;
  venus.name = "venus";
  venus.color = "venus.png";
  venus.clouds = "venus_clouds.png";
  // The order matters: the map slots expected below are positions in this list, 1 for Earth and 2
  // for Venus.
  pack->textures = {mars_without_colour, earth, venus};
  data_pack_slot().set(pack);

  BodyAppearance e = known_body_appearance("Earth", 2);
  BodyAppearance v = known_body_appearance("Venus", 1);
  BodyAppearance m = known_body_appearance("Mars", 3);
  // Emptied before the assertions so that later tests see no pack.
  data_pack_slot().set(nullptr);

  // Until its maps are drawn a body keeps the look it has without a pack.
  EXPECT_EQ(e.map_slot, 1u);
  EXPECT_EQ(e.relief, 8800);
  EXPECT_FLOAT_EQ(e.sea_level, 0.56f);
  EXPECT_EQ(e.color1, (Rgb{0.42f, 0.36f, 0.22f}));
  EXPECT_EQ(v.relief, 8000);
  EXPECT_EQ(v.cloud_coverage, 1);

  const BodyAppearance em = with_real_map(e);
  // 0.15 of the 8800 m Earth has without its map.
  EXPECT_NEAR(em.relief, 1320, 1e-9);
  EXPECT_EQ(em.sea_level, 0);
  EXPECT_EQ(em.craters, 0);
  // The mean colour of the pack's texture. The slot is empty by now, so the appearance must have
  // carried it along.
  EXPECT_EQ(em.color1, (Rgb{0.2f, 0.3f, 0.4f}));
  EXPECT_FLOAT_EQ(em.cloud_coverage, 0.55f);
  EXPECT_EQ(em.color0, e.color0);
  EXPECT_EQ(v.map_slot, 2u);
  const BodyAppearance vm = with_real_map(v);
  EXPECT_EQ(vm.relief, 0);
  EXPECT_EQ(vm.cloud_coverage, 0);
  EXPECT_FALSE(m.map_slot);
  EXPECT_EQ(m.relief, 21000);
  // Without a map slot the appearance keeps its relief.
  EXPECT_EQ(with_real_map(m).relief, 21000);
}

TEST(StartView, NearEarthOnItsSunlitSideLookingAtIt) {
  StarSystem s = solar();
  double t0 = 8.1e8;
  // The view is worked out from the positions, so they must be set for the chosen time first.
  s.positions = body_positions(s.bodies, t0);
  StartView view = start_view(s);
  ASSERT_EQ(view.earth, 3u);
  Vec3 earth = s.positions[3];
  Vec3 camera = universe_pos_delta(view.position, s.origin);
  Vec3 from_earth = camera - earth;
  // Measured from Earth's centre: 3.4 radii is about 21661 km, or 2.4 radii above the surface.
  EXPECT_NEAR(length(from_earth), 3.4 * 6371000, 1e-3);
  // The Sun is at the origin of the positions, so -earth points at it. A cosine above 0.7 keeps
  // the camera within about 46 degrees of that direction.
  EXPECT_GT(dot(normalize_or_zero(from_earth), normalize_or_zero(-earth)), 0.7);  // sunlit side
  EXPECT_GT(from_earth.y, 0);
  EXPECT_NEAR(dot(quat_forward(view.orientation), normalize_or_zero(-from_earth)), 1, 1e-9);
}

TEST(StartView, WithoutEarthTheStarStandsIn) {
  StarSystem s;
  s.bodies.resize(1);
  s.bodies[0].name = "Sun";
  s.bodies[0].radius = 7e8;
  s.positions.resize(1);
  StartView view = start_view(s);
  // With no body named Earth the index falls back to 0, and the camera keeps 3.4 radii from that
  // body instead.
  EXPECT_EQ(view.earth, 0u);
  EXPECT_NEAR(length(universe_pos_delta(view.position, s.origin)), 3.4 * 7e8, 1e-3);
}

}  // namespace
}  // namespace kc
