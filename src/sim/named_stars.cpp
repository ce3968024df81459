#include "sim/named_stars.h"

#include <cmath>

#include "sim/star_colour.h"
#include "sim/units.h"

namespace kc {
namespace {

// Galactic position of a star at RA/Dec and distance d from the Sun. The rows
// take an equatorial unit vector to the conventional galactic axes (X toward
// the centre, Y toward l = 90 degrees, Z north), which map to the galactic
// frame as (-Y, Z + 65, 26000 - X).
Vec3 sky_position(double ra_hours, double dec_degrees, double d) {
  double ra = ra_hours * 15.0 * PI / 180.0;
  double dec = dec_degrees * PI / 180.0;
  Vec3 e{std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)};
  constexpr Vec3 R0{-0.0548755604, -0.8734370902, -0.4838350155};
  constexpr Vec3 R1{0.4941094279, -0.44482963, 0.7469822445};
  constexpr Vec3 R2{-0.867666149, -0.1980763734, 0.4559837762};
  double g0 = dot(R0, e), g1 = dot(R1, e), g2 = dot(R2, e);
  return {-g1 * d, g2 * d + 65.0, 26000.0 - g0 * d};
}

}  // namespace

StarRecord named_star_record(uint16_t row) {
  const NamedStar& s = NAMED_STARS[row];
  StarRecord r;
  if (s.distance_ly <= 0) {
    r.position = SUN_POSITION_LY;
  } else if (s.name == "Sagittarius A*") {
    // The table's distance is only approximate; the black hole is the centre.
    r.position = {0, 0, 0};
  } else {
    r.position = sky_position(s.ra_hours, s.dec_degrees, s.distance_ly);
  }
  r.id = ObjectId::named(row);
  r.mass = s.mass;
  r.radius = s.radius;
  r.luminosity = s.luminosity;
  r.temperature = s.temperature;
  r.star_class = star_class_from_code(s.star_class);
  r.brightness_luminosity = s.luminosity;
  r.colour = blackbody_colour(s.temperature);
  return r;
}

}  // namespace kc
