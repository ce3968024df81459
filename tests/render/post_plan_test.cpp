/*
 * Checks the arithmetic behind the post passes on plain values, with no renderer opened. The first
 * two tests pin the target sizes that post_sizes derives from window size, scale and device limit.
 * The last feeds such sizes to the uniform builders and checks the texel steps and parameters that
 * come out.
 */
#include "render/post_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kc {
namespace {

// Puts the HDR size ahead of the bloom sizes, so one comparison covers a whole case.
std::vector<TargetSize> chain(const PostSizes& s) {
  std::vector<TargetSize> out{s.hdr};
  out.insert(out.end(), s.blooms.begin(), s.blooms.end());
  return out;
}

TEST(PostSizes, HdrAtRenderScaleAndBloomsHalvingDown) {
  struct Case {
    uint32_t width, height;
    float scale;
    std::vector<TargetSize> expected;  // hdr, bloom 0 to 5
  };
  // Bloom sizes drop the remainder and stop at 1: 125 gives 62, 31, 15, 7, 3, 1.
  const Case cases[] = {
      {1600, 900, 1.0f, {{1600, 900}, {800, 450}, {400, 225}, {200, 112}, {100, 56}, {50, 28}, {25, 14}}},
      {800, 500, 0.25f, {{200, 125}, {100, 62}, {50, 31}, {25, 15}, {12, 7}, {6, 3}, {3, 1}}},
      {1, 1, 1.0f, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      // Halves round away from zero; a zero-sized window counts as 1.
      {3, 5, 0.5f, {{2, 3}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {0, 0, 2.0f, {{2, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
      {640, 400, 0.0001f, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chain(post_sizes(c.width, c.height, c.scale, 16384)), c.expected)
        << c.width << " x " << c.height << " at " << c.scale;
  }
}

TEST(PostSizes, AScaleBeyondTheDeviceLimitIsClampedKeepingTheAspect) {
  PostSizes s = post_sizes(3000, 1500, 2.0f, 4096);
  EXPECT_EQ(s.hdr, (TargetSize{4096, 2048}));
  EXPECT_EQ(s.blooms[0], (TargetSize{2048, 1024}));
  // The height sets the limit: 8192 / 5000 = 1.6384 replaces the scale of 2, and 1000 * 1.6384
  // rounds to 1638.
  EXPECT_EQ(post_sizes(1000, 5000, 2.0f, 8192).hdr, (TargetSize{1638, 8192}));
  // Within the limit nothing changes.
  EXPECT_EQ(post_sizes(2000, 1000, 2.0f, 4096).hdr, (TargetSize{4000, 2000}));
  // A NaN scale must still give a usable size, here the smallest.
  EXPECT_EQ(post_sizes(640, 400, std::nanf(""), 4096).hdr, (TargetSize{1, 1}));
}

TEST(PostUniforms, StepsSampleTheirSources) {
  const PostSizes s = post_sizes(1600, 900, 1.0f, 16384);
  const PostUniform down0 = down_step_uniform(s, 0);
  EXPECT_FLOAT_EQ(down0.texel.x, 0.5f / 1600);
  EXPECT_FLOAT_EQ(down0.texel.y, 0.5f / 900);
  EXPECT_EQ(down0.texel.w, 1.0f);  // the Karis step
  const PostUniform down3 = down_step_uniform(s, 3);
  EXPECT_FLOAT_EQ(down3.texel.x, 0.5f / 200);  // bloom 2
  EXPECT_FLOAT_EQ(down3.texel.y, 0.5f / 112);
  EXPECT_EQ(down3.texel.w, 0.0f);
  // Up steps read the next smaller bloom at a whole texel, where down steps use half a texel.
  const PostUniform up4 = up_step_uniform(s, 4);
  EXPECT_FLOAT_EQ(up4.texel.x, 1.0f / 25);  // bloom 5 into bloom 4
  EXPECT_FLOAT_EQ(up4.texel.y, 1.0f / 14);

  const PostUniform tone = tonemap_uniform(s, 0.045f, true, 0.35f, 12.75f, 3);
  EXPECT_EQ(tone.texel, (Float4{1.0f / 1600, 1.0f / 900, 0.045f, 0.0f}));
  // Only the fraction of 12.75 is kept, and the flag becomes 1 or 0.
  EXPECT_EQ(tone.params, (Float4{1.0f, 0.35f, 0.75f, 3.0f}));
  EXPECT_EQ(tonemap_uniform(s, 0.0f, false, 0.0f, 0.0f, 0).params.x, 0.0f);
}

}  // namespace
}  // namespace kc
