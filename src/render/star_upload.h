#pragma once
// How a star list reaches the GPU without holding up a frame. Near the
// galactic centre one list is a million sprites (32 MB): a buffer of that size
// costs the system 32 MB of fresh memory in one call, and a copy of it takes
// milliseconds. So each of the two star slots is a row of small buffers, its
// chunks, of STAR_CHUNK_BYTES each; a list is written into the slot that is
// not drawn, a share a step, as many steps a frame as its budget allows, and
// a chunk is made in the step that first writes into it. The list is drawn,
// a chunk a draw, from the first frame, once it is whole, whose parameters
// name it; meanwhile the frames draw the list before it. Chunks are kept from
// list to list, so after the first lists of a neighbourhood an upload is
// copies only. These rules need no GPU.

#include <array>
#include <cstdint>
#include <optional>

namespace kc {

// The size of one chunk of a star slot. A share written in one step is at
// most one chunk, and a step writes a whole chunk unless the list ends in
// it, so a chunk is never cleared before it is written.
inline constexpr uint64_t STAR_CHUNK_BYTES = uint64_t{1} << 20;
// Shares are written as long as a frame has spent less than its upload time
// on them and STAR_UPLOAD_BYTES_PER_FRAME is not reached, at least one a frame:
// a share costs well under a millisecond of making its sprites and copying
// them into a kept chunk on a software device, and a few milliseconds more
// when the chunk's memory is fresh.
inline constexpr uint64_t STAR_UPLOAD_BYTES_PER_FRAME = uint64_t{32} << 20;
inline constexpr double STAR_UPLOAD_SECONDS = 0.002;
inline constexpr double STAR_UPLOAD_SECONDS_MAX = 0.008;

// A frame's upload time, from the time between the starts of the last two
// frames: STAR_UPLOAD_SECONDS, or where frames are slow (a software device
// drawing a million stars takes a second or more a frame) a twentieth of
// that time, up to STAR_UPLOAD_SECONDS_MAX; so that there a batch is not
// a dozen frames on its way, while both it and the one before are held.
double star_upload_seconds(double frame_interval);

// One of the two star slots, without the GPU objects.
struct StarSlotState {
  uint32_t chunks = 0;   // chunks made so far
  uint64_t list = 0;     // the list it holds or is being filled with; 0: none
  uint32_t count = 0;    // records of that list
  uint32_t written = 0;  // records of it written so far

  bool whole() const { return written == count; }
};

// A list on its way: its id (never 0) and its length in records.
struct StarUploadRequest {
  uint64_t list = 0;
  uint32_t count = 0;
};

// One step of the work on the slots: records [first, first + count) of the
// list, all in chunk first / chunk_records.
struct StarUploadStep {
  int slot = -1;           // the slot written; -1: nothing to do
  bool begin = false;      // the list starts in that slot with this step
  bool new_chunk = false;  // the chunk written is made first
  uint32_t first = 0;
  uint32_t count = 0;
  bool finish = false;  // the list is whole after this step
};

// The next step for the upload request (none: nothing is on its way), with
// chunks of chunk_records records and at most max_records written. A list
// already held by either slot is not written again; a new list goes into the
// slot not drawn, replacing whatever was being written there.
StarUploadStep plan_star_upload(const std::array<StarSlotState, 2>& slots, int drawn,
                                std::optional<StarUploadRequest> upload, uint32_t chunk_records,
                                uint32_t max_records);

// Applies a step for the upload it was planned for to the slots' bookkeeping.
void apply_star_upload(std::array<StarSlotState, 2>& slots, const StarUploadStep& step, StarUploadRequest upload);

// The slot to draw for the list the frame names: the drawn one, or the other
// once it holds that list whole. -1: neither holds it (list 0 is no stars).
int star_slot_for(const std::array<StarSlotState, 2>& slots, int drawn, uint64_t list);

}  // namespace kc
