#pragma once
// Physical keys, named after the UI Events `code` values: KeyW is the key at
// the W position whatever the keyboard layout.

#include <cstdint>
#include <string_view>

namespace kc {

enum class KeyCode : uint16_t {
  // Letters
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  // Digits
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  // Function keys
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  // Punctuation
  Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote, Backquote,
  Comma, Period, Slash,
  // Editing and navigation
  Enter, Escape, Backspace, Tab, Space, Insert, Delete, Home, End, PageUp, PageDown,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  // Modifiers
  ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, MetaLeft, MetaRight, CapsLock,
  // Numeric keypad
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter,
  Count
};

inline constexpr size_t KEY_CODE_COUNT = static_cast<size_t>(KeyCode::Count);

}  // namespace kc
