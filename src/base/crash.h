#pragma once
// The crash log and the crash hook.
//
// An unrecoverable fault (a failed expectation, an index out of range, an
// exception nobody handles) becomes a report "<lead-in> at file:line:col" with
// its text; the hook writes "Korvane Cosmos crashed:\n<report>\n" to the crash
// log and then prints the usual report on standard error. A fault in a worker
// ends that worker only (see thread.h); on the main thread it ends the program.

#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kc {

inline constexpr const char* CRASH_LOG_NAME = "korvane-cosmos-error.log";

// The crash log's path: beside the executable, or the bare name when the
// executable's folder is unknown.
std::filesystem::path crash_log_path();

// Replaces the crash log's whole content with text. Never fails: every error is
// ignored. Safe from any thread.
void write_error_log(std::string_view text);

// An unrecoverable fault with the place it was raised.
class Failure : public std::runtime_error {
 public:
  Failure(const std::string& text, std::source_location where) : std::runtime_error(text), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void fail(const std::string& text, std::source_location where = std::source_location::current());

// The report of a fault: the lead-in names the thread.
std::string failure_report(std::string_view thread_name, std::string_view file, unsigned line, unsigned column,
                           std::string_view text);

// The report for the exception in flight (call from a catch block); faults that
// carry no place of their own are reported at `fallback`.
std::string current_exception_report(std::string_view thread_name, std::source_location fallback);

// Writes the crash text for report to the crash log, then prints the usual
// report on standard error.
void crash_hook(std::string_view report);

// Installs the process-wide parts of the hook: faults that escape every handler
// (std::terminate) and fatal signals also write the crash log. Called once by
// main, after the logger.
void install_crash_hook();

}  // namespace kc
