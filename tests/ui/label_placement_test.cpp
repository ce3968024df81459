#include "ui/label_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace kc {
namespace {

constexpr ScreenRect WINDOW{0, 0, 800, 600};
constexpr float W = 50, H = 12;  // the label box
constexpr ScreenView VIEW{400, 300, 500};  // 500 px per radian in the middle of the window

// How far the box's nearest point lies from (x, y).
float distance_to(const ScreenRect& box, float x, float y) {
  const float dx = std::clamp(x, box.x, box.right()) - x, dy = std::clamp(y, box.y, box.bottom()) - y;
  return std::hypot(dx, dy);
}

enum Side { RightAbove, LeftAbove, RightBelow, LeftBelow };

Side side_of(const ScreenRect& box, float x, float y) {
  const bool right = box.x >= x, above = box.bottom() <= y;
  if (above) return right ? RightAbove : LeftAbove;
  return right ? RightBelow : LeftBelow;
}

TEST(LabelPlacer, TakesThePreferredPlaceWhenItIsFree) {
  LabelPlacer placer(WINDOW, {});
  const std::optional<Pen> at = placer.place(400, 300, 7, -16, W, H, 0);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->x, 407);
  EXPECT_EQ(at->y, 284);
  ASSERT_EQ(placer.placed().size(), 1u);
  EXPECT_EQ(placer.placed()[0].w, W);
}

