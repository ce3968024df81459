// Korvane Cosmos: the process entry. Takes no arguments.

#include <cstdio>
#include <cstdlib>
#include <source_location>

#include "app/run.h"
#include "app/startup.h"
#include "base/crash.h"
#include "base/heap.h"
#include "base/log.h"
#include "base/process.h"
#include "base/thread.h"

int main() {
  kc::configure_heap();
  kc::log::init_from_env();
  kc::remember_executable_path();
  kc::set_main_thread_name();
  kc::install_crash_hook();
  try {
    kc::Result<kc::RunEnd> result = kc::run();
    if (!result) kc::report_startup_failure(result.message());
    // Worker threads are not joined: ending without running static destructors
    // keeps a worker still busy with its last job from touching torn-down state.
    std::fflush(nullptr);
    std::_Exit(result && *result == kc::RunEnd::Normal ? 0 : 1);
  } catch (...) {
    kc::crash_hook(kc::current_exception_report("main", std::source_location::current()));
    std::abort();
  }
}
