#pragma once
// The orderly stop after a start-up failure.

#include <string>
#include <string_view>

namespace kc {

// "Korvane Cosmos failed to start: <error>", an empty line and the GPU hint,
// ending in exactly one line break.
std::string startup_failure_message(std::string_view error);

// Prints the message with one more line break on standard error and writes it
// to the crash log.
void report_startup_failure(std::string_view error);

}  // namespace kc
