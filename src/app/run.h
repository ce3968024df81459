#pragma once

#include "base/result.h"

namespace kc {

// How a program that started came to its end.
enum class RunEnd {
  Normal,       // quit or a close request: exit status 0
  DisplayLost,  // the display went away under the window: exit status 1
};

// Builds the event loop, the workers and the App, runs the loop and reports
// whether the program started. Returns a start-up error text on failure.
Result<RunEnd> run();

}  // namespace kc
