// The renderer on the real device, drawing into its off-screen stand-in for
// the window at small sizes.

#include "render/renderer.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(Renderer, OpensAndDrawsFramesWithoutErrors) {
  auto made = create_offscreen_renderer(64, 48);
  ASSERT_TRUE(made) << made.message();
  Renderer& r = **made;
  EXPECT_NE(r.adapter_text.find(" ("), std::string::npos) << r.adapter_text;
  EXPECT_EQ(r.surface_width(), 64u);
  EXPECT_EQ(r.surface_height(), 48u);
  EXPECT_GE(r.max_texture_size, 4096u);
  EXPECT_LE(r.max_texture_size, 16384u);

  FrameParams frame;
  EXPECT_FALSE(render_frame(r, frame).has_value());
  resize_surface(r, 0, 20);
  EXPECT_EQ(r.surface_width(), 1u);
  EXPECT_FALSE(render_frame(r, frame).has_value());
  EXPECT_EQ(r.gpu.events().error_count.load(), 0u) << r.gpu.events().first_error_text();
}

}  // namespace
}  // namespace kc
