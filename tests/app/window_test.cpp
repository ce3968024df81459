/*
 * Checks that either of the first two display values selects wayland ahead of x11, and that empty
 * strings count as unset.
 */
#include "app/window.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(Window, VideoDriverFromDisplayVariables) {
  EXPECT_EQ(choose_video_driver("wayland-0", nullptr, ":0"), "wayland");
  EXPECT_EQ(choose_video_driver(nullptr, "5", nullptr), "wayland");
  EXPECT_EQ(choose_video_driver(nullptr, nullptr, ":1"), "x11");
  EXPECT_EQ(choose_video_driver("", nullptr, ""), "");
}

}  // namespace
}  // namespace kc
