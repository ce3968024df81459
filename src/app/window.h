#pragma once
// The window layer: SDL2 behind the program's own event values. Nothing else in
// the program includes SDL.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/input.h"
#include "base/result.h"
#include "render/surface_source.h"

struct SDL_Window;
union SDL_Event;

namespace kc {

namespace event {
struct Resumed {};
struct AboutToWait {};
struct RedrawRequested {};
struct Resized {
  uint32_t width = 0, height = 0;  // physical pixels
};
struct CloseRequested {};
// The connection to the display server has gone; the loop ends after this.
struct DisplayLost {};
struct Focus {
  bool gained = false;
};
struct Modifiers {
  bool control = false;
};
struct Key {
  KeyEvent key;
};
// Entered text, UTF-8, apart from the key that typed it.
struct Text {
  std::string text;
};
struct PointerMoved {
  double x = 0, y = 0;  // physical pixels
};
struct Wheel {
  double vertical = 0;
  bool in_pixels = false;  // else lines
};
struct Button {
  enum class Which { Left, Right, Other } which = Which::Other;
  bool pressed = false;
};
}  // namespace event

using AppEvent = std::variant<event::Resumed, event::AboutToWait, event::RedrawRequested, event::Resized,
                              event::CloseRequested, event::DisplayLost, event::Focus, event::Modifiers,
                              event::Key, event::Text, event::PointerMoved, event::Wheel, event::Button>;

struct WindowAttributes {
  std::string title;
  uint32_t width = 0, height = 0;          // logical pixels
  uint32_t min_width = 0, min_height = 0;  // logical pixels
  const uint8_t* icon_rgba = nullptr;      // icon_size x icon_size RGBA, or null
  int icon_size = 0;
};

class Window {
 public:
  explicit Window(SDL_Window* window) : window_(window) {}
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The handles the GPU layer needs to make a surface.
  Result<WindowSurfaceSource> surface_source() const;
  // Inner size in physical pixels.
  void inner_size(uint32_t& width, uint32_t& height) const;
  // Physical pixels per logical pixel.
  double scale_factor() const;
  void set_fullscreen(bool fullscreen);

 private:
  SDL_Window* window_;
};

class EventLoop {
 public:
  using Handler = std::function<void(const AppEvent&, EventLoop&)>;

  // Chooses the display server from WAYLAND_DISPLAY, WAYLAND_SOCKET and DISPLAY
  // and opens it. The error is the layer's text.
  static Result<std::unique_ptr<EventLoop>> create();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Runs continuously (never waits for events): resume once, then per
  // iteration every pending event, about-to-wait, and a redraw when one was
  // requested. Returns when exit() was called, or after DisplayLost once the
  // window's display connection has closed (logged as an error naming the
  // display).
  Result<void> run(const Handler& handler);
  void exit() { exit_ = true; }
  void request_redraw() { redraw_ = true; }

  Result<std::unique_ptr<Window>> create_window(const WindowAttributes& attributes);

 private:
  EventLoop() = default;
  void dispatch(const SDL_Event& e, const Handler& handler);

  // The X11 display connection of the window: its socket and name.
  bool display_lost() const;
  int display_fd_ = -1;
  std::string display_name_;

  bool exit_ = false;
  bool redraw_ = false;
  bool control_ = false;
  double pixel_ratio_ = 1.0;
  SDL_Window* window_ = nullptr;  // the one window, for pixel-ratio lookups
};

// The video driver for these display variables: "wayland", "x11", or empty
// when there is no display server to reach.
std::string choose_video_driver(const char* wayland_display, const char* wayland_socket, const char* display);

}  // namespace kc
