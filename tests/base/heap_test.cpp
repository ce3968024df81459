#include "base/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(Heap, ThreadsAllocateFromTheMainHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
  configure_heap();
  // Without it a new thread gets an arena of its own, mapped apart from the heap.
  uintptr_t block = 0;
  std::thread([&] {
    void* p = std::malloc(64);
    block = reinterpret_cast<uintptr_t>(p);
    std::free(p);
  }).join();
  uintptr_t begin = 0, end = 0;
  ASSERT_TRUE(main_heap(begin, end));
  EXPECT_GE(block, begin);
  EXPECT_LT(block, end);
}
#endif

}  // namespace
}  // namespace kc
