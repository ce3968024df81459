#pragma once
// How a star list reaches the GPU without holding up a frame. Near the
// galactic centre one list is a million sprites (32 MB); making a buffer of
// that size costs the system fresh memory and a copy of it takes milliseconds.
// So each list is written into the one of two buffers that is not drawn, a
// share of bytes per frame, and is drawn from the first frame, once it is
// whole, whose parameters name it; meanwhile the frames draw the list before
// it. The buffers are kept from list to list and grow by powers of two of
// records, so after the first lists of a neighbourhood an upload is copies
// only. A buffer made for a list starts mapped and is filled through its
// mapping, so it is never cleared first. These rules need no GPU.

#include <array>
#include <cstdint>
#include <optional>

namespace kc {

// A list is written in shares of this many bytes, as many a frame as fit in
// STAR_UPLOAD_SECONDS and STAR_UPLOAD_BYTES_PER_FRAME, at least one: a share
// is 0.05 to 0.3 ms of copying into a kept buffer on a software device, and
// smaller shares keep a busy machine's slow first touches of memory apart.
inline constexpr uint64_t STAR_UPLOAD_SHARE_BYTES = uint64_t{1} << 20;
inline constexpr uint64_t STAR_UPLOAD_BYTES_PER_FRAME = uint64_t{32} << 20;
inline constexpr double STAR_UPLOAD_SECONDS = 0.002;

// One of the two star buffers, without the GPU object.
struct StarSlotState {
  uint32_t capacity = 0;  // records; 0: no buffer yet
  uint64_t list = 0;      // the list it holds or is being filled with; 0: none
  uint32_t count = 0;     // records of that list
  uint32_t written = 0;   // records of it written so far
  bool mapped = false;    // made for this list and still mapped: filled by copies into the mapping

  bool whole() const { return written == count; }
};

// A list on its way: its id (never 0) and its length in records.
struct StarUploadRequest {
  uint64_t list = 0;
  uint32_t count = 0;
};

// This frame's work on the slots.
struct StarUploadStep {
  int slot = -1;          // the slot filled this frame; -1: none
  bool begin = false;     // the list starts in that slot this frame
  uint32_t new_capacity = 0;  // > 0: a new buffer of this many records is made for it first
  uint32_t first = 0;     // records written this frame: [first, first + count)
  uint32_t count = 0;
  bool finish = false;    // the list is whole after this step (a mapped buffer is then unmapped)
};

// The step for this frame's upload request (none: nothing is on its way). A
// list already held by either slot is not written again; a new list goes into
// the slot not drawn, replacing whatever was being written there.
StarUploadStep plan_star_upload(const std::array<StarSlotState, 2>& slots, int drawn,
                                std::optional<StarUploadRequest> upload, uint64_t record_bytes,
                                uint64_t bytes_per_frame);

// Applies a step for the upload it was planned for to the slots' bookkeeping.
void apply_star_upload(std::array<StarSlotState, 2>& slots, const StarUploadStep& step, StarUploadRequest upload);

// The slot to draw for the list the frame names: the drawn one, or the other
// once it holds that list whole. -1: neither holds it (list 0 is no stars).
int star_slot_for(const std::array<StarSlotState, 2>& slots, int drawn, uint64_t list);

}  // namespace kc
