#include "render/star_upload.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

constexpr uint64_t RECORD = 32;

StarSlotState slot(uint32_t capacity, uint64_t list, uint32_t count, uint32_t written, bool mapped = false) {
  return {capacity, list, count, written, mapped};
}

TEST(StarUpload, AListGoesIntoTheSlotNotDrawnInSharesOfTheBudget) {
  struct Case {
    const char* what;
    std::array<StarSlotState, 2> slots;
    int drawn;
    std::optional<StarUploadRequest> upload;
    uint64_t budget;
    StarUploadStep expected;
  };
  const Case cases[] = {
      {"nothing on its way", {slot(16, 1, 9, 9), {}}, 0, std::nullopt, 1024, {}},
      {"the list drawn", {slot(16, 1, 9, 9), {}}, 0, StarUploadRequest{1, 9}, 1024, {}},
      {"a first list makes its buffer", {}, 0, StarUploadRequest{1, 9}, 1024, {1, true, 16, 0, 9, true}},
      {"a share a frame", {slot(16, 1, 9, 9), slot(8, 0, 0, 0)}, 0, StarUploadRequest{2, 8}, 3 * RECORD,
       {1, true, 0, 0, 3, false}},
      {"going on where it stopped", {slot(16, 1, 9, 9), slot(8, 2, 8, 6)}, 0, StarUploadRequest{2, 8}, 3 * RECORD,
       {1, false, 0, 6, 2, true}},
      {"whole and waiting", {slot(16, 1, 9, 9), slot(8, 2, 8, 8)}, 0, StarUploadRequest{2, 8}, 3 * RECORD, {}},
      {"a newer list starts over", {slot(16, 1, 9, 9), slot(8, 2, 8, 6)}, 0, StarUploadRequest{3, 5}, 3 * RECORD,
       {1, true, 0, 0, 3, false}},
      {"a larger one grows the slot", {slot(16, 1, 9, 9), slot(8, 2, 8, 8)}, 0, StarUploadRequest{3, 9}, 1024,
       {1, true, 16, 0, 9, true}},
      {"slot 1 drawn", {slot(8, 2, 8, 8), slot(16, 1, 9, 9)}, 1, StarUploadRequest{3, 4}, 1024, {0, true, 0, 0, 4, true}},
      {"a budget below one record", {slot(16, 1, 9, 9), slot(8, 0, 0, 0)}, 0, StarUploadRequest{2, 8}, 1,
       {1, true, 0, 0, 1, false}},
  };
  for (const Case& c : cases) {
    const StarUploadStep step = plan_star_upload(c.slots, c.drawn, c.upload, RECORD, c.budget);
    EXPECT_EQ(step.slot, c.expected.slot) << c.what;
    EXPECT_EQ(step.begin, c.expected.begin) << c.what;
    EXPECT_EQ(step.new_capacity, c.expected.new_capacity) << c.what;
    EXPECT_EQ(step.first, c.expected.first) << c.what;
    EXPECT_EQ(step.count, c.expected.count) << c.what;
    EXPECT_EQ(step.finish, c.expected.finish) << c.what;
  }
}

TEST(StarUpload, AListIsDrawnOnlyWholeAndAMappedBufferIsUnmappedWhenFull) {
  std::array<StarSlotState, 2> slots{slot(16, 1, 9, 9), {}};
  const StarUploadRequest upload{2, 10};
  int frames = 0;
  while (true) {
    const StarUploadStep step = plan_star_upload(slots, 0, upload, RECORD, 4 * RECORD);
    if (step.slot < 0) break;
    apply_star_upload(slots, step, upload);
    ++frames;
    EXPECT_EQ(slots[1].mapped, !slots[1].whole()) << frames;  // a new buffer, filled through its mapping
    EXPECT_EQ(star_slot_for(slots, 0, 2), slots[1].whole() ? 1 : -1) << frames;
    EXPECT_EQ(star_slot_for(slots, 0, 1), 0) << "the list before stays drawn";
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(slots[1].capacity, 16u);
  EXPECT_EQ(slots[1].count, 10u);

  // Swapped in, the old slot takes the next list into its kept buffer.
  const StarUploadRequest next{3, 12};
  const StarUploadStep step = plan_star_upload(slots, 1, next, RECORD, 1024);
  EXPECT_EQ(step.slot, 0);
  EXPECT_EQ(step.new_capacity, 0u);
  apply_star_upload(slots, step, next);
  EXPECT_FALSE(slots[0].mapped);
  EXPECT_EQ(star_slot_for(slots, 1, 3), 0);
  EXPECT_EQ(star_slot_for(slots, 1, 0), -1) << "list 0 is no stars";
  EXPECT_EQ(star_slot_for(slots, 1, 7), -1) << "a list not held";
}

}  // namespace
}  // namespace kc
