/*
 * Checks the planning of star list uploads with plain values, without a GPU. Two slots take turns:
 * one is drawn while the other receives the next list, in steps that stay within one chunk.
 * plan_star_upload chooses a step from the slots' state, and apply_star_upload must record it
 * before the next is planned. star_slot_for then finds the slot that holds a whole list, or -1.
 * The last test checks the time allowed for uploads against the frame interval.
 */
#include "render/star_upload.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kc {
namespace {

// Kept small so that lists of 8 to 13 records cross chunk borders.
constexpr uint32_t CHUNK = 4;  // records a chunk

// Shorthand for a slot's state: chunks it owns, the list it holds, that list's length, and the
// records written so far.
StarSlotState slot(uint32_t chunks, uint64_t list, uint32_t count, uint32_t written) {
  return {chunks, list, count, written};
}

TEST(StarUpload, AListGoesIntoTheSlotNotDrawnAChunkAtMostAStep) {
  struct Case {
    const char* what;
    std::array<StarSlotState, 2> slots;
    int drawn;
    std::optional<StarUploadRequest> upload;
    uint32_t max_records;
    StarUploadStep expected;
  };
  // The expected steps read slot, begin, new_chunk, first, count, finish. The count is the least
  // of the room left in the chunk, the records left and the budget, which counts as at least 1.
  // With 3 of 8 records written, the chunk has room for 4 - 3 = 1, so the step is one record from
  // position 3, although the budget is 64.
  const Case cases[] = {
      {"nothing on its way", {slot(3, 1, 9, 9), {}}, 0, std::nullopt, 64, {}},
      {"the list drawn", {slot(3, 1, 9, 9), {}}, 0, StarUploadRequest{1, 9}, 64, {}},
      {"a first list makes its first chunk", {}, 0, StarUploadRequest{1, 9}, 64, {1, true, true, 0, 4, false}},
      {"within a budget below a chunk", {slot(3, 1, 9, 9), slot(2, 0, 0, 0)}, 0, StarUploadRequest{2, 8}, 3,
       {1, true, false, 0, 3, false}},
      {"going on where it stopped, to the chunk's end", {slot(3, 1, 9, 9), slot(2, 2, 8, 3)}, 0,
       StarUploadRequest{2, 8}, 64, {1, false, false, 3, 1, false}},
      {"the last chunk, ending the list", {slot(3, 1, 9, 9), slot(2, 2, 8, 4)}, 0, StarUploadRequest{2, 8}, 64,
       {1, false, false, 4, 4, true}},
      {"a chunk made where the slot has too few", {slot(3, 1, 9, 9), slot(2, 2, 9, 8)}, 0,
       StarUploadRequest{2, 9}, 64, {1, false, true, 8, 1, true}},
      {"whole and waiting", {slot(3, 1, 9, 9), slot(2, 2, 8, 8)}, 0, StarUploadRequest{2, 8}, 64, {}},
      {"a newer list starts over in the kept chunks", {slot(3, 1, 9, 9), slot(2, 2, 8, 6)}, 0,
       StarUploadRequest{3, 5}, 64, {1, true, false, 0, 4, false}},
      {"slot 1 drawn", {slot(2, 2, 8, 8), slot(3, 1, 9, 9)}, 1, StarUploadRequest{3, 3}, 64,
       {0, true, false, 0, 3, true}},
      {"no budget still writes a record", {slot(3, 1, 9, 9), slot(2, 0, 0, 0)}, 0, StarUploadRequest{2, 8}, 0,
       {1, true, false, 0, 1, false}},
      {"an empty list makes no chunk", {slot(3, 1, 9, 9), {}}, 0, StarUploadRequest{2, 0}, 64,
       {1, true, false, 0, 0, true}},
  };
  for (const Case& c : cases) {
    const StarUploadStep step = plan_star_upload(c.slots, c.drawn, c.upload, CHUNK, c.max_records);
    EXPECT_EQ(step.slot, c.expected.slot) << c.what;
    EXPECT_EQ(step.begin, c.expected.begin) << c.what;
    EXPECT_EQ(step.new_chunk, c.expected.new_chunk) << c.what;
    EXPECT_EQ(step.first, c.expected.first) << c.what;
    EXPECT_EQ(step.count, c.expected.count) << c.what;
    EXPECT_EQ(step.finish, c.expected.finish) << c.what;
  }
}

TEST(StarUpload, AListIsDrawnOnlyWholeAndChunksAreMadeOnceAndKept) {
  std::array<StarSlotState, 2> slots{slot(3, 1, 9, 9), {}};
  const StarUploadRequest upload{2, 10};
  int steps = 0;
  // Chunks made so far, which is also the index of the next one to make.
  uint32_t made = 0;
  while (true) {
    const StarUploadStep step = plan_star_upload(slots, 0, upload, CHUNK, 64);
    // A negative slot means there is nothing left to do; it is the only way out of this loop.
    if (step.slot < 0) break;
    // Each step stays within one chunk, and makes it when it is the first to write there.
    EXPECT_EQ(step.first / CHUNK, (step.first + step.count - 1) / CHUNK) << steps;
    // Ten records go in as 4, 4 and 2, starting at 0, 4 and 8, so each of the three steps opens a
    // new chunk.
    EXPECT_EQ(step.new_chunk, step.first / CHUNK == made) << steps;
    made += step.new_chunk;
    // Without this the slots would not change and the same step would be planned for ever.
    apply_star_upload(slots, step, upload);
    ++steps;
    EXPECT_EQ(star_slot_for(slots, 0, 2), slots[1].whole() ? 1 : -1) << steps;
    EXPECT_EQ(star_slot_for(slots, 0, 1), 0) << "the list before stays drawn";
  }
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(slots[1].chunks, 3u);
  EXPECT_EQ(slots[1].count, 10u);

  // Swapped in, the old slot takes the next list into its three chunks and
  // makes a fourth for the records beyond them.
  const StarUploadRequest next{3, 13};
  // Slot 1 is drawn now, so the 13 records go to slot 0 from 0, 4, 8 and 12. Its three chunks hold
  // 12, and only the last step needs a new one.
  for (StarUploadStep step; (step = plan_star_upload(slots, 1, next, CHUNK, 64)).slot >= 0;) {
    EXPECT_EQ(step.slot, 0);
    EXPECT_EQ(step.new_chunk, step.first >= 12) << step.first;
    apply_star_upload(slots, step, next);
  }
  EXPECT_EQ(slots[0].chunks, 4u);
  EXPECT_EQ(star_slot_for(slots, 1, 3), 0);
  EXPECT_EQ(star_slot_for(slots, 1, 0), -1) << "list 0 is no stars";
  EXPECT_EQ(star_slot_for(slots, 1, 7), -1) << "a list not held";
}

TEST(StarUpload, SlowFramesSpendLongerOnTheUpload) {
  const struct {
    // 0.005 is a twentieth of the 0.1 second interval; short intervals stay at the lower bound and
    // long ones at the upper. NaN compares false with everything, so it needs care to end at the
    // lower bound.
    double interval, seconds;
  } cases[] = {
      {0, STAR_UPLOAD_SECONDS},        // the first frame
      {-1, STAR_UPLOAD_SECONDS},       // a clock that went back
      {NAN, STAR_UPLOAD_SECONDS},
      {1.0 / 60, STAR_UPLOAD_SECONDS},  // a frame at 60 per second
      {0.1, 0.005},
      {1.3, STAR_UPLOAD_SECONDS_MAX},   // a software device among a million stars
      {INFINITY, STAR_UPLOAD_SECONDS_MAX},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(star_upload_seconds(c.interval), c.seconds) << c.interval;
}

}  // namespace
}  // namespace kc
