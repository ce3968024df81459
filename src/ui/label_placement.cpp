#include "ui/label_placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kc {
namespace {

// The box at (ox, oy) from the point, moved straight away from the point
// until its nearest edge is `clear` away.
void push_out(float& ox, float& oy, float w, float h, float clear) {
  for (int i = 0; i < 3; ++i) {
    const float nx = std::clamp(0.0f, ox, ox + w), ny = std::clamp(0.0f, oy, oy + h);
    const float d = std::hypot(nx, ny);
    if (d >= clear) return;
    // A box over the point moves away along the line through its centre.
    const float ux = d > 0 ? nx / d : ox + w / 2, uy = d > 0 ? ny / d : oy + h / 2;
    const float ul = std::hypot(ux, uy);
    if (!(ul > 0)) return;
    const float step = clear - d;
    ox += ux / ul * step;
    oy += uy / ul * step;
  }
}

// The unit direction from (x, y) to the box's nearest point; toward the box's
// centre when the box holds the point.
void away_from(float x, float y, const ScreenRect& box, float& ux, float& uy) {
  float dx = std::clamp(x, box.x, box.right()) - x, dy = std::clamp(y, box.y, box.bottom()) - y;
  if (dx == 0 && dy == 0) {
    dx = box.x + box.w / 2 - x;
    dy = box.y + box.h / 2 - y;
  }
  const float l = std::hypot(dx, dy);
  ux = l > 0 ? dx / l : 1;
  uy = l > 0 ? dy / l : 0;
}

// The box at (ox, oy) from the point (x, y), on the disk that holds the
// point, moved straight away from the point just far enough to leave it.
// Moving that way takes the box ever farther from the point, and the places
// along the line where it meets the convex disk form one stretch from where
// it starts, so the way out is found by halving. False when the box would
// still meet the disk `limit` pixels on.
bool push_off(float x, float y, float& ox, float& oy, float w, float h, const ProjectedDisk& disk, double limit) {
  const ScreenRect start{x + ox, y + oy, w, h};
  if (!disk.meets(start)) return true;
  float ux = 0, uy = 0;
  away_from(x, y, start, ux, uy);
  const auto at = [&](double t) {
    return ScreenRect{static_cast<float>(start.x + t * ux), static_cast<float>(start.y + t * uy), w, h};
  };
  double in = 0, out = limit;
  if (disk.meets(at(out))) return false;
  // To a hundred-thousandth of a pixel over a few thousand.
  for (int i = 0; i < 28 && out - in > 1e-5; ++i) {
    const double mid = 0.5 * (in + out);
    (disk.meets(at(mid)) ? in : out) = mid;
  }
  const ScreenRect box = at(out);
  ox = box.x - x;
  oy = box.y - y;
  return true;
}

}  // namespace

ProjectedDisk::ProjectedDisk(const ScreenView& view, double x, double y, double angle)
    : view_(view), x_(x), y_(y), angle_(std::clamp(angle, 0.0, std::numbers::pi / 2 - 1e-9)) {
  const double rx = (x - view.centre_x) / view.focal, ry = (y - view.centre_y) / view.focal;
  const double l = std::sqrt(rx * rx + ry * ry + 1);
  u_[0] = rx / l;
  u_[1] = ry / l;
  u_[2] = 1 / l;
  // Along the line from the middle of the view the outline runs from
  // tan(off - angle) to tan(off + angle) on the image plane, where off is
  // the centre's angle from the view's axis; the outer end is the farthest.
  const double off = std::atan(std::hypot(rx, ry));
  outline_x_ = x;
  outline_y_ = y;
  if (!(off + angle_ < std::numbers::pi / 2)) {
    reach_ = outline_radius_ = INFINITY;
    return;
  }
  reach_ = view.focal * (std::tan(off + angle_) - std::tan(off));
  // The outline on the image plane: an ellipse whose centre lies sin(off)
  // cos(off) / k out from the middle, with half axes sin(angle) cos(angle) / k
  // along the line and sin(angle) / sqrt(k) across it, k = cos^2(angle) -
  // sin^2(off).
  const double k = std::cos(angle_) * std::cos(angle_) - std::sin(off) * std::sin(off);
  const double out = std::sin(off) * std::cos(off) / k, along = std::hypot(rx, ry);
  if (along > 0) {
    outline_x_ = view.centre_x + view.focal * out * rx / along;
    outline_y_ = view.centre_y + view.focal * out * ry / along;
  }
  outline_radius_ = view.focal * std::sin(angle_) * std::cos(angle_) / k;
}

