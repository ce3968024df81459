#pragma once
// The window a renderer draws into, as the window layer hands it over.

#include <cstdint>

namespace kc {

// Filled by the shell from SDL_GetWindowWMInfo.
struct WindowSurfaceSource {
  enum class Kind { Xlib, Wayland } kind = Kind::Xlib;
  void* display = nullptr;          // X11 Display* or wl_display*
  uint64_t x11_window = 0;          // Xlib Window
  void* wayland_surface = nullptr;  // wl_surface*
};

}  // namespace kc
