#pragma once
// Where name labels go on the screen: beside their object, outside the glare
// around it, inside the window, clear of the HUD's panels and of every label
// placed before, and off the bright disk and glare of any body nearer than
// their object. Labels are placed in order of importance, so the first placed
// keeps its place and a later one moves to another side of its object, or is
// left out when no side is clear.

#include <optional>
#include <vector>

#include "ui/text_layout.h"

namespace kc {

// The perspective view labels are placed in: the window point straight ahead
// of the camera, and the window pixels per unit of the image plane there
// (the pixels per radian at the middle of the view).
struct ScreenView {
  double centre_x = 0, centre_y = 0, focal = 1;
};

// A round patch of the sky (every direction within an angle of a centre
// direction, such as a sphere's disk) as the perspective view draws it: a
// circle in the middle of the view, and away from it an ellipse stretched
// along the line from the middle, larger than the circle and reaching farther
// out than in from its centre's point.
class ProjectedDisk {
 public:
  ProjectedDisk() = default;
  // The directions within `angle` radians of the one through window point
  // (x, y); an angle of a right angle or more is taken as just under it.
  ProjectedDisk(const ScreenView& view, double x, double y, double angle);

  // Whether any point of the box lies inside the disk's outline.
  bool meets(const ScreenRect& box) const;

  // The farthest any point of the outline lies from the centre's point:
  // infinite when the outline does not close on the screen (the disk reaches
  // a right angle from the view's axis).
  double reach() const { return reach_; }

  // The centre of the outline, out from the centre's point along the line
  // from the middle of the view, and the outline's greatest distance from
  // it (half its long axis): what a circle round the disk centres on and
  // reaches. Infinite where reach is.
  double outline_x() const { return outline_x_; }
  double outline_y() const { return outline_y_; }
  double outline_radius() const { return outline_radius_; }

  double x() const { return x_; }
  double y() const { return y_; }

 private:
  // The angle between direction u and the ray through window point (sx, sy).
  double angle_to(double sx, double sy) const;

  ScreenView view_;
  double x_ = 0, y_ = 0;
  double u_[3] = {0, 0, 1};  // the centre's direction: x right, y down, z ahead
  double angle_ = 0;
  double reach_ = 0;
  double outline_x_ = 0, outline_y_ = 0, outline_radius_ = 0;
};

// The bright part of the screen around a body (its disk with the glare around
// it, and at least `glare` pixels around the disk's point in every
// direction) and how far the body is from the camera: the labels of objects
// behind it keep off it.
struct LabelGlow {
  ProjectedDisk disk;
  float glare = 0;
  double distance = 0;

  bool meets(const ScreenRect& box) const;
};

class LabelPlacer {
 public:
  // Labels must stay inside `window` and off every rectangle of `taken`.
  LabelPlacer(ScreenRect window, std::vector<ScreenRect> taken);

  // Labels of objects farther than the glow's body keep off it from now on.
  void add_glow(const LabelGlow& glow) { glows_.push_back(glow); }

  // A label box of w x h whose top-left corner would stand at `offset` from
  // its object's point (x, y): the box is first pushed out from the point, as
  // far as needed to keep `clear` pixels between them and then, straight on,
  // off `own` (the object's own disk, which holds the point) when it is
  // given; then mirrored to the other sides of the point (left and right
  // first, then above and below) where that place is taken. The first clear
  // place is taken and returned as the box's top-left corner. `distance` is
  // how far the label's object is from the camera: the box keeps off every
  // glow nearer than that (0, the default, keeps off none).
  std::optional<Pen> place(float x, float y, float offset_x, float offset_y, float w, float h, float clear,
                           double distance = 0, const ProjectedDisk* own = nullptr);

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
