#pragma once
// Every thread of the program starts here: it gets a name (shown by the
// debugger and in crash reports), and a fault that escapes its body becomes the
// crash report of that thread only; the rest of the program goes on.

#include <functional>
#include <source_location>
#include <string>
#include <thread>

namespace kc {

// Starts body on a new thread named name. When the thread cannot be started
// this is a fault (it throws kc::Failure with failure_text and the system's
// reason), reported like any other.
std::thread spawn_thread(std::string name, std::function<void()> body, std::string failure_text = {},
                         std::source_location where = std::source_location::current());

// The name given to the calling thread; "main" for the main thread and
// "<unnamed>" for threads not started through spawn_thread.
const std::string& current_thread_name();

// Marks the calling thread as the main thread (called once by main).
void set_main_thread_name();

}  // namespace kc
