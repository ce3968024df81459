/*
 * Checks that freeing a large block returns its pages to the system, and that a vector using the
 * allocator keeps its contents as it grows.
 */
#include "base/mapped_allocator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace kc {
namespace {

// Whether the page at p is mapped.
bool mapped(const void* p) {
  // mincore needs a page-aligned address, so p is rounded down to its page. The call fails when
  // that page is not mapped.
  const uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
  unsigned char resident;
  return ::mincore(reinterpret_cast<void*>(page), 1, &resident) == 0;
}

TEST(MappedAllocator, LargeBlocksAreUnmappedWhenFreed) {
  MappedAllocator<double> alloc;
  const size_t n = 4 * MAPPED_BLOCK_MIN / sizeof(double);
  double* block = alloc.allocate(n);
  ASSERT_NE(block, nullptr);
  block[0] = 1;
  block[n - 1] = 2;
  EXPECT_TRUE(mapped(block));
  EXPECT_TRUE(mapped(block + n - 1));
  alloc.deallocate(block, n);
  EXPECT_FALSE(mapped(block));
  EXPECT_FALSE(mapped(block + n - 1));
}

TEST(MappedAllocator, AVectorKeepsItsValuesAcrossGrowthOverTheLimit) {
  std::vector<uint32_t, MappedAllocator<uint32_t>> v;
  // Three times the limit in bytes, so growth moves the elements from small blocks into mapped
  // ones on the way.
  const uint32_t count = 3 * MAPPED_BLOCK_MIN / sizeof(uint32_t);
  for (uint32_t i = 0; i < count; ++i) v.push_back(i * 7);
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(v[i], i * 7) << i;
  std::vector<uint32_t, MappedAllocator<uint32_t>> small{1, 2, 3};
  EXPECT_EQ(small[2], 3u);
}

}  // namespace
}  // namespace kc
