/*
 * Assembles the solar system from two constant tables into one list: the star at index 0, the
 * planets at 1 to 9 in table order, then the moons. planet_body and moon_body convert the rows
 * from astronomical units, kilometres, degrees and days to metres, radians and seconds. A moon
 * also takes its orbit plane, spin axis and temperature from its planet, which therefore has to be
 * built first; the Moon has its own plane and axis. The order also serves body_positions, which
 * needs parents ahead of their children.
 */
#include "sim/solar_system.h"

#include <cmath>

#include <fmt/format.h>

#include "base/crash.h"
#include "sim/orbits.h"
#include "sim/units.h"

namespace kc {

// J2000 elements against the ecliptic; poles and rotation after the IAU models.
const std::array<PlanetRow, 9> SOLAR_PLANETS = {{
    {"Mercury", 0.38709927, 0.20563593, 7.00497902, 252.2503235, 77.45779628, 48.33076593, 149472.67411175, 2439.7, 3.301e23,
     281.0103, 61.4155, 329.5988, 6.1385108, BodyKind::Barren},
    {"Venus", 0.72333566, 0.00677672, 3.39467605, 181.9790995, 131.60246718, 76.67984255, 58517.81538729, 6051.8, 4.867e24,
     272.76, 67.16, 160.2, -1.4813688, BodyKind::Greenhouse},
    {"Earth", 1.00000261, 0.01671123, -1.531e-05, 100.46457166, 102.93768193, 0, 35999.37244981, 6371, 5.972e24,
     0, 90, 190.147, 360.9856235, BodyKind::Terra},
    {"Mars", 1.52371034, 0.0933941, 1.84969142, -4.55343205, -23.94362959, 49.55953891, 19140.30268499, 3389.5, 6.417e23,
     317.269202, 54.432516, 176.049863, 350.891982443, BodyKind::Desert},
    {"Jupiter", 5.202887, 0.04838624, 1.30439695, 34.39644051, 14.72847983, 100.47390909, 3034.74612775, 69911, 1.898e27,
     268.056595, 64.495303, 284.95, 870.536, BodyKind::GasGiant},
    {"Saturn", 9.53667594, 0.05386179, 2.48599187, 49.95424423, 92.59887831, 113.66242448, 1222.49362201, 58232, 5.683e26,
     40.589, 83.537, 38.9, 810.7939024, BodyKind::GasGiant},
    {"Uranus", 19.18916464, 0.04725744, 0.77263783, 313.23810451, 170.9542763, 74.01692503, 428.48202785, 25362, 8.681e25,
     257.311, -15.175, 203.81, -501.1600928, BodyKind::IceGiant},
    {"Neptune", 30.06992276, 0.00859048, 1.77004347, -55.12002969, 44.96476227, 131.78422574, 218.45945325, 24622, 1.024e26,
     299.36, 43.46, 249.978, 541.1397757, BodyKind::IceGiant},
    {"Pluto", 39.48211675, 0.2488273, 17.14001206, 238.92903833, 224.06891629, 110.30393684, 145.20780515, 1188.3, 1.303e22,
     132.993, -6.163, 302.695, 56.3625225, BodyKind::Ice},
}};

// The second column must spell a planet's name exactly as SOLAR_PLANETS does, because solar_system
// finds the parent by comparing strings.
const std::array<MoonRow, 19> SOLAR_MOONS = {{
    {"Moon", "Earth", 384400, 0.0554, 318.15, 135.27, 5.16, 125.08, 27.321662, 1737.4, 7.342e22, BodyKind::Barren},
    {"Phobos", "Mars", 9375, 0.015, 216.3, 189.7, 1.1, 169.2, 0.3189102, 11.27, 1.066e16, BodyKind::Barren},
    {"Deimos", "Mars", 23457, 0.0002, 0, 205, 1.8, 54.3, 1.26244, 6.2, 1.476e15, BodyKind::Barren},
    {"Io", "Jupiter", 421800, 0.004, 49.1, 330.9, 0, 0, 1.769137786, 1821.6, 8.93e22, BodyKind::Desert},
    {"Europa", "Jupiter", 671100, 0.009, 45, 345.4, 0.5, 184, 3.551181, 1560.8, 4.8e22, BodyKind::Ice},
    {"Ganymede", "Jupiter", 1070400, 0.001, 198.3, 324.8, 0.2, 58.5, 7.154553, 2634.1, 1.48e23, BodyKind::Ice},
    {"Callisto", "Jupiter", 1882700, 0.007, 43.8, 87.4, 0.3, 309.1, 16.689018, 2410.3, 1.08e23, BodyKind::Barren},
    {"Mimas", "Saturn", 186000, 0.02, 160.4, 275.3, 1.6, 66.2, 0.942422, 198.2, 3.75e19, BodyKind::Ice},
    {"Enceladus", "Saturn", 238400, 0.005, 119.5, 57, 0, 0, 1.370218, 252.1, 1.08e20, BodyKind::Ice},
    {"Tethys", "Saturn", 295000, 0.001, 335.3, 0, 1.1, 273, 1.887802, 531.1, 6.17e20, BodyKind::Ice},
    {"Dione", "Saturn", 377700, 0.002, 116, 212, 0, 0, 2.736915, 561.4, 1.095e21, BodyKind::Ice},
    {"Rhea", "Saturn", 527200, 0.001, 44.3, 31.5, 0.3, 133.7, 4.518212, 763.8, 2.306e21, BodyKind::Ice},
    {"Titan", "Saturn", 1221900, 0.029, 78.3, 11.7, 0.3, 78.6, 15.945421, 2574.7, 1.345e23, BodyKind::Greenhouse},
    {"Iapetus", "Saturn", 3561700, 0.028, 254.5, 74.8, 7.6, 86.5, 79.3215, 734.5, 1.806e21, BodyKind::Barren},
    {"Miranda", "Uranus", 129390, 0.0013, 68, 311, 4.232, 326, 1.413479, 235.8, 6.4e19, BodyKind::Ice},
    {"Titania", "Uranus", 435910, 0.0011, 284, 24, 0.34, 99, 8.705867, 788.4, 3.4e21, BodyKind::Ice},
    {"Oberon", "Uranus", 583520, 0.0014, 104, 283, 0.058, 279, 13.463234, 761.4, 3.08e21, BodyKind::Barren},
    {"Triton", "Neptune", 354759, 1.6e-05, 0, 264, 156.885, 177, 5.876854, 1353.4, 2.14e22, BodyKind::Ice},
    {"Charon", "Pluto", 19591, 0.0002, 0, 147, 0.08, 223, 6.38723, 606, 1.586e21, BodyKind::Ice},
}};

namespace {

constexpr Vec3 SUN_SPIN_AXIS{-0.9192895067494707, 0.38701951192098744, 0.07157304114274571};
constexpr Vec3 MOON_SPIN_AXIS{-0.8623099696622486, 0.4971780363008515, 0.09610159456245687};
constexpr PoleRotation SUN_ROTATION{286.13, 63.87, 84.176, 14.1844};

Vec3 pole_direction(double ra_deg, double dec_deg) {
  double ra = ra_deg * DEG_TO_RAD, dec = dec_deg * DEG_TO_RAD;
  return equatorial_to_galactic({std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)});
}

// The ascending node of a body's equator on the Earth's equator, galactic frame.
Vec3 equator_node(double pole_ra_deg) {
  double ra = (pole_ra_deg + 90.0) * DEG_TO_RAD;
  return equatorial_to_galactic({std::cos(ra), std::sin(ra), 0});
}

SystemBody planet_body(const PlanetRow& row, size_t position, const Matrix3& ecliptic) {
  SystemBody b;
  b.parent = 0;
  double a = row.a_au * ASTRONOMICAL_UNIT_M;
  OrbitElements o;
  o.semi_major_axis = a;
  o.eccentricity = row.eccentricity;
  o.inclination = row.inclination_deg * DEG_TO_RAD;
  o.node = row.node_deg * DEG_TO_RAD;
  // The table's perihelion longitude is the node angle plus the argument of periapsis, so the node
  // comes off: Mercury has 77.458 - 48.331 = 29.127 degrees.
  o.arg_periapsis = (row.perihelion_longitude_deg - row.node_deg) * DEG_TO_RAD;
  // Can be negative, as for the Earth with 100.465 - 102.938 = -2.473 degrees; mean_anomaly_at
  // folds it into one turn.
  o.mean_anomaly_epoch = (row.mean_longitude_deg - row.perihelion_longitude_deg) * DEG_TO_RAD;
  // The rate is in degrees per century, so 360 / rate is a period in centuries: about 0.0100002
  // for the Earth, or 365.26 days.
  o.period = 360.0 / row.mean_longitude_rate_deg_per_century * DAYS_PER_JULIAN_CENTURY * SECONDS_PER_DAY;
  o.frame = ecliptic;
  b.orbit = o;
  b.appearance = known_body_appearance(row.name, static_cast<float>(position));
  b.rotation = PoleRotation{row.pole_ra_deg, row.pole_dec_deg, row.w0_deg, row.rate_deg_per_day};
  b.name = std::string(row.name);
  b.radius = row.radius_km * 1000.0;
  b.mass = row.mass_kg;
  b.spin_axis = pole_direction(row.pole_ra_deg, row.pole_dec_deg);
  // Keeps the sign of the rate, so Venus gets about -243 days. With rotation set, body_orientation
  // goes by the rate and not by this value.
  b.rotation_period = 360.0 / row.rate_deg_per_day * SECONDS_PER_DAY;
  // The same formula as for generated planets with a luminosity of 1; Jupiter at 5.2 AU gets about
  // 122 K.
  b.temperature = 278.6 / std::sqrt(row.a_au);
  b.kind = row.kind;
  return b;
}

SystemBody moon_body(const MoonRow& row, size_t position, size_t parent_index, const SystemBody& parent,
                     const Matrix3& ecliptic) {
  SystemBody b;
  b.parent = parent_index;
  // This name turns on the lunar series, the ecliptic frame and the Moon's own spin axis, so
  // renaming the row would switch off all three.
  bool is_moon = row.name == "Moon";
  OrbitElements o;
  o.semi_major_axis = row.a_km * 1000.0;
  o.eccentricity = row.eccentricity;
  o.arg_periapsis = row.arg_periapsis_deg * DEG_TO_RAD;
  o.mean_anomaly_epoch = row.mean_anomaly_deg * DEG_TO_RAD;
  o.inclination = row.inclination_deg * DEG_TO_RAD;
  o.node = row.node_deg * DEG_TO_RAD;
  o.period = row.period_days * SECONDS_PER_DAY;
  // Other moons' elements are given against their planet's equator.
  Vec3 reference = parent.rotation ? equator_node(parent.rotation->pole_ra_deg) : Vec3{1, 0, 0};
  // The x axis points at the node of the planet's equator, from which the moon's node angle is
  // then counted. The Moon gets an ellipse too, although body_relative_position prefers the
  // series.
  o.frame = is_moon ? ecliptic : build_orbit_frame(parent.spin_axis, reference);
  b.orbit = o;
  b.appearance = known_body_appearance(row.name, static_cast<float>(position + 20));
  b.name = std::string(row.name);
  // The relief below is 12 percent of this, so it has to be set first; Phobos at 11.27 km gets
  // about 1352 m.
  b.radius = row.radius_km * 1000.0;
  // Small moons are irregular lumps rather than spheres.
  if (row.radius_km < 50) b.appearance.relief = b.appearance.map_look.relief = 0.12 * b.radius;
  b.mass = row.mass_kg;
  b.spin_axis = is_moon ? MOON_SPIN_AXIS : parent.spin_axis;
  b.rotation_period = o.period;
  b.temperature = parent.temperature;
  // Makes body_orientation turn longitude zero toward the planet; the angle from rotation_period
  // then counts just when the planet stands over a pole.
  b.tidally_locked = true;
  b.lunar_series = is_moon;
  b.kind = row.kind;
  return b;
}

}  // namespace

