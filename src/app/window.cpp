/*
 * Starts SDL, opens the window and turns SDL's events into the program's own, which run() hands to
 * one handler. create() picks a video driver, create_window() then records the window, its pixel
 * ratio and, under X11, the connection's socket, and the loop and dispatch() work from these. A
 * detached thread watches the X11 socket too and ends the process if the main thread stays stuck
 * after a loss. The atomics in the unnamed namespace are what the main thread, Xlib's error
 * callback and that watch share. Destroy the Window before its EventLoop, whose destructor shuts
 * SDL down.
 */
#include "app/window.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/connection.h"
#include "base/log.h"
#include "base/thread.h"

// Last: the X11 headers behind SDL_syswm.h define macros with common names.
#include <SDL.h>
#include <SDL_syswm.h>

namespace kc {
namespace {

// Scancodes name physical key positions, so the keyboard layout does not change the result. The
// range branches need the KeyCode enumerators to be consecutive in SDL's order: SDL_SCANCODE_C is
// A + 2 and becomes KeyA + 2.
std::optional<KeyCode> key_from_scancode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad1) + (sc - SDL_SCANCODE_KP_1));
  // SDL numbers 0 after 9, on the main row and on the keypad alike, so both zeros are mapped here
  // and not in the ranges above.
  switch (sc) {
    case SDL_SCANCODE_0: return KeyCode::Digit0;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equal;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::BracketLeft;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::BracketRight;
    case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
    case SDL_SCANCODE_GRAVE: return KeyCode::Backquote;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_RETURN: return KeyCode::Enter;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_UP: return KeyCode::ArrowUp;
    case SDL_SCANCODE_DOWN: return KeyCode::ArrowDown;
    case SDL_SCANCODE_LEFT: return KeyCode::ArrowLeft;
    case SDL_SCANCODE_RIGHT: return KeyCode::ArrowRight;
    case SDL_SCANCODE_LSHIFT: return KeyCode::ShiftLeft;
    case SDL_SCANCODE_RSHIFT: return KeyCode::ShiftRight;
    case SDL_SCANCODE_LCTRL: return KeyCode::ControlLeft;
    case SDL_SCANCODE_RCTRL: return KeyCode::ControlRight;
    case SDL_SCANCODE_LALT: return KeyCode::AltLeft;
    case SDL_SCANCODE_RALT: return KeyCode::AltRight;
    case SDL_SCANCODE_LGUI: return KeyCode::MetaLeft;
    case SDL_SCANCODE_RGUI: return KeyCode::MetaRight;
    case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
    case SDL_SCANCODE_KP_0: return KeyCode::Numpad0;
    case SDL_SCANCODE_KP_PLUS: return KeyCode::NumpadAdd;
    case SDL_SCANCODE_KP_MINUS: return KeyCode::NumpadSubtract;
    case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::NumpadMultiply;
    case SDL_SCANCODE_KP_DIVIDE: return KeyCode::NumpadDivide;
    case SDL_SCANCODE_KP_PERIOD: return KeyCode::NumpadDecimal;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::NumpadEnter;
    default: return std::nullopt;
  }
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Set by Xlib when it finds the display connection broken. Xlib's own
// handlers would print a message and end the process inside whatever call
// found it; the event loop ends the program in order instead.
std::atomic<bool> x11_connection_broken{false};

// Runs inside the Xlib call that failed, so it only sets a flag for display_lost() to read.
int on_x11_io_error(Display*) {
  x11_connection_broken = true;
  return 0;
}

// Empty on purpose: Xlib's default exit handler ends the process, while returning from this one
// lets the failed call return to its caller.
void on_x11_io_error_exit(Display*, void*) {}
#endif

// The lost-display error is logged once, by the event loop or the watch.
std::atomic<bool> display_loss_logged{false};
// Off once the event loop closes the connection itself.
std::atomic<bool> display_watched{true};

void log_display_lost(const std::string& name) {
  // The exchange lets just the first caller through, even when the loop and the watch arrive
  // together.
  if (display_loss_logged.exchange(true)) return;
  KC_ERROR(target::APP, "lost the display {}: the connection to the X server has closed", name);
}

// How long the main thread has to end in order once the display is gone.
constexpr std::chrono::seconds DISPLAY_LOSS_GRACE{2};

// Watches the display connection from a thread of its own. The main thread
// normally notices a lost display between frames and ends the program in
// order; but a display lost during a frame can leave it inside the GPU
// driver's present, putting an image to nothing for minutes. The watch then
// ends the process itself.
void watch_display(int fd, std::string name) {
  using namespace std::chrono_literals;
  while (display_watched && !connection_closed(fd)) std::this_thread::sleep_for(100ms);
  // The wait also follows when watching was switched off. The check after it lets a main thread
  // that shut down within the two seconds finish undisturbed.
  std::this_thread::sleep_for(DISPLAY_LOSS_GRACE);
  if (!display_watched) return;
  log_display_lost(name);
  // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
  // written first.
  std::fflush(nullptr);
  std::_Exit(1);
}

