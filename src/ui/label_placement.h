#pragma once
// Where name labels go on the screen: beside their object, outside the glare
// around it, inside the window, and clear of the HUD's panels and of every
// label placed before. Labels are placed in order of importance, so the
// first placed keeps its place and a later one moves to another side of its
// object, or is left out when no side is clear.

#include <optional>
#include <vector>

#include "ui/text_layout.h"

namespace kc {

class LabelPlacer {
 public:
  // Labels must stay inside `window` and off every rectangle of `taken`.
  LabelPlacer(ScreenRect window, std::vector<ScreenRect> taken);

  // A label box of w x h whose top-left corner would stand at `offset` from
  // its object's point (x, y): the box is first pushed out from the point, as
  // far as needed to keep `clear` pixels between them, then mirrored to the
  // other sides of the point (left and right first, then above and below)
  // where that place is taken. The first clear place is taken and returned
  // as the box's top-left corner.
  std::optional<Pen> place(float x, float y, float offset_x, float offset_y, float w, float h, float clear);

  // The rectangles labels keep off.
  const std::vector<ScreenRect>& taken() const { return taken_; }

  // The labels placed so far, in order.
  const std::vector<ScreenRect>& placed() const { return placed_; }

 private:
  bool free(const ScreenRect& box) const;

  ScreenRect window_;
  std::vector<ScreenRect> taken_;
  std::vector<ScreenRect> placed_;
};

}  // namespace kc
