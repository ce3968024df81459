#include "base/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace kc {
namespace {

#if defined(__GLIBC__)
// The address range of the process's main heap, from /proc/self/maps.
bool main_heap(uintptr_t& begin, uintptr_t& end) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("[heap]") == std::string::npos) continue;
    begin = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
    end = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
    return true;
  }
  return false;
}

// configure_heap holds only when it runs before any other thread (as main
// calls it): threads that earlier tests started leave arenas behind that a
// new thread may take. So the check runs in a fresh process of its own,
// started for this test alone, whatever ran before it in this one.
TEST(Heap, ThreadsAllocateFromTheMainHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process runs the binary again for this test
  auto allocate_on_a_thread = [] {
    configure_heap();
    // Without it a new thread gets an arena of its own, mapped apart from the heap.
    uintptr_t block = 0;
    std::thread([&] {
      void* p = std::malloc(64);
      block = reinterpret_cast<uintptr_t>(p);
      std::free(p);
    }).join();
    uintptr_t begin = 0, end = 0;
    if (!main_heap(begin, end)) {
      std::fprintf(stderr, "no [heap] in /proc/self/maps\n");
      std::_Exit(1);
    }
    if (block < begin || block >= end) {
      std::fprintf(stderr, "the thread's block %#zx lies outside the main heap %#zx-%#zx\n", size_t{block},
                   size_t{begin}, size_t{end});
      std::_Exit(1);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(allocate_on_a_thread(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace kc