// Physical pixels per logical pixel.
double pixel_ratio(SDL_Window* window) {
  int lw = 0, lh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &lw, &lh);
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  // A window 1280 logical and 1920 physical pixels wide gives 1.5. The zeros set above make a
  // failed size query fall back to 1.0 instead of dividing by zero.
  return lw > 0 ? static_cast<double>(pw) / lw : 1.0;
}

}  // namespace

// Wayland wins when both kinds of display are named. A variable that is set but has no text counts
// as unset.
std::string choose_video_driver(const char* wayland_display, const char* wayland_socket, const char* display) {
  auto set = [](const char* v) { return v != nullptr && v[0] != '\0'; };
  if (set(wayland_display) || set(wayland_socket)) return "wayland";
  if (set(display)) return "x11";
  return {};
}

// --- Window ----------------------------------------------------------------

Window::~Window() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

Result<WindowSurfaceSource> Window::surface_source() const {
  SDL_SysWMinfo info;
  // SDL reads the version to learn the struct's layout, and the query fails unless it is filled in
  // first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return make_error("{}", SDL_GetError());
  WindowSurfaceSource source;
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      source.kind = WindowSurfaceSource::Kind::Xlib;
      source.display = info.info.x11.display;
      source.x11_window = static_cast<uint64_t>(info.info.x11.window);
      // Only X11 supplies a socket here; the Wayland branch leaves the field at its default.
      source.connection_fd = ConnectionNumber(info.info.x11.display);
      return source;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
      source.kind = WindowSurfaceSource::Kind::Wayland;
      source.display = info.info.wl.display;
      source.wayland_surface = info.info.wl.surface;
      return source;
#endif
    default: return make_error("unsupported window system {}", static_cast<int>(info.subsystem));
  }
}

void Window::inner_size(uint32_t& width, uint32_t& height) const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  // Clamped before the conversion, since -1 would become 4294967295.
  width = static_cast<uint32_t>(std::max(w, 0));
  height = static_cast<uint32_t>(std::max(h, 0));
}

double Window::scale_factor() const { return pixel_ratio(window_); }

void Window::set_fullscreen(bool fullscreen) {
  // The desktop flavour of fullscreen keeps the current video mode; 0 returns to a window. A
  // failure is only logged, so the caller is not told.
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    KC_WARN(target::APP, "could not change fullscreen: {}", SDL_GetError());
  }
}

// --- Event loop --------------------------------------------------------------

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
  std::string driver =
      choose_video_driver(std::getenv("WAYLAND_DISPLAY"), std::getenv("WAYLAND_SOCKET"), std::getenv("DISPLAY"));
  if (driver.empty()) return make_error("neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set");
  // One loop at a time: the destructor's SDL_Quit would also shut down the SDL that another loop
  // is using.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return make_error("an event loop exists already");
  // SDL reads the hint while video starts, so it has to be set before SDL_Init.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // Copied because later SDL calls can overwrite the error text.
    std::string error = SDL_GetError();
    // A Wayland session usually runs an X server beside it.
    const char* display = std::getenv("DISPLAY");
    if (driver == "wayland" && display != nullptr && display[0] != '\0') {
      KC_WARN(target::APP, "Wayland unavailable ({}); using X11", error);
      driver = "x11";
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
      if (SDL_Init(SDL_INIT_VIDEO) != 0) return make_error("{}", SDL_GetError());
    } else {
      return make_error("{}", error);
    }
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<EventLoop>(new EventLoop());
}

EventLoop::~EventLoop() {
  // Must come before SDL_Quit: closing the connection would otherwise look like a lost display to
  // the watch, which would end the process.
  display_watched = false;
  SDL_Quit();
}

Result<std::unique_ptr<Window>> EventLoop::create_window(const WindowAttributes& a) {
  SDL_Window* w = SDL_CreateWindow(a.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   static_cast<int>(a.width), static_cast<int>(a.height),
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w == nullptr) return make_error("{}", SDL_GetError());
  SDL_SetWindowMinimumSize(w, static_cast<int>(a.min_width), static_cast<int>(a.min_height));
  if (a.icon_rgba != nullptr) {
    // The surface borrows the caller's pixels, hence the const_cast, and its rows are icon_size *
    // 4 bytes, 256 for a 64-pixel icon. SDL_SetWindowIcon makes its own copy, so the surface can
    // go at once. If no surface can be made, the window simply has no icon of ours.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(a.icon_rgba), a.icon_size,
                                                           a.icon_size, 32, a.icon_size * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
      SDL_SetWindowIcon(w, icon);
      SDL_FreeSurface(icon);
    }
  }
  // SDL sends SDL_TEXTINPUT only while text input is on.
  SDL_StartTextInput();
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // On Wayland this is skipped, so display_fd_ stays -1 and display_lost() stays false.
  if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
    Display* display = info.info.x11.display;
    display_fd_ = ConnectionNumber(display);
    display_name_ = DisplayString(display);
    XSetIOErrorHandler(on_x11_io_error);
    XSetIOErrorExitHandler(display, on_x11_io_error_exit, nullptr);
    // The thread is detached and can outlive this EventLoop, so it captures copies of the socket
    // and name, not the object.
    spawn_thread("display-watch", [fd = display_fd_, name = display_name_] { watch_display(fd, name); },
                 "spawn display watch thread")
        .detach();
  }