PlanetarySystem solar_system(const StarRecord& sun) {
  PlanetarySystem system{"Sun", {}};
  std::vector<SystemBody>& bodies = system.bodies;
  // Room for 1 + 9 + 19 bodies, so the later appends do not move the list and the star reference
  // stays valid.
  bodies.reserve(1 + SOLAR_PLANETS.size() + SOLAR_MOONS.size());

  SystemBody& star = bodies.emplace_back(star_body(sun, "Sun", 0.37f, SUN_SPIN_AXIS));
  // In seconds, 25.38 days, in step with the 14.1844 degrees per day of SUN_ROTATION; change both
  // together.
  star.rotation_period = 2192832;
  star.rotation = SUN_ROTATION;

  Matrix3 ecliptic = build_orbit_frame(ECLIPTIC_POLE, VERNAL_EQUINOX);
  for (size_t i = 0; i < SOLAR_PLANETS.size(); ++i) bodies.push_back(planet_body(SOLAR_PLANETS[i], i, ecliptic));
  for (size_t i = 0; i < SOLAR_MOONS.size(); ++i) {
    const MoonRow& row = SOLAR_MOONS[i];
    // Index 0 is the star, so the search starts at the first planet. It stops after the ninth,
    // before the moons already appended, and an unknown name leaves parent at 10, which is
    // reported below.
    size_t parent = 1;
    while (parent <= SOLAR_PLANETS.size() && bodies[parent].name != row.parent) ++parent;
    if (parent > SOLAR_PLANETS.size()) fail(fmt::format("moon {} names no planet", row.name));
    bodies.push_back(moon_body(row, i, parent, bodies[parent], ecliptic));
  }
  return system;
}

}  // namespace kc
