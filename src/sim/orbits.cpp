/*
 * Turns orbital elements, spin data and a time in seconds into positions in metres and attitudes,
 * on galactic axes. body_positions walks the list once and adds a body's offset to its parent's
 * finished position, with body_relative_position choosing the lunar series, a Kepler ellipse or a
 * zero offset. On the ellipse path the time becomes a mean anomaly, then an eccentric anomaly,
 * then a point in the orbital plane that is turned into the orbit's frame. body_orientation works
 * from the spin data and asks for the position just when a tidally locked body has to face its
 * parent.
 */
#include "sim/orbits.h"

#include <cmath>

#include "base/numeric.h"
#include "sim/units.h"

namespace kc {

namespace {

// The axis least parallel to v, for building a perpendicular.
Vec3 least_parallel_axis(const Vec3& v) { return std::abs(v.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}; }

double sin_deg(double deg) { return std::sin(deg * DEG_TO_RAD); }
double cos_deg(double deg) { return std::cos(deg * DEG_TO_RAD); }

}  // namespace

const std::array<LunarTerm, 28> LUNAR_LONGITUDE_DISTANCE_TERMS = {{
    {0, 0, 1, 0, 6288774, -20905355},
    {2, 0, -1, 0, 1274027, -3699111},
    {2, 0, 0, 0, 658314, -2955968},
    {0, 0, 2, 0, 213618, -569925},
    {0, 1, 0, 0, -185116, 48888},
    {0, 0, 0, 2, -114332, -3149},
    {2, 0, -2, 0, 58793, 246158},
    {2, -1, -1, 0, 57066, -152138},
    {2, 0, 1, 0, 53322, -170733},
    {2, -1, 0, 0, 45758, -204586},
    {0, 1, -1, 0, -40923, -129620},
    {1, 0, 0, 0, -34720, 108743},
    {0, 1, 1, 0, -30383, 104755},
    {2, 0, 0, -2, 15327, 10321},
    {0, 0, 1, 2, -12528, 0},
    {0, 0, 1, -2, 10980, 79661},
    {4, 0, -1, 0, 10675, -34782},
    {0, 0, 3, 0, 10034, -23210},
    {4, 0, -2, 0, 8548, -21636},
    {2, 1, -1, 0, -7888, 24208},
    {2, 1, 0, 0, -6766, 30824},
    {1, 0, -1, 0, -5163, -8379},
    {1, 1, 0, 0, 4987, -16675},
    {2, -1, 1, 0, 4036, -12831},
    {2, 0, 2, 0, 3994, -10445},
    {4, 0, 0, 0, 3861, -11650},
    {2, 0, -3, 0, 3665, 14403},
    {0, 1, -2, 0, -2689, -7003},
}};

Matrix3 build_orbit_frame(const Vec3& pole, const Vec3& reference) {
  Vec3 z = normalize_or_zero(pole);
  Vec3 x = reference - z * dot(reference, z);
  // A reference along the pole loses its whole length in the projection above. The limit is on the
  // squared length, so it stands for a length of 1e-6.
  if (length_squared(x) < 1e-12) x = cross(z, least_parallel_axis(z));
  x = normalize_or_zero(x);
  Vec3 y = cross(z, x);
  Matrix3 m;
  // The axes become the columns, so frame * v takes orbit-frame components to galactic ones: (0,
  // 0, 1) comes out as the pole.
  for (int r = 0; r < 3; ++r) m.rows[r] = {x[r], y[r], z[r]};
  return m;
}

double eccentric_anomaly(double mean_anomaly, double eccentricity) {
  double e = eccentricity, M = mean_anomaly;
  // Near E = 0 the slope 1 - e cos E is as small as 1 - e, and a Newton step from there can
  // overshoot far. Starting at pi, where the slope is 1 + e, avoids that for long ellipses.
  double E = e < 0.8 ? M : PI;
  for (int step = 0; step < 30; ++step) {
    double d = (E - e * std::sin(E) - M) / (1.0 - e * std::cos(E));
    E -= d;
    if (std::abs(d) < 1e-13) break;
  }
  return E;
}

Vec3 kepler_position(const OrbitElements& orbit, double mean_anomaly) {
  double a = orbit.semi_major_axis, e = orbit.eccentricity;
  double E = eccentric_anomaly(mean_anomaly, e);
  // The parent sits at the focus, not the centre: E = 0 gives a(1 - e), the closest point, and E =
  // pi gives -a(1 + e).
  double xp = a * (std::cos(E) - e);
  double yp = a * std::sqrt(1.0 - e * e) * std::sin(E);

  double cn = std::cos(orbit.node), sn = std::sin(orbit.node);
  double cw = std::cos(orbit.arg_periapsis), sw = std::sin(orbit.arg_periapsis);
  double ci = std::cos(orbit.inclination), si = std::sin(orbit.inclination);
  Vec3 r{(cn * cw - sn * sw * ci) * xp + (-cn * sw - sn * cw * ci) * yp,
         (sn * cw + cn * sw * ci) * xp + (cn * cw * ci - sn * sw) * yp,
         si * (sw * xp + cw * yp)};
  return orbit.frame * r;
}

double mean_anomaly_at(const OrbitElements& orbit, double t) {
  double M = std::fmod(TWO_PI * t / orbit.period + orbit.mean_anomaly_epoch, TWO_PI);
  // fmod keeps the sign of its first operand, so times before the epoch can come out negative: a
  // quarter period back with a zero epoch anomaly gives -pi/2, moved to 3 pi/2.
  return M < 0 ? M + TWO_PI : M;
}

Vec3 lunar_position(double t) {
  double T = t / 3155760000.0;
  double Mp = 134.9633964 + 477198.8675055 * T;
  double F = 93.272095 + 483202.0175233 * T;
  double D = 297.8501921 + 445267.1114034 * T;
  double M = 357.5291092 + 35999.0502909 * T;
  double Lp = 218.3164477 + 481267.88123421 * T;
  double A1 = 119.75 + 131.849 * T;
  double A2 = 53.09 + 479264.29 * T;
  double A3 = 313.45 + 481266.484 * T;
  double E = 1.0 - 0.002516 * T;

  double sum_l = 0, sum_r = 0;
  for (const LunarTerm& term : LUNAR_LONGITUDE_DISTANCE_TERMS) {
    double arg = D * term.d + M * term.m + Mp * term.m_prime + F * term.f;
    double factor = 1.0;
    // A term takes one factor of E per multiple of M, whatever the sign; the table holds -1, 0 and
    // 1 there.
    for (int32_t k = std::abs(saturating_cast<int32_t>(term.m)); k > 0; --k) factor *= E;
    sum_l += factor * term.longitude * sin_deg(arg);
    sum_r += factor * term.distance * cos_deg(arg);
  }
  sum_l += 3958 * sin_deg(A1) + 1962 * sin_deg(Lp - F) + 318 * sin_deg(A2);

  double sum_b = 5128122 * sin_deg(F) + 280602 * sin_deg(Mp + F) + 277693 * sin_deg(Mp - F) +
                 173237 * sin_deg(2 * D - F) + 55413 * sin_deg(2 * D - Mp + F) + 46271 * sin_deg(2 * D - Mp - F) +
                 32573 * sin_deg(2 * D + F) + 17198 * sin_deg(2 * Mp + F) + 9266 * sin_deg(2 * D + Mp - F) +
                 8822 * sin_deg(2 * Mp - F) + 8216 * E * sin_deg(2 * D - M - F) + 4324 * sin_deg(2 * D - 2 * Mp - F) +
                 4200 * sin_deg(2 * D + Mp + F) - 2235 * sin_deg(Lp) + 382 * sin_deg(A3) + 175 * sin_deg(A1 - F) +
                 175 * sin_deg(A1 + F) + 127 * sin_deg(Lp - Mp) - 115 * sin_deg(Lp + Mp);

  // The last term takes out the precession since J2000, about 0.7 degree in half a century,
  // because the fixed axes used below are those of J2000.
  double lambda = Lp + sum_l / 1e6 - 1.3969713 * T;
  double beta = sum_b / 1e6;
  double distance = (385000.56 + sum_r / 1000.0) * 1000.0;

  constexpr double cos_eps = 0.9174820628405731, sin_eps = 0.3977771541526823;
  double cb = cos_deg(beta), sb = sin_deg(beta), cl = cos_deg(lambda), sl = sin_deg(lambda);
  Vec3 equatorial{cb * cl, cb * sl * cos_eps - sb * sin_eps, sb * cos_eps + cb * sl * sin_eps};
  return equatorial_to_galactic(equatorial) * distance;
}

Vec3 body_relative_position(const SystemBody& body, double t) {
  // Tested before the orbit because the Moon carries both, and its ellipse would otherwise win.
  if (body.lunar_series) return lunar_position(t);
  if (body.orbit) return kepler_position(*body.orbit, mean_anomaly_at(*body.orbit, t));
  return {};
}

std::vector<Vec3> body_positions(std::span<const SystemBody> bodies, double t) {
  std::vector<Vec3> positions(bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::optional<size_t>& parent = bodies[i].parent;
    // Parents precede their children; a later "parent" would not be placed yet.
    if (parent && *parent < i) positions[i] = positions[*parent] + body_relative_position(bodies[i], t);
  }
  return positions;
}

BodyBasis body_orientation(const SystemBody& body, double t) {
  Vec3 pole = normalize_or_zero(body.spin_axis);
  Vec3 node;
  double angle;
  if (body.rotation) {
    double ra = body.rotation->pole_ra_deg + 90.0;
    node = equatorial_to_galactic({cos_deg(ra), sin_deg(ra), 0});
    angle = (body.rotation->w0_deg + body.rotation->w_rate_deg_per_day * t / SECONDS_PER_DAY) * DEG_TO_RAD;
  } else {
    node = normalize_or_zero(cross(pole, least_parallel_axis(pole)));
    angle = body.rotation_period != 0 ? body.rotation_phase + TWO_PI * t / body.rotation_period
                                      : body.rotation_phase;
  }
  if (length_squared(node) < 1e-20) node = normalize_or_zero(cross(pole, least_parallel_axis(pole)));
  // At angle 0 this is the node, and a growing angle carries it counterclockwise about the pole; a
  // negative rate or period turns it backwards.
  Vec3 prime = node * std::cos(angle) + cross(pole, node) * std::sin(angle);

  if (body.tidally_locked && body.parent) {
    Vec3 to_parent = -body_relative_position(body, t);
    Vec3 in_equator = to_parent - pole * dot(to_parent, pole);
    // With the parent exactly over a pole nothing is left in the equator plane, and the prime from
    // the spin angle stays.
    if (length_squared(in_equator) > 0) prime = normalize_or_zero(in_equator);
  }
  return {prime, pole, cross(prime, pole)};
}

}  // namespace kc