#endif
  window_ = w;
  pixel_ratio_ = pixel_ratio(w);
  return std::make_unique<Window>(w);
}

bool EventLoop::display_lost() const {
  if (display_fd_ < 0) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (x11_connection_broken) return true;
#endif
  // Looks at the socket itself, which finds a closed connection before any Xlib call has run into
  // it.
  return connection_closed(display_fd_);
}

// The handler may call exit() from any event, so exit_ is tested again after each stage, and
// events still queued are then left undelivered. A lost display also returns success: the caller
// learns of it from DisplayLost.
Result<void> EventLoop::run(const Handler& handler) {
  handler(event::Resumed{}, *this);
  SDL_Event e;
  while (!exit_) {
    // Before anything else talks to the display: a frame presented to a
    // display that has gone can take minutes.
    if (display_lost()) {
      log_display_lost(display_name_);
      handler(event::DisplayLost{}, *this);
      return {};
    }
    while (!exit_ && SDL_PollEvent(&e) != 0) dispatch(e, handler);
    if (exit_) break;
    handler(event::AboutToWait{}, *this);
    if (redraw_ && !exit_) {
      // Cleared before the call, so a redraw requested while drawing is kept for the next
      // iteration.
      redraw_ = false;
      handler(event::RedrawRequested{}, *this);
    }
  }
  return {};
}

void EventLoop::dispatch(const SDL_Event& e, const Handler& handler) {
  switch (e.type) {
    case SDL_QUIT: handler(event::CloseRequested{}, *this); break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        // SDL can follow the closing of the last window with SDL_QUIT, so the handler may get
        // CloseRequested twice.
        case SDL_WINDOWEVENT_CLOSE: handler(event::CloseRequested{}, *this); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: handler(event::Focus{false}, *this); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: handler(event::Focus{true}, *this); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          if (window_ == nullptr) break;
          // Refreshed before the handler runs, as pointer positions are scaled with it from here
          // on.
          pixel_ratio_ = pixel_ratio(window_);
          int pw = 0, ph = 0;
          SDL_GetWindowSizeInPixels(window_, &pw, &ph);
          handler(event::Resized{static_cast<uint32_t>(std::max(pw, 0)), static_cast<uint32_t>(std::max(ph, 0))},
                  *this);
          break;
        }
        default: break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      std::optional<KeyCode> key = key_from_scancode(e.key.keysym.scancode);
      event::Key k;
      k.key.pressed = e.type == SDL_KEYDOWN;
      k.key.repeat = e.key.repeat != 0;
      if (key) {
        k.key.key = *key;
        handler(k, *this);
      }
      // Sent after the key itself, and only on a change: letting go of one Ctrl while the other is
      // held sends nothing. Keys without a KeyCode are checked too.
      bool control = (SDL_GetModState() & KMOD_CTRL) != 0;
      if (control != control_) {
        control_ = control;
        handler(event::Modifiers{control}, *this);
      }
      break;
    }
    // The text of a key comes apart from it, and also from keys without a
    // key code of ours (such as the ISO key beside left Shift).
    case SDL_TEXTINPUT: handler(event::Text{e.text.text}, *this); break;
    case SDL_MOUSEMOTION:
      // SDL reports logical coordinates: at a ratio of 1.5, x = 400 becomes 600 physical pixels.
      handler(event::PointerMoved{e.motion.x * pixel_ratio_, e.motion.y * pixel_ratio_}, *this);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      event::Button b;
      b.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      b.which = e.button.button == SDL_BUTTON_LEFT    ? event::Button::Which::Left
                : e.button.button == SDL_BUTTON_RIGHT ? event::Button::Which::Right
                                                      : event::Button::Which::Other;
      handler(b, *this);
      break;
    }
    case SDL_MOUSEWHEEL: {
      double v = e.wheel.preciseY;
      // Undoes the system's reversed scrolling, so the sign follows the wheel's own direction.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) v = -v;
      handler(event::Wheel{v, false}, *this);
      break;
    }
    default: break;
  }
}

}  // namespace kc
