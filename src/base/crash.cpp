/*
 * Turns fatal faults into a crash log by two routes. An escaped exception reaches the terminate
 * handler, which formats it, hands it to crash_hook for the log and standard error, and then
 * aborts. That abort comes back as SIGABRT into the signal handler, where a per-thread flag keeps
 * the fuller report from being overwritten. Other fatal signals go straight to the handler, which
 * writes a short text itself. install_crash_hook must run first, because it fills the path buffer
 * and hooks both routes.
 */
#include "base/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

#include "base/process.h"
#include "base/thread.h"
#include "base/write_all.h"

namespace kc {
namespace {

// Precomputed so that the signal handler needs no allocation.
char g_crash_log_path[4096];
// Set on a thread whose report has just been written and which now aborts: the
// SIGABRT that follows must not replace that report with a bare signal name.
// Every other report, from any thread and at any time, replaces the log.
thread_local bool t_report_written_before_abort = false;
std::terminate_handler g_previous_terminate = nullptr;

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "fatal signal";
  }
}

// Keeps to raw file calls and string literals, since the crashed thread may hold the heap's lock.
// Restoring the default action before raising again lets the process still die of the same signal.
extern "C" void on_fatal_signal(int sig) {
  if (!(sig == SIGABRT && t_report_written_before_abort)) {
    int fd = ::open(g_crash_log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const char* lead = "Korvane Cosmos crashed:\n";
      const char* name = signal_name(sig);
      write_all(fd, lead, std::strlen(lead));
      write_all(fd, "received ", 9);
      write_all(fd, name, std::strlen(name));
      write_all(fd, "\n", 1);
      ::close(fd);
    }
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_terminate() {
  std::string report;
  if (std::current_exception()) {
    report = current_exception_report(current_thread_name(), std::source_location::current());
  } else {
    report = failure_report(current_thread_name(), __FILE__, __LINE__, 0, "terminate called without an exception");
  }
  crash_hook(report);
  // Set only after the hook returns, so an abort inside the hook still gets logged by the signal
  // handler.
  t_report_written_before_abort = true;
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

std::filesystem::path crash_log_path() {
  const std::filesystem::path& exe = executable_path();
  if (exe.empty() || !exe.has_parent_path()) return CRASH_LOG_NAME;
  return exe.parent_path() / CRASH_LOG_NAME;
}

void write_error_log(std::string_view text) {
  std::ofstream out(crash_log_path(), std::ios::binary | std::ios::trunc);
  if (!out) return;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void fail(const std::string& text, std::source_location where) { throw Failure(text, where); }

std::string failure_report(std::string_view thread_name, std::string_view file, unsigned line, unsigned column,
                           std::string_view text) {
  std::string report = "thread '";
  report += thread_name;
  report += "' failed at ";
  report += file;
  report += ':' + std::to_string(line) + ':' + std::to_string(column);
  if (!text.empty()) {
    report += ":\n";
    report += text;
  }
  return report;
}

std::string current_exception_report(std::string_view thread_name, std::source_location fallback) {
  try {
    // Rethrows the exception in flight to learn its type; with none in flight this would call
    // std::terminate, so on_terminate checks first. Failure derives from std::exception, so its
    // catch must come first to keep its own place.
    throw;
  } catch (const Failure& f) {
    return failure_report(thread_name, f.where().file_name(), f.where().line(), f.where().column(), f.what());
  } catch (const std::exception& e) {
    return failure_report(thread_name, fallback.file_name(), fallback.line(), fallback.column(), e.what());
  } catch (...) {
    return failure_report(thread_name, fallback.file_name(), fallback.line(), fallback.column(),
                          "unknown exception");
  }
}

void crash_hook(std::string_view report) {
  std::string text = "Korvane Cosmos crashed:\n";
  text += report;
  text += '\n';
  write_error_log(text);
  std::string line(report);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void install_crash_hook() {
  std::string path = crash_log_path().string();
  // Filled before the handlers are installed, as on_fatal_signal reads it; a path over 4095 bytes
  // is cut.
  std::snprintf(g_crash_log_path, sizeof g_crash_log_path, "%s", path.c_str());
  g_previous_terminate = std::set_terminate(on_terminate);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // The action falls back to the default as the handler starts, so a repeat of that signal
    // cannot re-enter it.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace kc
