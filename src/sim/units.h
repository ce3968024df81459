#pragma once
// Units, physical constants and the fixed rotations of the galactic frame.
//
// The galactic frame is right-handed with its origin at the galactic centre,
// y toward galactic north and the Sun at (0, 65, 26000) light-years. From the
// conventional galactic axes (X toward the centre, Y toward l = 90 degrees, Z
// north): x = -Y, y = Z, z = -X.

#include "base/math/vec3.h"

namespace kc {

inline constexpr double LIGHT_YEAR_M = 9.4607304725808e15;
inline constexpr double ASTRONOMICAL_UNIT_M = 1.495978707e11;
inline constexpr double SECTOR_M = 1e12;
inline constexpr double SOLAR_RADIUS_M = 6.957e8;
inline constexpr double SOLAR_MASS_KG = 1.98847e30;
inline constexpr double SOLAR_LUMINOSITY_W = 3.828e26;
inline constexpr double GRAVITATIONAL_CONSTANT = 6.6743e-11;
inline constexpr double STEFAN_BOLTZMANN = 5.670374e-08;  // W m^-2 K^-4
inline constexpr double SUN_GM = 1.3271645320999998e20;
inline constexpr double J2000_UNIX_SECONDS = 946728000.0;
inline constexpr double SECONDS_PER_DAY = 86400.0;
inline constexpr double DAYS_PER_JULIAN_CENTURY = 36525.0;
inline constexpr double DEG_TO_RAD = 0.017453292519943295;
inline constexpr double PI = 3.14159265358979323846;
inline constexpr double TWO_PI = 2.0 * PI;
inline constexpr double EARTH_MASS_KG = 5.9722e24;
inline constexpr double EARTH_RADIUS_M = 6371000.0;
inline constexpr double JUPITER_MASS_KG = 1.8982e27;
inline constexpr double JUPITER_RADIUS_M = 6.9911e7;
inline constexpr Vec3 SUN_POSITION_LY{0.0, 65.0, 26000.0};

// Rotation from the J2000 equatorial frame into the galactic frame's axes,
// stored by columns: EQUATORIAL_TO_GALACTIC[i] is the image of equatorial axis i.
inline constexpr Vec3 EQUATORIAL_TO_GALACTIC[3] = {
    {-0.4941094279, -0.867666149, 0.0548755604},
    {0.44482963, -0.1980763734, 0.8734370902},
    {-0.7469822445, 0.4559837762, 0.4838350155},
};

constexpr Vec3 equatorial_to_galactic(const Vec3& e) {
  return EQUATORIAL_TO_GALACTIC[0] * e.x + EQUATORIAL_TO_GALACTIC[1] * e.y + EQUATORIAL_TO_GALACTIC[2] * e.z;
}

inline constexpr Vec3 ECLIPTIC_POLE{-0.8622858748933319, 0.4971471917257463, 0.09647662802428497};
inline constexpr Vec3 VERNAL_EQUINOX{-0.4941094279, -0.867666149, 0.0548755604};

}  // namespace kc
