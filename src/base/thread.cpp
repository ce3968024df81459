#include "base/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/crash.h"
#include "base/worker_pool.h"

namespace kc {
namespace {
thread_local std::string t_thread_name = "<unnamed>";
}

const std::string& current_thread_name() { return t_thread_name; }

void set_main_thread_name() { t_thread_name = "main"; }

void lower_thread_priority() {
  // On Linux a nice value belongs to a thread, and new threads inherit it.
  // Ten steps below the default: a tenth of a core's share against the window.
  constexpr int BACKGROUND_NICE = 10;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), BACKGROUND_NICE);
}

namespace detail {

void run_thread_body(const std::string& name, const std::source_location& where, const std::function<void()>& body) {
  t_thread_name = name.empty() ? "<unnamed>" : name;
  if (!name.empty()) {
    // The kernel keeps at most 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  }
  try {
    body();
  } catch (...) {
    crash_hook(current_exception_report(t_thread_name, where));
  }
}

std::thread start_pool_helper(const std::string& name, std::function<void()> body) {
  return spawn_thread(name, std::move(body), "spawn " + name + " thread");
}

void thread_spawn_failed(const std::string& failure_text, const std::system_error& e, std::source_location where) {
  std::string text = failure_text.empty() ? "failed to spawn thread" : failure_text;
  fail(text + ": " + e.what(), where);
}

}  // namespace detail
}  // namespace kc
