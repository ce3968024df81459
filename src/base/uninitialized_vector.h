#pragma once
// A vector whose resize leaves elements of trivial types uninitialised, for
// columns that are filled in place afterwards, each thread writing its own
// range: clearing the memory first would cost a pass over it on one thread.
// Everything else (push_back, assignment, copies) behaves as std::vector.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kc {

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  // Default-initialisation: nothing at all for a trivial type.
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using UninitializedVector = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace kc
