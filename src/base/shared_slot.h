#pragma once
// A process-wide slot holding an optional shared, read-only value. Readers take
// a reference-counted copy and never hold the lock while they work; a reload
// replaces the value whole.

#include <memory>
#include <mutex>

namespace kc {

template <typename T>
class SharedSlot {
 public:
  // The current value; null when nothing was ever loaded.
  std::shared_ptr<const T> get() const {
    std::lock_guard guard(lock_);
    return value_;
  }

  // The old value is released after the lock is let go: when this held its
  // last reference, destroying a large catalogue would otherwise block every
  // reader for the whole teardown.
  void set(std::shared_ptr<const T> value) {
    {
      std::lock_guard guard(lock_);
      value_.swap(value);
    }
    value.reset();
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const T> value_;
};

}  // namespace kc
