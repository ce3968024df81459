#pragma once
// An allocator that maps large blocks on their own, so that freeing one gives
// its memory back to the system at once. The C library keeps large freed
// blocks for reuse once it has seen a few of them freed; for scratch storage
// freed while a larger block is being filled from it, that keeps both in
// memory side by side.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "base/heap.h"

namespace kc {

// Blocks below this many bytes come from the C library as usual.
inline constexpr size_t MAPPED_BLOCK_MIN = 256 * 1024;

template <typename T>
struct MappedAllocator {
  using value_type = T;

  MappedAllocator() = default;
  template <typename U>
  MappedAllocator(const MappedAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < MAPPED_BLOCK_MIN) return std::allocator<T>().allocate(n);
    void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    advise_huge_pages(p, n * sizeof(T));
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < MAPPED_BLOCK_MIN) return std::allocator<T>().deallocate(p, n);
    ::munmap(p, n * sizeof(T));
  }

  template <typename U>
  bool operator==(const MappedAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kc
