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
  // The display connection's socket, -1 when unknown. Nothing is presented
  // once it has closed: a software driver can spin for a long time putting
  // an image to a display that has gone.
  int connection_fd = -1;
};

}  // namespace kc
