#include "ui/label_placement.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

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
                                      float clear, double distance) {
  const float sides[4][2] = {{offset_x, offset_y},
                             {-offset_x - w, offset_y},
                             {offset_x, -offset_y - h},
                             {-offset_x - w, -offset_y - h}};
  for (const auto& side : sides) {
    float ox = side[0], oy = side[1];
    push_out(ox, oy, w, h, clear);
    const ScreenRect box{x + ox, y + oy, w, h};
    if (free(box, distance)) {
      placed_.push_back(box);
      return Pen{box.x, box.y};
    }
  }
  return std::nullopt;
}

}  // namespace kc
