/*
 * Turns numbers into display text without keeping any state. fixed, fixed_signed and scientific do
 * the rounding, and the public formatters scale the value and add a suffix. Where a unit depends
 * on size, it is chosen before rounding, so 999.96 m reads "1000.0 m" and not "1.00 km".
 */
#include "ui/format.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numeric.h"
#include "sim/units.h"

namespace kc {
namespace {

// fmt rounds the exact binary value, ties to even, and writes infinities as
// "inf"; only its "nan" differs from the program's spelling.
std::string fixed(double x, int digits) {
  if (std::isnan(x)) return "NaN";
  return fmt::format("{:.{}f}", x, digits);
}

std::string fixed_signed(double x, int digits) {
  if (std::isnan(x)) return "NaN";
  return fmt::format("{:+.{}f}", x, digits);
}

// "1.50e6", "2.00e-4": fmt's mantissa, with the exponent written without a
// plus sign or leading zeros.
std::string scientific(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  const std::string s = fmt::format("{:.2e}", x);  // "-1.50e+06"
  const size_t e = s.find('e');
  std::string out = s.substr(0, e + 1);
  size_t i = e + 1;
  if (s[i] == '-') out += '-';
  // The exponent always has a sign, so this steps past it either way. The loop after it keeps the
  // last digit, so "e+00" becomes "e0".
  ++i;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  out += s.substr(i);
  return out;
}

constexpr double MILE_M = 1609.344;
constexpr double FOOT_M = 0.3048;
constexpr double MPH_PER_METRE_PER_SECOND = 2.236936;
constexpr double SPEED_OF_LIGHT = 299792458.0;
constexpr double JULIAN_YEAR_S = 31557600.0;

}  // namespace

// --- Slider formatters ----------------------------------------------------------

std::string fmt_2dp(double v) { return fixed(v, 2); }
std::string fmt_percent(double v) { return fixed(v * 100, 0) + "%"; }
std::string fmt_3dp(double v) { return fixed(v, 3); }
std::string fmt_degrees(double v) { return fixed(v, 0) + " deg"; }
std::string fmt_ev(double v) { return fixed_signed(v, 1) + " EV"; }
std::string fmt_times(double v) { return "x" + fixed(v, 2); }
// Ties go to the even digit, so 2500 reads "2k" and 3500 reads "4k".
std::string fmt_kilo(double v) { return fixed(v / 1000, 0) + "k"; }

// --- HUD formatters ---------------------------------------------------------------

std::string fmt_number(double x) {
  const double a = std::fabs(x);
  // Zero must be caught here, or the test for small values would write it as "0.00e0".
  if (x == 0) return "0";
  if (a >= 100000 || a < 0.001) return scientific(x);
  if (a >= 100) return fixed(x, 0);
  if (a >= 1) return fixed(x, 2);
  return fixed(x, 4);
}

std::string fmt_whole(double x) {
  std::string text = fixed(x, 0);
  // Values such as -0.4 round to "-0".
  if (text == "-0") text = "0";
  return text;
}

std::string fmt_distance(double x) {
  // The size picks the unit, so negative distances keep their sign and scale alike. NaN fails each
  // comparison and reaches the last line.
  const double a = std::fabs(x);
  if (a < 1000) return fixed(x, 1) + " m";
  if (a < 1e7) return fixed(x / 1000, 2) + " km";
  if (a < ASTRONOMICAL_UNIT_M / 100) return fixed(x / 1000, 0) + " km";
  if (a < LIGHT_YEAR_M / 10) return fixed(x / ASTRONOMICAL_UNIT_M, 3) + " AU";
  if (a < LIGHT_YEAR_M * 1e6) return fixed(x / LIGHT_YEAR_M, 3) + " ly";
  return fixed(x / LIGHT_YEAR_M / 1000000, 3) + " Mly";
}

std::string fmt_duration(double x) {
  const double a = std::fabs(x);
  // Each unit starts at two of its own: 120 s reads "2.0 min", and 63115200 s, two Julian years,
  // reads "2.00 yr".
  if (a < 120) return fixed(x, 1) + " s";
  if (a < 7200) return fixed(x / 60, 1) + " min";
  if (a < 172800) return fixed(x / 3600, 2) + " h";
  if (a < 63115200) return fixed(x / SECONDS_PER_DAY, 2) + " d";
  return fixed(x / JULIAN_YEAR_S, 2) + " yr";
}

std::string fmt_light_years(double x) {
  // The tests use the signed value, so a negative distance is written in plain light-years.
  if (x >= 1e9) return fixed(x / 1e9, 2) + " billion ly";
  if (x >= 1e6) return fixed(x / 1e6, 2) + " million ly";
  if (x >= 1000) {
    // Whole light-years with a thousands separator, halves rounded up.
    const uint64_t n = saturating_cast<uint64_t>(std::round(x));
    // The lower group is padded with zeros: 4007 gives "4,007 ly".
    return fmt::format("{},{:03} ly", n / 1000, n % 1000);
  }
  return fixed(x, 1) + " ly";
}

std::string fmt_utc_datetime(double t) {
  const double u = t + J2000_UNIX_SECONDS;
  // floor keeps the time of day non-negative before 1970: u = -1 gives day -1 and r = 86399, or
  // 23:59:59.
  const double days_f = std::floor(u / SECONDS_PER_DAY);
  const double r = u - SECONDS_PER_DAY * days_f;

  // Past 2^53 days a double holds no whole day count anyway; the bound keeps
  // the calendar arithmetic below far from overflow for any input.
  constexpr int64_t MAX_DAYS = int64_t{1} << 53;
  const int64_t days = std::clamp(saturating_cast<int64_t>(days_f), -MAX_DAYS, MAX_DAYS);

  // Days since 1970-01-01 to a proleptic Gregorian date, in 400-year eras
  // that start on 0000-03-01.
  const int64_t z = days + 719468;
  // Division truncates toward zero, so negative days are shifted first: z = -1 gives era -1 and
  // doe 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Removing the era's leap days first makes 365 a valid divisor. For t = 0, days is 10957, z
  // 730425, era 4, doe 146037 and yoe 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years start in March, which puts the leap day last; five months from March span 153 days. In
  // the same example doy is 306 and mp 10, giving day 1 of month 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so 399 + 1600 + 1 gives
  // 2000.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  const double hours = std::floor(r / 3600);
  const double r2 = r - 3600 * hours;
  const double minutes = std::floor(r2 / 60);
  const double seconds = r2 - 60 * minutes;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", year, month, day, saturating_cast<int32_t>(hours),
                     saturating_cast<int32_t>(minutes), saturating_cast<int32_t>(seconds));
}

