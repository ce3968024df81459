#include "ui/label_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kc {
namespace {

constexpr ScreenRect WINDOW{0, 0, 800, 600};
constexpr float W = 50, H = 12;  // the label box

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
  const LabelGlow glow{400, 300, 100, 10};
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

}  // namespace
}  // namespace kc
