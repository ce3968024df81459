/*
 * Wraps each thread's body so that its name is set before the body runs and an escaping exception
 * reaches crash_hook.
 */
#include "app/thread.h"

#include <pthread.h>

#include <system_error>

#include "app/crash.h"

namespace kc {
namespace {
thread_local std::string t_thread_name = "<unnamed>";
}

const std::string& current_thread_name() { return t_thread_name; }

void set_main_thread_name() { t_thread_name = "main"; }

std::thread spawn_thread(std::string name, std::function<void()> body, std::string failure_text,
                         std::source_location where) {
  // Captured by value, since the thread can outlive this call; where keeps the spawning place for
  // the report.
  auto entry = [name, body = std::move(body), where]() {
    t_thread_name = name.empty() ? "<unnamed>" : name;
    if (!name.empty()) {
      // The kernel keeps at most 15 characters of a thread's name.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    }
    // An exception leaving a thread's function would end the whole program through std::terminate.
    try {
      body();
    } catch (...) {
      crash_hook(current_exception_report(t_thread_name, where));
    }
  };
  try {
    return std::thread(std::move(entry));
  } catch (const std::system_error& e) {
    std::string text = failure_text.empty() ? "failed to spawn thread" : failure_text;
    fail(text + ": " + e.what(), where);
  }
}

}  // namespace kc