TEST(LabelPlacer, KeepsTheGlowAroundItsPointClear) {
  struct Case {
    const char* what;
    float offset_x, offset_y, clear;
  } cases[] = {
      {"above and right", 7, -16, 30},
      {"beside the point's row", 7, -6, 25},  // the box straddles the row: it moves straight right
      {"below and right", 15, 3, 60},
      {"already clear", 40, -60, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelPlacer placer(WINDOW, {});
    ASSERT_TRUE(placer.place(400, 300, c.offset_x, c.offset_y, W, H, c.clear));
    const ScreenRect box = placer.placed().back();
    const float before = distance_to({400 + c.offset_x, 300 + c.offset_y, W, H}, 400, 300);
    EXPECT_NEAR(distance_to(box, 400, 300), std::max(before, c.clear), 1e-3);
    // It stays on its side of the point.
    EXPECT_EQ(side_of(box, 400, 300), side_of({400 + c.offset_x, 300 + c.offset_y, W, H}, 400, 300));
  }
}

TEST(LabelPlacer, MovesToAnotherSideWhereItsPlaceIsTaken) {
  // Rectangles over each of the four places beside the point (400, 300).
  const ScreenRect right_above{405, 270, 100, 29}, left_above{295, 270, 100, 29}, right_below{405, 301, 100, 30},
      left_below{295, 301, 100, 30};
  struct Case {
    const char* what;
    std::vector<ScreenRect> taken;
    std::optional<Side> side;
  } cases[] = {
      {"nothing taken", {}, RightAbove},
      {"right taken", {right_above}, LeftAbove},
      {"both above taken", {right_above, left_above}, RightBelow},
      {"three taken", {right_above, left_above, right_below}, LeftBelow},
      {"all taken", {right_above, left_above, right_below, left_below}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelPlacer placer(WINDOW, c.taken);
    const std::optional<Pen> at = placer.place(400, 300, 7, -16, W, H, 0);
    ASSERT_EQ(at.has_value(), c.side.has_value());
    if (!at) {
      EXPECT_TRUE(placer.placed().empty());
      continue;
    }
    const ScreenRect box = placer.placed().back();
    EXPECT_EQ(side_of(box, 400, 300), *c.side);
    for (const ScreenRect& t : c.taken) EXPECT_FALSE(t.meets(box));
    // Mirrored: as far from the point as the preferred place.
    EXPECT_NEAR(distance_to(box, 400, 300), std::hypot(7.0f, 4.0f), 1e-3);
  }
}

TEST(LabelPlacer, LabelsOfObjectsBehindABodyKeepOffItsGlow) {
  // A body 10 units away whose disk and glare reach 100 px around (400, 300).
  const LabelGlow glow{ProjectedDisk(VIEW, 400, 300, 0), 100, 10};
  struct Case {
    const char* what;
    float x;          // the label's point, on the glow's row
    double distance;  // how far its object is
    std::optional<Side> side;
  } cases[] = {
      {"behind, at the glow's left edge", 300, 20, LeftAbove},
      {"in front, at the glow's left edge", 300, 5, RightAbove},
      {"the glowing body's own label", 300, 10, RightAbove},
      {"behind, well inside the glow", 350, 20, std::nullopt},
      {"in front, well inside the glow", 350, 5, RightAbove},
      {"behind, beyond the glow", 200, 20, RightAbove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelPlacer placer(WINDOW, {});
    placer.add_glow(glow);
    const std::optional<Pen> at = placer.place(c.x, 300, 7, -16, W, H, 0, c.distance);
    ASSERT_EQ(at.has_value(), c.side.has_value());
    if (!at) continue;
    const ScreenRect box = placer.placed().back();
    EXPECT_EQ(side_of(box, c.x, 300), *c.side);
    if (c.distance > glow.distance) {
      EXPECT_GE(distance_to(box, 400, 300), 100);
    }
  }
  // Without a distance a label keeps off no glow.
  LabelPlacer placer(WINDOW, {});
  placer.add_glow(glow);
  ASSERT_TRUE(placer.place(300, 300, 7, -16, W, H, 0));
  EXPECT_EQ(side_of(placer.placed().back(), 300, 300), RightAbove);
}

TEST(LabelPlacer, StaysInsideTheWindow) {
  struct Case {
    const char* what;
    float x, y;
    std::optional<Side> side;
  } cases[] = {
      {"at the right edge", 790, 300, LeftAbove},
      {"at the top edge", 400, 5, RightBelow},
      {"in the top right corner", 790, 5, LeftBelow},
      {"just beyond the left edge", -5, 300, RightAbove},
      {"far beyond the left edge", -80, 300, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelPlacer placer(WINDOW, {});
    const std::optional<Pen> at = placer.place(c.x, c.y, 7, -16, W, H, 0);
    ASSERT_EQ(at.has_value(), c.side.has_value());
    if (!at) continue;
    EXPECT_TRUE(WINDOW.holds(placer.placed().back()));
    EXPECT_EQ(side_of(placer.placed().back(), c.x, c.y), *c.side);
  }
}

TEST(LabelPlacer, TheFirstPlacedKeepsItsPlace) {
  LabelPlacer placer(WINDOW, {});
  ASSERT_TRUE(placer.place(400, 300, 7, -16, W, H, 0));
  // A second label of a point just beside the first one's.
  ASSERT_TRUE(placer.place(403, 302, 7, -16, W, H, 0));
  ASSERT_EQ(placer.placed().size(), 2u);
  EXPECT_EQ(side_of(placer.placed()[0], 400, 300), RightAbove);
  EXPECT_EQ(side_of(placer.placed()[1], 403, 302), LeftAbove);
  EXPECT_FALSE(placer.placed()[0].meets(placer.placed()[1]));
  // Crowded all round, a third gets no place and takes none.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(placer.place(401, 301, 7, -16, W, H, 0));
  EXPECT_FALSE(placer.place(401, 301, 7, -16, W, H, 0));
  EXPECT_EQ(placer.placed().size(), 4u);
}

// --- The disk of a sphere as the perspective draws it --------------------------------

// The outline of the directions within `angle` of the one through window
// point (x, y), as a pinhole of this view projects it: 360 points.
std::vector<std::pair<double, double>> silhouette(const ScreenView& v, double x, double y, double angle) {
  const double rx = (x - v.centre_x) / v.focal, ry = (y - v.centre_y) / v.focal, l = std::sqrt(rx * rx + ry * ry + 1);
  const double u[3] = {rx / l, ry / l, 1 / l};
  // Two unit vectors across u.
  double e1[3] = {u[2], 0, -u[0]};
  const double l1 = std::hypot(e1[0], e1[2]);
  for (double& c : e1) c /= l1;
  const double e2[3] = {u[1] * e1[2] - u[2] * e1[1], u[2] * e1[0] - u[0] * e1[2], u[0] * e1[1] - u[1] * e1[0]};
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 360; ++i) {
    const double phi = i * std::numbers::pi / 180;
    double w[3];
    for (int k = 0; k < 3; ++k) {
      w[k] = u[k] * std::cos(angle) + (e1[k] * std::cos(phi) + e2[k] * std::sin(phi)) * std::sin(angle);
    }
    points.emplace_back(v.centre_x + v.focal * w[0] / w[2], v.centre_y + v.focal * w[1] / w[2]);
  }
  return points;
}

ScreenRect point_box(double x, double y) { return {static_cast<float>(x), static_cast<float>(y), 0, 0}; }

TEST(ProjectedDisk, ItsOutlineIsTheSpheresSilhouetteAnywhereInTheView) {
  struct Case {
    const char* what;
    double focal, x, y, angle;
  } cases[] = {
      {"in the middle, narrow view", 1236, 400, 300, 0.15},
      {"in the middle, wide view", 230, 400, 300, 0.6},
      {"at the right edge", 520, 780, 300, 0.3},
      {"at the top edge", 520, 400, 10, 0.3},
      {"in the top left corner", 520, 15, 12, 0.3},
      {"in the bottom right corner, wide view", 230, 790, 590, 0.25},
      {"a small disk in a corner", 700, 20, 580, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScreenView view{400, 300, c.focal};
    const ProjectedDisk disk(view, c.x, c.y, c.angle);
    double farthest = 0;
    for (const auto& [bx, by] : silhouette(view, c.x, c.y, c.angle)) {
      // Just inside and just outside the outline along the line from the point.
      const double dx = bx - c.x, dy = by - c.y;
      EXPECT_TRUE(disk.meets(point_box(c.x + 0.995 * dx, c.y + 0.995 * dy))) << bx << ", " << by;
      EXPECT_FALSE(disk.meets(point_box(c.x + 1.005 * dx, c.y + 1.005 * dy))) << bx << ", " << by;
      farthest = std::max(farthest, std::hypot(dx, dy));
    }
    EXPECT_NEAR(disk.reach(), farthest, 1e-3 * farthest);
    EXPECT_TRUE(disk.meets(point_box(c.x, c.y)));
  }
  // In the middle of the view the outline is the circle of focal x tan(angle).
  EXPECT_NEAR(ProjectedDisk(VIEW, 400, 300, 0.2).reach(), 500 * std::tan(0.2), 1e-9);
  // A disk that reaches a right angle from the view's axis never closes.
  EXPECT_TRUE(std::isinf(ProjectedDisk(VIEW, 790, 590, 1.2).reach()));
  EXPECT_FALSE(ProjectedDisk(VIEW, 400, 300, 0).meets(point_box(400, 300)));
}

TEST(ProjectedDisk, ABoxMeetsItWhereverItCrossesTheOutline) {
  // A disk in the top left corner, and the rightmost point of its outline.
  const ProjectedDisk disk(VIEW, 100, 100, 0.2);
  double right = 0;
  for (const auto& [x, y] : silhouette(VIEW, 100, 100, 0.2)) right = std::max(right, x);
  ASSERT_GT(right - 100, 100);
  const float r = static_cast<float>(right);
  struct Case {
    const char* what;
    ScreenRect box;
    bool meets;
  } cases[] = {
      {"a thin bar across the outline, its corners far outside", {r - 1, -400, 0.5f, 1000}, true},
      {"the same bar just beyond the outline", {r + 0.05f, -400, 0.5f, 1000}, false},
      {"a box round the whole disk", {0, 0, 800, 600}, true},
      {"a box inside the disk", {90, 90, 20, 20}, true},
      {"a box beyond the reach", {500, 500, 50, 12}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(disk.meets(c.box), c.meets);
  }
}

TEST(LabelPlacer, KeepsOffItsObjectsOwnDisk) {
  struct Case {
    const char* what;
    float x, y, angle;
    float offset_x, offset_y;
  } cases[] = {
      {"in the middle", 400, 300, 0.2f, 30, -40},
      {"near the top left corner, its usual place over the disk", 120, 150, 0.2f, 30, -40},
      {"near the bottom right corner", 700, 520, 0.15f, 20, -30},
      {"beside the point's row", 150, 300, 0.25f, 10, -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProjectedDisk own(VIEW, c.x, c.y, c.angle);
    LabelPlacer placer(WINDOW, {});
    ASSERT_TRUE(placer.place(c.x, c.y, c.offset_x, c.offset_y, W, H, 0, 0, &own));
    const ScreenRect box = placer.placed().back();
    // Off the disk, yet only just: a pixel nearer and it would lie on it.
    EXPECT_FALSE(own.meets(box));
    const float ux = std::clamp(c.x, box.x, box.right()) - c.x, uy = std::clamp(c.y, box.y, box.bottom()) - c.y;
    const float l = std::hypot(ux, uy);
    EXPECT_TRUE(own.meets({box.x - ux / l, box.y - uy / l, W, H}));
    EXPECT_TRUE(WINDOW.holds(box));
  }
  // A disk over the whole window leaves no place.
  const ProjectedDisk all(VIEW, 400, 300, 1.0);
  LabelPlacer placer(WINDOW, {});
  EXPECT_FALSE(placer.place(400, 300, 7, -16, W, H, 0, 0, &all));
  EXPECT_TRUE(placer.placed().empty());
}

}  // namespace
}  // namespace kc
