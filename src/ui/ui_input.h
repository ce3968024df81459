#pragma once
// The pointer state the widgets read, taken once per frame from the window input.

namespace kc {

struct UiInput {
  float pointer_x = 0, pointer_y = 0;  // physical window pixels
  float wheel = 0;                     // steps since the last frame
  bool clicked = false;                // the left button went down since the last frame
  bool held = false;                   // the left button is down
};

}  // namespace kc
