#pragma once
// The window icon: a soft blue-white two-armed spiral on a transparent disk.

#include <array>
#include <cstdint>

namespace kc {

inline constexpr int WINDOW_ICON_SIZE = 64;

// 64 x 64 RGBA, 8 bits per channel, rows top to bottom.
using WindowIcon = std::array<uint8_t, WINDOW_ICON_SIZE * WINDOW_ICON_SIZE * 4>;

WindowIcon make_window_icon();

}  // namespace kc
