#include "render/star_upload.h"

#include <algorithm>

#include "render/frame_rules.h"

namespace kc {

StarUploadStep plan_star_upload(const std::array<StarSlotState, 2>& slots, int drawn,
                                std::optional<StarUploadRequest> upload, uint64_t record_bytes,
                                uint64_t bytes_per_frame) {
  StarUploadStep step;
  if (!upload || upload->list == 0 || slots[drawn].list == upload->list) return step;
  const int back = 1 - drawn;
  const StarSlotState& slot = slots[back];
  step.slot = back;
  uint32_t written = slot.written;
  if (slot.list != upload->list) {
    step.begin = true;
    written = 0;
    const uint32_t capacity = grown_capacity(slot.capacity, upload->count);
    if (capacity != slot.capacity) step.new_capacity = capacity;
  } else if (slot.whole()) {
    return {};
  }
  const uint64_t per_frame = std::max<uint64_t>(1, bytes_per_frame / std::max<uint64_t>(record_bytes, 1));
  step.first = written;
  step.count = static_cast<uint32_t>(std::min<uint64_t>(upload->count - written, per_frame));
  step.finish = written + step.count == upload->count;
  return step;
}

void apply_star_upload(std::array<StarSlotState, 2>& slots, const StarUploadStep& step, StarUploadRequest upload) {
  if (step.slot < 0) return;
  StarSlotState& slot = slots[step.slot];
  if (step.begin) {
    slot.list = upload.list;
    slot.count = upload.count;
    if (step.new_capacity > 0) {
      slot.capacity = step.new_capacity;
      slot.mapped = true;
    }
  }
  slot.written = step.first + step.count;
  if (step.finish) slot.mapped = false;
}

int star_slot_for(const std::array<StarSlotState, 2>& slots, int drawn, uint64_t list) {
  if (list == 0) return -1;
  if (slots[drawn].list == list && slots[drawn].whole()) return drawn;
  const int other = 1 - drawn;
  if (slots[other].list == list && slots[other].whole()) return other;
  return -1;
}

}  // namespace kc
