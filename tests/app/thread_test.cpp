/*
 * Tests that a channel hands values over in order and tells each end when the other has gone, and
 * that a fault in a spawned thread stops that thread alone and leaves a crash log behind. The last
 * test pins the exact text shown when startup fails. The crash log is one file at a fixed path, so
 * the test that uses it deletes it before and after.
 */
#include "base/channel.h"
#include "app/startup.h"
#include "base/crash.h"
#include "base/thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kc {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Channel, SendReceiveAndDrainInOrder) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx.send(2));
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(tx.send(3));
  EXPECT_EQ(rx.drain(), (std::vector<int>{2, 3}));
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Channel, SendReportsClosedReceiver) {
  auto [tx, rx] = make_channel<int>();
  { Receiver<int> gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
  EXPECT_FALSE(tx.connected());
}

TEST(Channel, RecvBlocksUntilValueOrAllSendersGone) {
  auto [tx, rx] = make_channel<int>();
  // The sender moves into the thread. If the test still held one, the second recv below would wait
  // forever instead of returning nullopt.
  std::thread t = spawn_thread("test-sender", [tx = std::move(tx)]() mutable {
    tx.send(7);
    Sender<int> done = std::move(tx);
  });
  EXPECT_EQ(rx.recv(), 7);
  EXPECT_EQ(rx.recv(), std::nullopt);  // the only sender is gone
  t.join();
}

TEST(Thread, FaultEndsOnlyThatThreadAndWritesCrashLog) {
  std::filesystem::remove(crash_log_path());
  std::string seen;
  std::thread t = spawn_thread("faulty-worker", [&] {
    seen = current_thread_name();
    fail("index out of range");
  });
  t.join();  // the thread ended; this test (the rest of the program) goes on
  EXPECT_EQ(seen, "faulty-worker");
  std::string log = read_file(crash_log_path());
  // rfind with position 0 can match only at the very start, so this is a prefix check.
  EXPECT_EQ(log.rfind("Korvane Cosmos crashed:\nthread 'faulty-worker' failed at ", 0), 0u) << log;
  EXPECT_NE(log.find("thread_test.cpp:"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(":\nindex out of range\n")) << log;
  std::filesystem::remove(crash_log_path());
}

TEST(Startup, FailureMessageEndsInOneLineBreak) {
  EXPECT_EQ(startup_failure_message("event loop: no display"),
            "Korvane Cosmos failed to start: event loop: no display\n\n"
            "A GPU with Vulkan (Linux/Windows) or DirectX 12 (Windows) support and up-to-date drivers is required.\n");
}

}  // namespace
}  // namespace kc
