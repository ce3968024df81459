#pragma once
// Every thread of the program starts here: it gets a name (shown by the
// debugger and in crash reports), and a fault that escapes its body becomes the
// crash report of that thread only; the rest of the program goes on.

#include <functional>
#include <source_location>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kc {

namespace detail {
// Names the calling thread and reports a fault escaping body.
void run_thread_body(const std::string& name, const std::source_location& where, const std::function<void()>& body);
[[noreturn]] void thread_spawn_failed(const std::string& failure_text, const std::system_error& e,
                                      std::source_location where);
}  // namespace detail

// Starts body (any callable, move-only ones included) on a new thread named
// name. When the thread cannot be started this is a fault (kc::Failure with
// failure_text and the system's reason), reported like any other.
template <typename Body>
std::thread spawn_thread(std::string name, Body&& body, std::string failure_text = {},
                         std::source_location where = std::source_location::current()) {
  try {
    return std::thread([name = std::move(name), body = std::forward<Body>(body), where]() mutable {
      detail::run_thread_body(name, where, [&body] { body(); });
    });
  } catch (const std::system_error& e) {
    detail::thread_spawn_failed(failure_text, e, where);
  }
}

// The name given to the calling thread; "main" for the main thread and
// "<unnamed>" for threads not started through spawn_thread.
const std::string& current_thread_name();

// Lowers the scheduling priority of the calling thread, and so of the threads
// it starts from then on, below the window's: for background work that would
// otherwise take every core from the frame. The frame still waits for nothing
// it does; the work just yields the processor when the frame wants it.
void lower_thread_priority();

// Marks the calling thread as the main thread (called once by main).
void set_main_thread_name();

}  // namespace kc
