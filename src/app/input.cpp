/*
 * Gathers window events into InputState between frames and hands them to the frame in two
 * portions. The event handlers update held keys and buttons and add up drags and wheel travel; the
 * take functions read these and reset what has been used. take_input_snapshot must run before
 * take_ui_input in a frame, because both read the wheel but only the second clears it. The
 * functions at the end turn a frame's measured duration into steps, clock time and sleep.
 */
#include "app/input.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace kc {
namespace {

// Keys count as numbers so that opposite directions cancel when subtracted.
double held(const KeySet& keys, KeyCode k) { return keys.contains(k) ? 1.0 : 0.0; }

}  // namespace

KeyOutcome input_key(InputState& s, const KeyEvent& e, bool search_open) {
  KeyOutcome out;
  // Ctrl is tracked apart from the held keys and before the search check, so that its state stays
  // right while typing.
  if (e.key == KeyCode::ControlLeft || e.key == KeyCode::ControlRight) s.ctrl_down = e.pressed;
  if (!search_open) {
    if (!e.pressed) {
      s.held_keys.erase(e.key);
    } else {
      // Auto-repeat must not fire a binding again, or holding a toggle key would make it flicker.
      if (!e.repeat) out.binding = e.key;
      s.held_keys.insert(e.key);
    }
    return out;
  }
  if (e.pressed) {
    switch (e.key) {
      // Editing keys share one queue of 32-bit values with typed characters, which preserves the
      // order in which they were pressed.
      case KeyCode::Backspace: out.search_input.push_back(static_cast<uint32_t>(SearchKey::Backspace)); break;
      case KeyCode::Enter:
      case KeyCode::NumpadEnter: out.search_input.push_back(static_cast<uint32_t>(SearchKey::Accept)); break;
      case KeyCode::Escape: out.search_input.push_back(static_cast<uint32_t>(SearchKey::Close)); break;
      case KeyCode::ArrowUp: out.search_input.push_back(static_cast<uint32_t>(SearchKey::Previous)); break;
      case KeyCode::ArrowDown: out.search_input.push_back(static_cast<uint32_t>(SearchKey::Next)); break;
      default: break;  // its text, if any, comes as a text event
    }
  }
  // No movement key stays held while typing.
  s.held_keys.clear();
  return out;
}

std::vector<uint32_t> input_text(const std::string& text, bool search_open) {
  if (!search_open) return {};
  return utf8_code_points(text);
}

PointerGate pointer_gate(bool menu_open, const InterfaceArea& area, double x, double y) {
  const auto on = [x, y](const std::vector<ScreenRect>& rects) {
    // The right and bottom edges are excluded, so a pointer on the border of two touching
    // rectangles hits only one.
    return std::any_of(rects.begin(), rects.end(),
                       [x, y](const ScreenRect& r) { return r.x <= x && x < r.right() && r.y <= y && y < r.bottom(); });
  };
  PointerGate gate{menu_open, on(area.controls), false};
  // Being over a control implies being over the HUD, so over_hud alone is enough to rule out a
  // click on the scene.
  gate.over_hud = gate.over_control || on(area.parts);
  return gate;
}

// Releases that happen while another window has the focus may not arrive here, and keys or buttons
// would seem stuck down.
void input_focus_lost(InputState& s) {
  s.held_keys.clear();
  s.ctrl_down = false;
  s.left_down = false;
  s.right_down = false;
}

void input_modifiers(InputState& s, bool control) { s.ctrl_down = control; }

void input_pointer_moved(InputState& s, double x, double y) {
  // The movement must be worked out before the stored position is overwritten.
  double dx = x - s.pointer_pos[0];
  double dy = y - s.pointer_pos[1];
  s.pointer_pos[0] = x;
  s.pointer_pos[1] = y;
  if (s.left_down && !s.pointer_captured) {
    s.look_drag[0] += dx;
    s.look_drag[1] += dy;
    // This sums the path travelled, not the distance from the press: 3 pixels right and 3 back
    // make 6, so a wiggle that ends where it began can still count as a drag.
    s.drag_length += std::abs(dx) + std::abs(dy);
  }
  if (s.right_down && !s.pointer_captured) {
    s.orbit_drag[0] += dx;
    s.orbit_drag[1] += dy;
  }
}

void input_wheel_lines(InputState& s, double vertical) { s.wheel += vertical; }

// Sixty pixels count as one line, so 120 pixels scroll as far as two wheel lines.
void input_wheel_pixels(InputState& s, double vertical) { s.wheel += vertical / 60.0; }

