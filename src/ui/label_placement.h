#pragma once
// Where name labels go on the screen: beside their object, outside the glare
// around it, inside the window, clear of the HUD's panels and of every label
// placed before, and off the bright disk and glare of any body nearer than
// their object. Labels are placed in order of importance, so the first placed
// keeps its place and a later one moves to another side of its object, or is
// left out when no side is clear.

#include <algorithm>
#include <optional>
#include <vector>

#include "ui/text_layout.h"

namespace kc {

// A bright disc on the screen (a body's disk with the glare around it) and how
// far its body is from the camera: the labels of objects behind it keep off it.
struct LabelGlow {
  float x = 0, y = 0, radius = 0;
  double distance = 0;

  bool meets(const ScreenRect& box) const {
    const float dx = std::clamp(x, box.x, box.right()) - x, dy = std::clamp(y, box.y, box.bottom()) - y;
    return dx * dx + dy * dy < radius * radius;
  }
};

class LabelPlacer {
 public:
  // Labels must stay inside `window` and off every rectangle of `taken`.
  LabelPlacer(ScreenRect window, std::vector<ScreenRect> taken);

  // Labels of objects farther than the glow's body keep off it from now on.
  void add_glow(const LabelGlow& glow) { glows_.push_back(glow); }

  // A label box of w x h whose top-left corner would stand at `offset` from
  // its object's point (x, y): the box is first pushed out from the point, as
  // far as needed to keep `clear` pixels between them, then mirrored to the
  // other sides of the point (left and right first, then above and below)
  // where that place is taken. The first clear place is taken and returned
  // as the box's top-left corner. `distance` is how far the label's object
  // is from the camera: the box keeps off every glow nearer than that (0,
  // the default, keeps off none).
  std::optional<Pen> place(float x, float y, float offset_x, float offset_y, float w, float h, float clear,
                           double distance = 0);

  // The rectangles labels keep off.
  const std::vector<ScreenRect>& taken() const { return taken_; }

  // The labels placed so far, in order.
  const std::vector<ScreenRect>& placed() const { return placed_; }

 private:
  bool free(const ScreenRect& box, double distance) const;

  ScreenRect window_;
  std::vector<ScreenRect> taken_;
  std::vector<ScreenRect> placed_;
  std::vector<LabelGlow> glows_;
};

}  // namespace kc