std::string fmt_distance_units(double x, bool imperial) {
  if (imperial) {
    const double a = std::fabs(x);
    if (a < MILE_M) return fixed(x / FOOT_M, 0) + " ft";
    // fmt_distance changes to AU at this same limit, so larger distances read the same in both
    // systems.
    if (a < ASTRONOMICAL_UNIT_M / 100) return fixed(x / MILE_M, 1) + " mi";
  }
  return fmt_distance(x);
}

std::string fmt_speed(double v, bool imperial) {
  const double a = std::fabs(v);
  if (imperial && a < SPEED_OF_LIGHT / 100) return fixed(v * MPH_PER_METRE_PER_SECOND, 1) + " mph";
  if (a < 1000) return fixed(v, 1) + " m/s";
  if (a < SPEED_OF_LIGHT / 100) return fixed(v / 1000, 1) + " km/s";
  // Each unit takes over where it reaches 1, so no speed reads 0.00.
  if (a < LIGHT_YEAR_M) return fixed(v / SPEED_OF_LIGHT, 3) + " c";
  // LIGHT_YEAR_M stands for a speed here, one light-year per second.
  if (a < LIGHT_YEAR_M * 1000) return fixed(v / LIGHT_YEAR_M, 2) + " ly/s";
  return fixed(v / LIGHT_YEAR_M / 1000, 2) + " kly/s";
}

}  // namespace kc
