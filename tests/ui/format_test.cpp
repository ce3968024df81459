/*
 * Pins the exact text of the number formatters: slider values, plain numbers, distances,
 * durations, speeds and calendar dates. Most tables form a ladder, with values on or next to the
 * point where the unit or the number of decimals changes. They also show whether rounding comes
 * before or after that choice, and what happens to negative, NaN and infinite input. A change to
 * any threshold or rounding rule should show up here as a changed string.
 */
#include "ui/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kc {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

struct Case {
  double value;
  const char* text;
};

// Taking a plain function pointer also holds each formatter to the signature std::string(double).
void expect_all(std::string (*f)(double), std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(f(c.value), c.text) << "of " << c.value;
}

TEST(SliderFormatters, Texts) {
  expect_all(fmt_2dp, {{0.35, "0.35"}, {1, "1.00"}, {-3.5, "-3.50"}, {NaN, "NaN"}});
  expect_all(fmt_percent, {{0.35, "35%"}, {1, "100%"}, {0.004, "0%"}});
  expect_all(fmt_3dp, {{0.045, "0.045"}, {0.3, "0.300"}});
  expect_all(fmt_degrees, {{60, "60 deg"}, {119.6, "120 deg"}});
  // The sign is written for zero and positive values too, so an exposure always reads as an
  // offset.
  expect_all(fmt_ev, {{0, "+0.0 EV"}, {1.5, "+1.5 EV"}, {-2, "-2.0 EV"}, {NaN, "NaN EV"}, {INF, "+inf EV"}});
  expect_all(fmt_times, {{1, "x1.00"}, {0.25, "x0.25"}});
  expect_all(fmt_kilo, {{90000, "90k"}, {400000, "400k"}, {20000, "20k"}});
  // Every slider formatter fits the slider's formatter type.
  ValueFormatter f = fmt_percent;
  EXPECT_EQ(f(0.5), "50%");
}

TEST(FmtNumber, Ladder) {
  // The size without its sign picks the form: an exponent from 100000 up and below 0.001,
  // otherwise fewer decimals as the number grows. 0.5 gets four, 12.5 gets two and 250 gets none.
  // Zero is an exception to the lower limit and prints as a bare 0.
  expect_all(fmt_number, {
                             {0, "0"},
                             {-0.0, "0"},
                             {123456, "1.23e5"},
                             {100000, "1.00e5"},
                             {99999.9, "100000"},   // rounded after the test
                             {0.0005, "5.00e-4"},
                             {0.001, "0.0010"},
                             {-3.25e12, "-3.25e12"},
                             {1.5e-300, "1.50e-300"},
                             {999499, "9.99e5"},
                             {9.996e5, "1.00e6"},   // rounding carries into the exponent
                             {250, "250"},
                             {3.14159, "3.14"},
                             {0.5, "0.5000"},
                             {-12.5, "-12.50"},
                             {NaN, "NaN"},
                             {INF, "inf"},
                             {-INF, "-inf"},
                         });
}

TEST(FmtWhole, NoMinusZero) {
  // Small negative values round to minus zero, and the sign must go after rounding: -0.3 gives 0
  // while -0.51 gives -1.
  expect_all(fmt_whole, {
                            {26000, "26000"},
                            {65.4, "65"},
                            {-12.6, "-13"},
                            {-0.3, "0"},
                            {-0.5, "0"},  // ties to even
                            {-0.0, "0"},
                            {0.4, "0"},
                            {-0.51, "-1"},
                            {-974911193547481.0, "-974911193547481"},
                            {NaN, "NaN"},
                            {-INF, "-inf"},
                        });
}

TEST(FmtDistance, Ladder) {
  // The unit follows the size without its sign, so -999 stays in metres. 1e7 m is still in
  // kilometres but loses its decimals. NaN fails every comparison and so ends in the last unit,
  // Mly.
  expect_all(fmt_distance, {
                               {999, "999.0 m"},
                               {-999, "-999.0 m"},
                               {1000, "1.00 km"},
                               {9999999, "10000.00 km"},
                               {1e7, "10000 km"},
                               {1.5e9, "0.010 AU"},
                               {149597870700, "1.000 AU"},
                               {1e15, "0.106 ly"},
                               {-1e15, "-0.106 ly"},
                               {9460730472580800, "1.000 ly"},
                               {9.4607304725808e21, "1.000 Mly"},
                               {NaN, "NaN Mly"},
                           });
}

TEST(FmtDuration, Ladder) {
  // A unit takes over at two of itself, not at one: 119.9 s stays in seconds and 120 s becomes 2.0
  // min. The year is 365.25 days, so two of them are 63115200 s.
  expect_all(fmt_duration, {
                               {119.9, "119.9 s"},
                               {-5, "-5.0 s"},
                               {120, "2.0 min"},
                               {7200, "2.00 h"},
                               {172800, "2.00 d"},
                               {63115200, "2.00 yr"},
                           });
}

TEST(FmtLightYears, Ladder) {
  // Halves go away from zero here, unlike the ties to even of fmt_whole. NaN stays in plain ly,
  // whereas fmt_distance gives it the largest unit.
  expect_all(fmt_light_years, {
                                  {4.2465, "4.2 ly"},
                                  {999.96, "1000.0 ly"},  // the test is on the unrounded value
                                  {1000, "1,000 ly"},
                                  {4246.6, "4,247 ly"},
                                  {12000.2, "12,000 ly"},
                                  {1000.5, "1,001 ly"},  // halves away from zero
                                  {999999.6, "1000,000 ly"},
                                  {1e6, "1.00 million ly"},
                                  {2.5e9, "2.50 billion ly"},
                                  {-5, "-5.0 ly"},
                                  {-2e9, "-2000000000.0 ly"},
                                  {NaN, "NaN ly"},
                                  {INF, "inf billion ly"},
                              });
}

