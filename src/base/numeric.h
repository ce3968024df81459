#pragma once
// Conversions from double to integers that saturate at the type's limits and
// give 0 for NaN (a plain cast out of range is undefined behaviour in C++).

#include <cmath>
#include <cstdint>
#include <limits>

namespace kc {

template <typename Int>
constexpr Int saturating_cast(double v) {
  static_assert(std::numeric_limits<Int>::is_integer);
  if (std::isnan(v)) return 0;
  // The limits of 64-bit types are not exact doubles; compare against the
  // power of two just past them.
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  if (v >= hi) return std::numeric_limits<Int>::max();
  if (v <= lo) return std::numeric_limits<Int>::min();
  return static_cast<Int>(v);  // truncates toward zero
}

}  // namespace kc
