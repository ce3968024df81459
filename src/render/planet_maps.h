#pragma once
// The renderer's planet-map slots: a body whose BodyInstance names a map slot
// (extra.w = slot + 1) is drawn with the slot's maps once a "texture-loader"
// thread has read them and they are uploaded; until then, and for a slot whose
// colour map failed, with its procedural surface.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "render/gpu/gpu.h"
#include "render/records.h"
#include "render/texture_loader.h"

namespace kc {

struct PlanetMapEntry {
  enum class State : uint8_t { Pending, Unavailable, Loaded };
  State state = State::Pending;
  // Loaded only: colour, auxiliary, clouds and ring; null where absent (the
  // colour map is always there).
  std::array<gpu::Texture, 4> textures{};
  std::array<gpu::TextureView, 4> views{};
  gpu::BindGroup bind_group{};  // built the first time a body of the slot is drawn
};

using MapSlots = std::unordered_map<uint32_t, PlanetMapEntry>;

// The body's map slot: round(extra.w) - 1 (halves away from zero, not a
// number counts as 0); none when that is negative or the body is a star or a
// black hole (kind below 0.5 or above 9.5).
std::optional<uint32_t> body_map_slot(const BodyInstance& body);

// The draw key of every body, in list order: slot + 1 for a loaded slot, else
// 0. A slot met for the first time is entered as unavailable when files has no
// entry for it (null: no data pack), else as pending after start_job(slot,
// entry) was called, so bodies sharing a slot start one job.
std::vector<uint32_t> map_draw_keys(MapSlots& slots, std::span<const BodyInstance> bodies,
                                    const std::vector<PlanetMapFiles>* files,
                                    const std::function<void(uint32_t, const PlanetMapFiles&)>& start_job);

// Which maps of a loaded slot arrived: colour, auxiliary, clouds, ring.
using LoadedMaps = std::array<bool, 4>;
LoadedMaps loaded_maps(const PlanetMapEntry& entry);

// The record a body is drawn with, chosen by its draw key alone so that the
// values the shader reads agree with the bind group it samples: key 0 gives
// the record without maps and without a slot (extra.w = 0); a loaded slot
// gives the record with maps, its switches limited to the maps that arrived
// (no cloud map: no clouds; no auxiliary map: no water and no city lights; no
// ring map: the drawn ring).
BodyInstance drawn_body_record(const BodyInstance& procedural, const BodyInstance& mapped, uint32_t key,
                               const LoadedMaps& loaded);

// Consecutive bodies with the same key: one draw each.
struct BodyRun {
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t key = 0;
};
std::vector<BodyRun> body_runs(std::span<const uint32_t> keys);

// Makes a delivered map fit the device before any GPU object is made from it:
// leading levels larger than max_extent are dropped; kept block-compressed
// data must start at a multiple of 4; every level must hold exactly the bytes
// its size calls for.
Result<void> fit_map_to_device(DecodedTexture& map, uint32_t max_extent);

struct Renderer;

// The frame's planet-map work, run by render_frame when the frame has bodies:
// forgets every slot when the planet-map quality changed, takes the loaders'
// results that are waiting (uploading the maps), starts loaders for new slots,
// builds the bind groups of the loaded slots that are drawn, and returns the
// bodies' draw keys.
std::vector<uint32_t> planet_map_step(Renderer& renderer, const FrameParams& frame);

}  // namespace kc
