#pragma once

#include "base/result.h"

namespace kc {

// Builds the event loop, the workers and the App, runs the loop and reports
// whether the program started. Returns a start-up error text on failure.
Result<void> run();

}  // namespace kc
