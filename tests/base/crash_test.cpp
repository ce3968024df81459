#include "base/crash.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/process.h"

namespace kc {
namespace {

std::string read_log() {
  std::ifstream in(crash_log_path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A worker's report is written first; a later fatal signal in another thread
// must replace it, since the log keeps the last crash.
TEST(CrashLogDeathTest, ALaterFatalSignalReplacesAnEarlierReport) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  std::filesystem::remove(crash_log_path());
  EXPECT_EXIT(
      {
        install_crash_hook();
        std::thread([] { crash_hook("thread 'worker' failed at here.cpp:1:1:\nfirst"); }).join();
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(read_log(), "Korvane Cosmos crashed:\nreceived SIGSEGV (invalid memory access)\n");

  // An escaping exception keeps its own report: the abort after it adds nothing.
  std::filesystem::remove(crash_log_path());
  EXPECT_EXIT(
      {
        install_crash_hook();
        std::thread([] { crash_hook("thread 'worker' failed at here.cpp:1:1:\nfirst"); }).join();
        std::terminate();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(read_log().rfind("Korvane Cosmos crashed:\nthread '", 0), 0u) << read_log();
  EXPECT_NE(read_log().find("terminate called without an exception"), std::string::npos) << read_log();
  std::filesystem::remove(crash_log_path());
}

}  // namespace
}  // namespace kc
