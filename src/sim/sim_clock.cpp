/*
 * Reads the wall clock as simulated time and steps a rate up or down the fixed ladder, using
 * ladder_position to find its rung.
 */
#include "sim/sim_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sim/units.h"

namespace kc {

double sim_now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (ns < 0) return 0;
  double unix_seconds = static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
  return unix_seconds - J2000_UNIX_SECONDS;
}

int ladder_position(double rate) {
  for (size_t i = 0; i < TIME_RATE_LADDER.size(); ++i) {
    if (std::abs(TIME_RATE_LADDER[i] - rate) < 1e-9) return static_cast<int>(i);
  }
  return 7;
}

// The cap at 13 keeps rung 14, the fastest, in place. A rate on no rung counts as rung 7 and goes
// to rate 10 from here.
double ladder_faster(double rate) { return TIME_RATE_LADDER[std::min(ladder_position(rate), 13) + 1]; }

double ladder_slower(double rate) {
  int p = ladder_position(rate);
  return TIME_RATE_LADDER[p == 0 ? 0 : p - 1];
}

}  // namespace kc