double ProjectedDisk::angle_to(double sx, double sy) const {
  const double r[3] = {(sx - view_.centre_x) / view_.focal, (sy - view_.centre_y) / view_.focal, 1};
  const double cx = r[1] * u_[2] - r[2] * u_[1], cy = r[2] * u_[0] - r[0] * u_[2], cz = r[0] * u_[1] - r[1] * u_[0];
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), r[0] * u_[0] + r[1] * u_[1] + r[2] * u_[2]);
}

bool ProjectedDisk::meets(const ScreenRect& box) const {
  if (!(angle_ > 0)) return false;
  const double nx = std::clamp(x_, double{box.x}, double{box.right()}) - x_;
  const double ny = std::clamp(y_, double{box.y}, double{box.bottom()}) - y_;
  if (nx * nx + ny * ny >= reach_ * reach_) return false;
  if (nx == 0 && ny == 0) return true;  // the box holds the centre's point
  // Elsewhere the direction nearest the centre's lies on the box's edge. Along
  // a line on the image plane the cosine of the angle to the centre's
  // direction, (A + B t) / sqrt(C + 2 D t + E t^2), has one turning point at
  // most, where its derivative's numerator (B C - A D) + (B D - A E) t is 0:
  // the ends of each edge and that point are all there is to try.
  const double xs[4] = {box.x, box.right(), box.right(), box.x}, ys[4] = {box.y, box.y, box.bottom(), box.bottom()};
  double nearest = INFINITY;
  for (int i = 0; i < 4; ++i) {
    const double x0 = xs[i], y0 = ys[i], dx = xs[(i + 1) % 4] - x0, dy = ys[(i + 1) % 4] - y0;
    nearest = std::min(nearest, angle_to(x0, y0));
    const double r0[3] = {(x0 - view_.centre_x) / view_.focal, (y0 - view_.centre_y) / view_.focal, 1};
    const double d[3] = {dx / view_.focal, dy / view_.focal, 0};
    const double a = r0[0] * u_[0] + r0[1] * u_[1] + r0[2] * u_[2], b = d[0] * u_[0] + d[1] * u_[1];
    const double c = r0[0] * r0[0] + r0[1] * r0[1] + 1, dd = r0[0] * d[0] + r0[1] * d[1], e = d[0] * d[0] + d[1] * d[1];
    const double den = b * dd - a * e;
    if (den != 0) {
      const double t = (a * dd - b * c) / den;
      if (t > 0 && t < 1) nearest = std::min(nearest, angle_to(x0 + t * dx, y0 + t * dy));
    }
  }
  return nearest < angle_;
}

bool LabelGlow::meets(const ScreenRect& box) const {
  const float px = static_cast<float>(disk.x()), py = static_cast<float>(disk.y());
  const float dx = std::clamp(px, box.x, box.right()) - px, dy = std::clamp(py, box.y, box.bottom()) - py;
  return dx * dx + dy * dy < glare * glare || disk.meets(box);
}

LabelPlacer::LabelPlacer(ScreenRect window, std::vector<ScreenRect> taken)
    : window_(window), taken_(std::move(taken)) {}

bool LabelPlacer::free(const ScreenRect& box, double distance) const {
  const auto meets = [&](const ScreenRect& r) { return r.meets(box); };
  const auto in_front_meets = [&](const LabelGlow& g) { return g.distance < distance && g.meets(box); };
  return window_.holds(box) && std::none_of(taken_.begin(), taken_.end(), meets) &&
         std::none_of(placed_.begin(), placed_.end(), meets) &&
         std::none_of(glows_.begin(), glows_.end(), in_front_meets);
}

std::optional<Pen> LabelPlacer::place(float x, float y, float offset_x, float offset_y, float w, float h,
                                      float clear, double distance, const ProjectedDisk* own) {
  // Far enough for a box to leave any disk that closes on the screen, or the window.
  const double limit = (own && std::isfinite(own->reach()) ? own->reach() : 0) + std::hypot(window_.w, window_.h) + w + h;
  const float sides[4][2] = {{offset_x, offset_y},
                             {-offset_x - w, offset_y},
                             {offset_x, -offset_y - h},
                             {-offset_x - w, -offset_y - h}};
  for (const auto& side : sides) {
    float ox = side[0], oy = side[1];
    push_out(ox, oy, w, h, clear);
    if (own && !push_off(x, y, ox, oy, w, h, *own, limit)) continue;
    const ScreenRect box{x + ox, y + oy, w, h};
    if (free(box, distance)) {
      placed_.push_back(box);
      return Pen{box.x, box.y};
    }
  }
  return std::nullopt;
}

}  // namespace kc
