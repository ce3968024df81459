#pragma once
// Value formatters: every number the program shows is turned into ASCII text
// by one of these pure functions. Decimal fractions are rounded to the nearest
// printable value, ties to even; not-a-number is "NaN" and infinities are
// "inf" and "-inf".

#include <string>

namespace kc {

// The text of a menu slider's value.
using ValueFormatter = std::string (*)(double);

// --- Slider formatters ----------------------------------------------------------
std::string fmt_2dp(double v);      // "0.35"
std::string fmt_percent(double v);  // fraction as "35%"
std::string fmt_3dp(double v);      // "0.045"
std::string fmt_degrees(double v);  // "60 deg"
std::string fmt_ev(double v);       // "+0.0 EV", always signed
std::string fmt_times(double v);    // "x1.00"
std::string fmt_kilo(double v);     // thousands as "90k"

// --- HUD formatters ---------------------------------------------------------------
// A plain quantity: "0", "1.23e5", "250", "3.14", "0.5000".
std::string fmt_number(double x);
// Rounded to a whole number: "26000", "-12"; a value that rounds to zero is
// "0", never "-0".
std::string fmt_whole(double x);
// Metres as m, km, AU, ly or Mly.
std::string fmt_distance(double metres);
// Seconds as s, min, h, d or yr (Julian years).
std::string fmt_duration(double seconds);
// Light-years: "4.2 ly", "4,247 ly", "1.00 million ly", "2.50 billion ly".
std::string fmt_light_years(double ly);
// Seconds since J2000 as "2000-01-01 12:00:00 UTC" (proleptic Gregorian);
// fractions of a second are dropped.
std::string fmt_utc_datetime(double t);
// fmt_distance, with feet and miles below 0.01 AU when imperial.
std::string fmt_distance_units(double metres, bool imperial);
// Metres per second as m/s, km/s, c, ly/s or kly/s; mph below 0.01 c when imperial.
std::string fmt_speed(double metres_per_second, bool imperial);

}  // namespace kc
