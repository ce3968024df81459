#pragma once
// Simulated time: seconds since J2000, a rate from a fixed ladder and a pause flag.

#include <array>

namespace kc {

struct SimClock {
  double time = 0;  // seconds since J2000; may be negative
  double rate = 1;  // simulated seconds per real second
  bool paused = false;

  void advance(double dt) {
    if (!paused) time += rate * dt;
  }
};

inline constexpr std::array<double, 15> TIME_RATE_LADDER = {-1e6, -1e5, -1e4, -1e3, -100, -10, -1, 1,
                                                             10,   100,  1e3,  1e4,  1e5,  1e6,  1e7};

// The wall clock as seconds since J2000; 0 before the Unix epoch.
double sim_now();
// The rung of rate; a rate on no rung counts as rung 7 (rate 1).
int ladder_position(double rate);
double ladder_faster(double rate);
double ladder_slower(double rate);

}  // namespace kc
