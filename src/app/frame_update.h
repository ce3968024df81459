#pragma once
// The one function that advances the program by one frame.

#include <cstdint>
#include <string>

#include "app/input.h"

namespace kc {

struct App;

// The stale test of the streamed star list: a new seed, or a star budget that
// moved by more than 5 %.
bool star_list_stale(uint64_t seed, uint64_t last_seed, double star_count, double last_star_count);

// "Entered the {} system - {} planet{} and moon{}".
std::string entered_system_text(const std::string& name, size_t bodies);

// One frame: takes the workers' results, runs the timers, advances time,
// streams stars, enters and leaves star systems, moves the camera and prepares
// what the renderer draws. width and height: the window in pixels; time: the
// clamped step the camera moves by and the real time the clock, the timers
// and the frame rate count; scale_factor: the window's.
void update_frame(App& app, const InputSnapshot& input, uint32_t width, uint32_t height, const FrameTime& time,
                  float scale_factor);

// A frame whose step and real time are both dt.
void update_frame(App& app, const InputSnapshot& input, uint32_t width, uint32_t height, double dt,
                  float scale_factor);

}  // namespace kc
