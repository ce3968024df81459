/*
 * Checks two rules by example: the present mode picked from the vsync setting and the modes on
 * offer, and the capacity of a buffer that has to hold a number of records.
 */
#include "render/frame_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace kc {
namespace {

TEST(PresentMode, FollowsTheVsyncSettingAmongOfferedModes) {
  using enum PresentMode;
  struct Case {
    uint32_t vsync;
    std::vector<PresentMode> offered;
    PresentMode expected;
  };
  // Setting 0 tries Immediate, then Mailbox; 2 tries Mailbox; both fall back to Fifo, which the
  // last row expects even though it is not offered.
  const Case cases[] = {
      {0, {Fifo, Immediate, Mailbox}, Immediate},
      {0, {Fifo, Mailbox}, Mailbox},
      {0, {Fifo}, Fifo},
      {2, {Fifo, Immediate, Mailbox}, Mailbox},
      {2, {Fifo, Immediate}, Fifo},
      {1, {Fifo, Immediate, Mailbox}, Fifo},
      {7, {Immediate, Mailbox}, Fifo},  // any other value means on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_present_mode(c.vsync, c.offered), c.expected) << "vsync " << c.vsync;
  }
}

TEST(BufferGrowth, PowersOfTwoOfRecordsAndNeverShrinks) {
  EXPECT_EQ(grown_capacity(64, 0), 64u);
  EXPECT_EQ(grown_capacity(64, 64), 64u);
  EXPECT_EQ(grown_capacity(64, 65), 128u);
  EXPECT_EQ(grown_capacity(128, 128), 128u);
  EXPECT_EQ(grown_capacity(128, 129), 256u);
  EXPECT_EQ(grown_capacity(4096, 10), 4096u);
  EXPECT_EQ(grown_capacity(4096, 5000), 8192u);
  // The result stops at 2^31, the largest power of two a uint32_t can hold.
  EXPECT_EQ(grown_capacity(1, uint64_t{1} << 40), uint32_t{1} << 31);
}

}  // namespace
}  // namespace kc
