#include "base/heap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace kc {
namespace {

// Only the whole pages inside the range are given back: the bytes that share
// a page with what lies outside it keep their values.
TEST(Heap, ReleasedPagesAreTheWholePagesInsideTheRange) {
  constexpr size_t PAGE = 4096;
  void* block = ::mmap(nullptr, 8 * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  auto* bytes = static_cast<unsigned char*>(block);
  std::fill(bytes, bytes + 8 * PAGE, 0xAB);
  release_pages(bytes + PAGE + 100, 3 * PAGE);  // ends 100 bytes into the fifth page
  for (size_t at : {size_t{0}, PAGE + 99, PAGE + 100, 2 * PAGE - 1, 4 * PAGE, 4 * PAGE + 99, 8 * PAGE - 1}) {
    EXPECT_EQ(bytes[at], 0xAB) << at;
  }
  for (size_t at : {2 * PAGE, 3 * PAGE, 4 * PAGE - 1}) EXPECT_EQ(bytes[at], 0) << at;
  release_pages(bytes + 5 * PAGE + 1, PAGE);  // no whole page inside
  EXPECT_EQ(bytes[6 * PAGE - 1], 0xAB);
  ::munmap(block, 8 * PAGE);
}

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
  release_free_heap_memory();
}
#endif

}  // namespace
}  // namespace kc
