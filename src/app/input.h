#pragma once
// Window input turned into the frame's input values. Pure rules, free of the
// window layer, so that they are tested without a window.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/key_code.h"
#include "ui/text_layout.h"
#include "ui/ui_input.h"

namespace kc {

using MonoClock = std::chrono::steady_clock;
using MonoInstant = MonoClock::time_point;

// The frame's movement and camera input, as reported (gating is the update's).
struct InputSnapshot {
  double forward = 0;   // KeyW - KeyS + ArrowUp - ArrowDown
  double strafe = 0;    // KeyD - KeyA + ArrowRight - ArrowLeft
  double vertical = 0;  // KeyR - KeyF
  double roll = 0;      // KeyE - KeyQ
  double look_drag[2] = {0, 0};
  double orbit_drag[2] = {0, 0};
  double wheel = 0;
  bool boost = false;
  bool slow = false;
};

struct PendingClick {
  double x = 0, y = 0;  // pointer position at the press
  bool double_click = false;
};

// Held keys as a set with constant-time lookup, emptied in place.
class KeySet {
 public:
  bool contains(KeyCode k) const { return bits_.test(static_cast<size_t>(k)); }
  void insert(KeyCode k) { bits_.set(static_cast<size_t>(k)); }
  void erase(KeyCode k) { bits_.reset(static_cast<size_t>(k)); }
  void clear() { bits_.reset(); }
  bool empty() const { return bits_.none(); }

 private:
  std::bitset<KEY_CODE_COUNT> bits_;
};

struct InputState {
  KeySet held_keys;
  bool ctrl_down = false;
  bool left_down = false;
  bool right_down = false;
  bool pointer_captured = false;
  bool press_on_hud = false;  // the left press landed on a HUD part: its release is no click
  bool left_pressed = false;
  double pointer_pos[2] = {0, 0};
  double press_pos[2] = {0, 0};
  double drag_length = 0;
  double look_drag[2] = {0, 0};
  double orbit_drag[2] = {0, 0};
  double wheel = 0;
  std::optional<PendingClick> pending_click;
  std::optional<MonoInstant> last_click;
  MonoInstant last_redraw{};
  bool fullscreen_applied = false;
};

// Where the HUD stood in the last built frame, as the window shows it. A
// press or a release is judged against it by where the pointer is when the
// button event comes, and a frame's drags and wheel steps by where it is at
// that frame, never by where the pointer was when the HUD was built: a move
// and a click within one frame land where the user aimed.
struct InterfaceArea {
  // The HUD buttons and the search box: they take presses, drags and the wheel from the scene.
  std::vector<ScreenRect> controls;
  // Every HUD part drawn, the controls among them: a click on one is no pick,
  // while a drag begun on a text panel still turns the view.
  std::vector<ScreenRect> parts;
};

// What lies under the pointer at the time of an event.
struct PointerGate {
  bool menu_open = false;     // the menu takes the whole window
  bool over_control = false;  // on a HUD button or the search box
  bool over_hud = false;      // on any HUD part, a control included
};

PointerGate pointer_gate(bool menu_open, const InterfaceArea& area, double x, double y);

// Search-box editing codes, above the Unicode range.
enum class SearchKey : uint32_t {
  Backspace = 0x110000,
  Accept = 0x110001,
  Close = 0x110002,
  Previous = 0x110003,
  Next = 0x110004,
};

struct KeyEvent {
  KeyCode key = KeyCode::Count;
  bool pressed = false;
  bool repeat = false;
};

// What a key event asks of the App.
struct KeyOutcome {
  std::optional<KeyCode> binding;  // run the key binding for this key
  std::vector<uint32_t> search_input;  // search_box_input codes, in order
};

inline constexpr double CLICK_TRAVEL_LIMIT = 5.0;  // pixels of |dx| + |dy|
inline constexpr double DOUBLE_CLICK_SECONDS = 0.4;

// Keys type no text: the text arrives as events of its own (input_text),
// also for keys that have no key code.
KeyOutcome input_key(InputState& s, const KeyEvent& e, bool search_open);
// The search_box_input codes of entered UTF-8 text: each code point while the
// search box is open, none while it is closed.
std::vector<uint32_t> input_text(const std::string& text, bool search_open);
void input_focus_lost(InputState& s);
void input_modifiers(InputState& s, bool control);
void input_pointer_moved(InputState& s, double x, double y);
void input_wheel_lines(InputState& s, double vertical);
void input_wheel_pixels(InputState& s, double vertical);
void input_left_button(InputState& s, bool pressed, PointerGate gate, MonoInstant now);
void input_right_button(InputState& s, bool pressed, PointerGate gate);

// The frame's snapshot; resets the drags.
InputSnapshot take_input_snapshot(InputState& s);
// The widgets' pointer state; resets the press and the wheel.
UiInput take_ui_input(InputState& s);

// The frame step the camera, the autopilot and the flight move by: clamped so
// that a stall never makes them jump.
double clamp_frame_time(double elapsed_seconds);

// One frame's time, as the update takes it.
struct FrameTime {
  double step = 0;     // clamp_frame_time of the real time: for the camera, autopilot and flight
  double elapsed = 0;  // the real time since the last frame: for the clock, timers and frame rate
};

// The frame time of a frame that came elapsed_seconds after the last one.
FrameTime measure_frame_time(double elapsed_seconds);

// A stall longer than this (a suspended process, a blocked window) is not
// replayed on the simulated clock: that frame advances it by its step only.
inline constexpr double CLOCK_STALL_SECONDS = 10;

// The real seconds the simulated clock counts for a frame.
double clock_seconds(const FrameTime& time);

// How long to sleep to keep the frame-rate limit (0 = unlimited).
double frame_limit_sleep(uint32_t fps_limit, double frame_seconds_so_far);

// Each code point of UTF-8 text, as search_box_input codes.
std::vector<uint32_t> utf8_code_points(const std::string& text);

}  // namespace kc
