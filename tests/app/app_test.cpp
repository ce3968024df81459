#include "app/app.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/frame_update.h"
#include "app/target_position.h"

namespace kc {
namespace {

Bookmark bookmark_at(double time) {
  Bookmark b;
  b.name = "somewhere";
  b.orientation = Quat{};
  b.time = time;
  return b;
}

// The program opens beside Earth, where Earth is at the start time: the
// present, or with start_at_now off the time of the last bookmark.
TEST(StartTime, OpensBesideEarthAtTheStartTime) {
  constexpr double FIRST = 1.0e8;    // 2003
  constexpr double LAST = -3.0e8;    // 1990, years before any present
  struct Case {
    bool start_at_now;
    std::vector<Bookmark> bookmarks;
    std::optional<double> start;  // none: the present
  };
  const Case cases[] = {
      {false, {bookmark_at(FIRST), bookmark_at(LAST)}, LAST},
      {false, {}, std::nullopt},
      {true, {bookmark_at(FIRST), bookmark_at(LAST)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start_at_now " << c.start_at_now << ", " << c.bookmarks.size()
                                    << " bookmarks");
    LoadedSettings loaded;
    loaded.settings.start_at_now = c.start_at_now;
    loaded.bookmarks = c.bookmarks;
    std::unique_ptr<App> app = build_app(loaded, StarStreamEnds{});
    if (c.start) {
      EXPECT_EQ(app->clock.time, *c.start);
    } else {
      EXPECT_GT(app->clock.time, FIRST + 1.0e8);
    }
    // A frame puts Earth where the clock says and the camera follows it.
    update_frame(*app, {}, 320, 200, 0.01, 1.0f);
    ASSERT_TRUE(app->targets.followed);
    std::optional<TargetPlace> earth = target_position(*app, *app->targets.followed);
    ASSERT_TRUE(earth);
    EXPECT_EQ(app->current_system->bodies[app->targets.followed->body].name, "Earth");
    double distance = length(universe_pos_delta(app->camera.position, earth->position));
    EXPECT_NEAR(distance / earth->radius, 3.4, 0.01);
  }
}

}  // namespace
}  // namespace kc
