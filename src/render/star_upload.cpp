/*
 * Plans star uploads as bookkeeping over two slots, one drawn while the other fills. Planning
 * changes nothing, so each step must be applied before the next is planned, or the same records
 * come up again. The slot lookup accepts a list only once it is whole.
 */
#include "render/star_upload.h"

#include <algorithm>

namespace kc {

double star_upload_seconds(double frame_interval) {
  // The negated test also catches NaN. Otherwise 0.1 s gives 0.005 s, and anything under 0.04 s
  // gets the minimum.
  if (!(frame_interval > 0)) return STAR_UPLOAD_SECONDS;
  return std::clamp(frame_interval / 20, STAR_UPLOAD_SECONDS, STAR_UPLOAD_SECONDS_MAX);
}

StarUploadStep plan_star_upload(const std::array<StarSlotState, 2>& slots, int drawn,
                                std::optional<StarUploadRequest> upload, uint32_t chunk_records,
                                uint32_t max_records) {
  StarUploadStep step;
  if (!upload || upload->list == 0 || slots[drawn].list == upload->list) return step;
  const int back = 1 - drawn;
  const StarSlotState& slot = slots[back];
  uint32_t written = slot.written;
  if (slot.list != upload->list) {
    step.begin = true;
    written = 0;
  } else if (slot.whole()) {
    return {};
  }
  chunk_records = std::max<uint32_t>(chunk_records, 1);
  const uint32_t chunk = written / chunk_records;
  // Stops the step at the chunk's end: with 100-record chunks and 250 written, chunk 2 has room
  // for 50.
  const uint32_t room = (chunk + 1) * chunk_records - written;
  step.slot = back;
  step.first = written;
  step.count = std::min({upload->count - written, room, std::max<uint32_t>(max_records, 1)});
  step.new_chunk = step.count > 0 && chunk >= slot.chunks;
  step.finish = written + step.count == upload->count;
  return step;
}

void apply_star_upload(std::array<StarSlotState, 2>& slots, const StarUploadStep& step, StarUploadRequest upload) {
  if (step.slot < 0) return;
  StarSlotState& slot = slots[step.slot];
  if (step.begin) {
    slot.list = upload.list;
    slot.count = upload.count;
  }
  if (step.new_chunk) ++slot.chunks;
  // A beginning step has first 0, so this also drops the replaced list's progress, while its
  // chunks stay for reuse.
  slot.written = step.first + step.count;
}

int star_slot_for(const std::array<StarSlotState, 2>& slots, int drawn, uint64_t list) {
  if (list == 0) return -1;
  if (slots[drawn].list == list && slots[drawn].whole()) return drawn;
  const int other = 1 - drawn;
  if (slots[other].list == list && slots[other].whole()) return other;
  return -1;
}

}  // namespace kc