TEST(FmtUtcDatetime, Calendar) {
  // Time 0 is noon on 1 January 2000, so a midnight lies 43200 s off a whole number of days. 2000
  // is a leap year: 366 days lead to the same date in 2001, and 59 days less half a day lead to 29
  // February. Dropping a fraction means rounding down, also before the epoch: -43200.5 becomes
  // -43201, one second before midnight. 719528 is the number of days from 0000-01-01 to
  // 1970-01-01.
  expect_all(fmt_utc_datetime, {
                                   {0, "2000-01-01 12:00:00 UTC"},
                                   {86400.0 * 366, "2001-01-01 12:00:00 UTC"},
                                   {-43200 - 86400, "1999-12-31 00:00:00 UTC"},
                                   {-43200.5, "1999-12-31 23:59:59 UTC"},  // fractions are dropped
                                   {59.999, "2000-01-01 12:00:59 UTC"},
                                   {-946728000, "1970-01-01 00:00:00 UTC"},
                                   {5097600 - 43200, "2000-02-29 00:00:00 UTC"},
                                   {-946728000 - 86400.0 * 719528, "0000-01-01 00:00:00 UTC"},
                                   {-946728000 - 86400.0 * 719529, "-001-12-31 00:00:00 UTC"},
                                   {NaN, "1970-01-01 00:00:00 UTC"},
                               });
}

TEST(FmtUtcDatetime, ExtremeTimesStayInTheCalendar) {
  // The saturated day count must not overflow the calendar arithmetic (the
  // sanitizer build turns an overflow into a failure).
  for (double t : {1e300, -1e300, INF, -INF, 8e20, -8e20}) {
    const std::string text = fmt_utc_datetime(t);
    // The year has no fixed width at these sizes, so the ending is found from the back of the
    // text.
    EXPECT_EQ(text.substr(text.size() - 4), " UTC") << t;
  }
  // Past 2^53 days every time shows the same, last representable day.
  EXPECT_EQ(fmt_utc_datetime(1e300).substr(0, 10), fmt_utc_datetime(1e30).substr(0, 10));
  // The two ends of the range must stay apart; the text for the negative one starts with a minus
  // sign.
  EXPECT_NE(fmt_utc_datetime(1e300).substr(0, 10), fmt_utc_datetime(-1e300).substr(0, 10));
}

TEST(FmtDistanceUnits, ImperialBelowTheMetricLadder) {
  EXPECT_EQ(fmt_distance_units(100, true), "328 ft");
  EXPECT_EQ(fmt_distance_units(-100, true), "-328 ft");
  EXPECT_EQ(fmt_distance_units(1609.344, true), "1.0 mi");
  // One metre short of 0.01 AU, which is 1495978707 m. From there on the imperial setting changes
  // nothing, as 1.5e9 shows.
  EXPECT_EQ(fmt_distance_units(1495978706, true), "929558.1 mi");
  EXPECT_EQ(fmt_distance_units(1.5e9, true), "0.010 AU");
  EXPECT_EQ(fmt_distance_units(100, false), "100.0 m");
  EXPECT_EQ(fmt_distance_units(1e15, false), "0.106 ly");
}

TEST(FmtSpeed, Ladder) {
  struct SpeedCase {
    double v;
    bool imperial;
    const char* text;
  };
  // The imperial flag changes the slow speeds only: 10 m/s reads 22.4 mph, but 0.01 c reads the
  // same both ways. nextafter gives the closest double below a limit, so each pair proves which
  // side the limit itself belongs to. One light-year per second is 31557600 c, the number of
  // seconds in a year of 365.25 days.
  const SpeedCase cases[] = {
      {0, false, "0.0 m/s"},
      {0, true, "0.0 mph"},
      {10, true, "22.4 mph"},
      {999, false, "999.0 m/s"},
      {1000, false, "1.0 km/s"},
      {-1500, false, "-1.5 km/s"},
      {2997924.58, false, "0.010 c"},
      {2997924.58, true, "0.010 c"},
      {299792458, false, "1.000 c"},
      // c up to one light-year per second, ly/s below 1000 ly/s, kly/s above:
      // each unit reads at least 1 where it starts.
      {299792458000, false, "1000.000 c"},
      {2e15, true, "6671281.904 c"},
      {std::nextafter(9460730472580800.0, 0.0), false, "31557600.000 c"},
      {-std::nextafter(9460730472580800.0, 0.0), false, "-31557600.000 c"},
      {9460730472580800, false, "1.00 ly/s"},
      {9460730472580800, true, "1.00 ly/s"},
      {-9460730472580800, false, "-1.00 ly/s"},
      {9460730472580800 * 999.99, false, "999.99 ly/s"},
      {std::nextafter(9460730472580800e3, 0.0), false, "1000.00 ly/s"},
      {9460730472580800e3, false, "1.00 kly/s"},
      {1e19, false, "1.06 kly/s"},
      {NaN, false, "NaN kly/s"},
  };
  for (const SpeedCase& c : cases) EXPECT_EQ(fmt_speed(c.v, c.imperial), c.text) << c.v << " " << c.imperial;
}

}  // namespace
}  // namespace kc