void input_left_button(InputState& s, bool pressed, PointerGate gate, MonoInstant now) {
  if (pressed) {
    s.left_down = true;
    s.left_pressed = true;
    s.pointer_captured = gate.menu_open || gate.over_control;
    s.press_on_hud = gate.over_hud;
    s.drag_length = 0;
    s.press_pos[0] = s.pointer_pos[0];
    s.press_pos[1] = s.pointer_pos[1];
    return;
  }
  s.left_down = false;
  // A click needs little travel and must both begin and end clear of the HUD, so a press on a
  // panel released over the scene selects nothing.
  bool accepted =
      s.drag_length < CLICK_TRAVEL_LIMIT && !s.pointer_captured && !s.press_on_hud && !gate.menu_open && !gate.over_hud;
  s.press_on_hud = false;
  if (accepted) {
    // The gap has to be measured before last_click is replaced by this click.
    bool double_click =
        s.last_click && std::chrono::duration<double>(now - *s.last_click).count() < DOUBLE_CLICK_SECONDS;
    s.last_click = now;
    // The click is reported where the button went down, so slight movement before the release does
    // not shift the pick.
    s.pending_click = PendingClick{s.press_pos[0], s.press_pos[1], double_click};
  }
  s.pointer_captured = false;
}

void input_right_button(InputState& s, bool pressed, PointerGate gate) {
  if (pressed) {
    s.right_down = true;
    s.pointer_captured = gate.menu_open || gate.over_control;
  } else {
    s.right_down = false;
    s.pointer_captured = false;
  }
}

InputSnapshot take_input_snapshot(InputState& s) {
  InputSnapshot snap;
  const KeySet& k = s.held_keys;
  if (!k.empty()) {
    // W and the up arrow together give 2, and W with S gives 0.
    snap.forward = held(k, KeyCode::KeyW) - held(k, KeyCode::KeyS) + held(k, KeyCode::ArrowUp) -
                   held(k, KeyCode::ArrowDown);
    snap.strafe = held(k, KeyCode::KeyD) - held(k, KeyCode::KeyA) + held(k, KeyCode::ArrowRight) -
                  held(k, KeyCode::ArrowLeft);
    snap.vertical = held(k, KeyCode::KeyR) - held(k, KeyCode::KeyF);
    snap.roll = held(k, KeyCode::KeyE) - held(k, KeyCode::KeyQ);
    snap.boost = k.contains(KeyCode::ShiftLeft) || k.contains(KeyCode::ShiftRight);
  }
  snap.slow = s.ctrl_down;
  snap.look_drag[0] = s.look_drag[0];
  snap.look_drag[1] = s.look_drag[1];
  snap.orbit_drag[0] = s.orbit_drag[0];
  snap.orbit_drag[1] = s.orbit_drag[1];
  snap.wheel = s.wheel;
  // Drags are totals since the last snapshot; left uncleared, they would turn the camera again in
  // the next frame.
  s.look_drag[0] = s.look_drag[1] = 0;
  s.orbit_drag[0] = s.orbit_drag[1] = 0;
  return snap;
}

UiInput take_ui_input(InputState& s) {
  UiInput ui;
  ui.pointer_x = static_cast<float>(s.pointer_pos[0]);
  ui.pointer_y = static_cast<float>(s.pointer_pos[1]);
  ui.wheel = static_cast<float>(s.wheel);
  ui.clicked = s.left_pressed;
  ui.held = s.left_down;
  // A press is reported to the interface once, while held goes on for as long as the button is
  // down.
  s.left_pressed = false;
  s.wheel = 0;
  return ui;
}

double clamp_frame_time(double elapsed_seconds) {
  // Written as a negated comparison so that NaN also ends up at the minimum. A step of 0.02 s
  // passes unchanged, and 0.5 s is cut to 0.1.
  if (!(elapsed_seconds >= 0.0001)) return 0.0001;
  return std::min(elapsed_seconds, 0.1);
}

FrameTime measure_frame_time(double elapsed_seconds) {
  // The real time is kept unclamped beside the step; a negative or NaN measurement counts as zero.
  return {clamp_frame_time(elapsed_seconds), elapsed_seconds > 0 ? elapsed_seconds : 0};
}

double clock_seconds(const FrameTime& time) {
  // After a long stall the clock advances by the clamped step only, so it does not leap ahead by
  // the whole pause.
  return time.elapsed > CLOCK_STALL_SECONDS ? time.step : time.elapsed;
}

double frame_limit_sleep(uint32_t fps_limit, double frame_seconds_so_far) {
  // Zero means no limit and also must not reach the division. At 60 fps, a frame that has taken
  // 0.010 s sleeps for about 0.0067 s.
  if (fps_limit == 0) return 0;
  double target = 1.0 / fps_limit;
  return frame_seconds_so_far < target ? target - frame_seconds_so_far : 0;
}

std::vector<uint32_t> utf8_code_points(const std::string& text) {
  // Ill-formed bytes decode to U+FFFD; the search box leaves them out, so a
  // broken key text enters nothing rather than a replacement character.
  std::vector<uint32_t> out;
  // The loop has no increment because decode_utf8 moves i past the bytes it reads.
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (c.valid) out.push_back(c.code);
  }
  return out;
}

}  // namespace kc
