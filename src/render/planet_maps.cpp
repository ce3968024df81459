/*
 * Loads planet maps by slot and decides which bodies draw with them. Each frame planet_map_step
 * forgets the slots if the quality changed, takes finished loader results, lets map_draw_keys
 * start a loader for slots not yet in the table, and then builds missing bind groups. A key is
 * slot + 1, or 0 for a body drawn without maps. From the keys, body_runs groups neighbouring
 * bodies and drawn_body_record chooses the record to draw.
 */
#include "render/planet_maps.h"

#include <cmath>

#include "base/log.h"
#include "render/renderer.h"

namespace kc {
namespace {

// upload_map casts a MapFormat straight to the WebGPU format, so the numbers must agree.
static_assert(uint32_t(MapFormat::Rgba8Unorm) == WGPUTextureFormat_RGBA8Unorm &&
              uint32_t(MapFormat::Rgba8UnormSrgb) == WGPUTextureFormat_RGBA8UnormSrgb &&
              uint32_t(MapFormat::Bc1RgbaUnormSrgb) == WGPUTextureFormat_BC1RGBAUnormSrgb &&
              uint32_t(MapFormat::Bc4RUnorm) == WGPUTextureFormat_BC4RUnorm &&
              uint32_t(MapFormat::Bc5RgUnorm) == WGPUTextureFormat_BC5RGUnorm);

constexpr const char* MAP_NAMES[4] = {"colour", "auxiliary", "clouds", "ring"};

struct LevelCopy {
  uint32_t blocks_x, blocks_y;
  uint64_t bytes;
};

// Rounds the extent up to whole blocks: 10 texels in blocks of 4 give (10 + 3) / 4 = 3 blocks. The
// byte count is multiplied in 64 bits so that it does not wrap at 32.
LevelCopy level_copy(const DecodedTexture& map, uint32_t level) {
  const LevelExtent e = texture_level_extent(map.width, map.height, level);
  const uint32_t bx = (e.width + map.block_size - 1) / map.block_size;
  const uint32_t by = (e.height + map.block_size - 1) / map.block_size;
  return {bx, by, uint64_t{bx} * by * map.block_bytes};
}

gpu::Texture upload_map(const gpu::Context& gpu, const DecodedTexture& map) {
  gpu::Texture texture = gpu::create_texture(gpu, {.label = "planet map",
                                                   .width = map.width,
                                                   .height = map.height,
                                                   .mip_levels = static_cast<uint32_t>(map.levels.size()),
                                                   .format = static_cast<WGPUTextureFormat>(map.format),
                                                   .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
  for (uint32_t i = 0; i < map.levels.size(); ++i) {
    const LevelCopy copy = level_copy(map, i);
    // The copy size is the block count turned back into texels, since WebGPU copies compressed
    // formats in whole blocks; a 2 x 2 level in 4-texel blocks is written as 4 x 4.
    gpu::write_texture_level(gpu, texture, i, copy.blocks_x * map.block_size, copy.blocks_y * map.block_size,
                             copy.blocks_x * map.block_bytes, copy.blocks_y, std::as_bytes(std::span(map.levels[i])));
  }
  return texture;
}

// A result turns its slot loaded (with the maps that fit the device) or, with
// no usable colour map, unavailable.
PlanetMapEntry take_result(const Renderer& r, PlanetMapSet& set) {
  // This order is also the index into MAP_NAMES, textures, views and LoadedMaps, and bindings 4 to
  // 7 follow it.
  std::array<std::optional<DecodedTexture>*, 4> maps = {&set.color, &set.aux, &set.clouds, &set.ring};
  const uint32_t max_extent = r.gpu.limits().maxTextureDimension2D;
  for (size_t i = 0; i < maps.size(); ++i) {
    if (!*maps[i]) continue;
    if (Result<void> fits = fit_map_to_device(**maps[i], max_extent); !fits) {
      KC_WARN(target::TEXTURES, "planet map {} ({}): {}", set.slot, MAP_NAMES[i], fits.message());
      maps[i]->reset();
    }
  }
  PlanetMapEntry entry;
  if (!set.color) {
    entry.state = PlanetMapEntry::State::Unavailable;
    return entry;
  }
  entry.state = PlanetMapEntry::State::Loaded;
  for (size_t i = 0; i < maps.size(); ++i) {
    if (!*maps[i]) continue;
    entry.textures[i] = upload_map(r.gpu, **maps[i]);
    entry.views[i] = gpu::create_view(entry.textures[i], {.label = "planet map"});
  }
  return entry;
}

// A bind group needs a view for every binding of its layout, so absent maps get no_map_view. The
// group keeps the cube view that is shown when it is built.
void build_slot_bind_group(const Renderer& r, PlanetMapEntry& entry) {
  auto view = [&](size_t i) -> const gpu::TextureView& { return entry.views[i] ? entry.views[i] : r.no_map_view; };
  const WGPUBindGroupEntry entries[] = {
      gpu::bind(0, r.globals_buffer), gpu::bind(1, r.bodies_buffer), gpu::bind(2, r.shown_cube().cube_view),
      gpu::bind(3, r.linear_clamp),   gpu::bind(4, view(0)),         gpu::bind(5, view(1)),
      gpu::bind(6, view(2)),          gpu::bind(7, view(3)),         gpu::bind(8, r.planet_map_sampler)};
  entry.bind_group = gpu::create_bind_group(r.gpu, "body bg", r.body_layout, entries);
}

}  // namespace

std::optional<uint32_t> body_map_slot(const BodyInstance& body) {
  const float kind = body.info.y;
  // Written as a negated range so that a NaN kind is rejected too.
  if (!(kind >= 0.5f && kind <= 9.5f)) return std::nullopt;
  const float w = std::isnan(body.extra.w) ? 0.0f : body.extra.w;
  const double key = std::round(double{w});  // halves away from zero
  // The record holds slot + 1: 3.0 gives slot 2, while 0.4 rounds to 0 and gives none. The range
  // is tested before the cast because converting an out-of-range double to an integer is
  // undefined.
  if (key < 1.0 || key > double{UINT32_MAX}) return std::nullopt;
  return static_cast<uint32_t>(key - 1.0);
}

// Returns one key per body in the same order, so keys[i] belongs to bodies[i]; bodies without a
// usable slot still push a 0 to keep the two aligned.
std::vector<uint32_t> map_draw_keys(MapSlots& slots, std::span<const BodyInstance> bodies,
                                    const std::vector<PlanetMapFiles>* files,
                                    const std::function<void(uint32_t, const PlanetMapFiles&)>& start_job) {
  std::vector<uint32_t> keys;
  keys.reserve(bodies.size());
  for (const BodyInstance& body : bodies) {
    const std::optional<uint32_t> slot = body_map_slot(body);
    if (!slot) {
      keys.push_back(0);
      continue;
    }
    auto found = slots.find(*slot);
    if (found == slots.end()) {
      // Inserting the entry at first sight means that later bodies and frames find it and start no
      // second loader for the slot.
      PlanetMapEntry& entry = slots[*slot];
      if (files == nullptr || *slot >= files->size()) {
        entry.state = PlanetMapEntry::State::Unavailable;
      } else {
        entry.state = PlanetMapEntry::State::Pending;
        start_job(*slot, (*files)[*slot]);
      }
      keys.push_back(0);
      continue;
    }
    keys.push_back(found->second.state == PlanetMapEntry::State::Loaded ? *slot + 1 : 0);
  }
  return keys;
}

LoadedMaps loaded_maps(const PlanetMapEntry& entry) {
  LoadedMaps out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = bool(entry.views[i]);
  return out;
}

// Key 0 takes the procedural record and clears extra.w, which body_map_slot reads the slot from.
// Any other key takes the mapped record, with the switches of absent maps turned off.
BodyInstance drawn_body_record(const BodyInstance& procedural, const BodyInstance& mapped, uint32_t key,
                               const LoadedMaps& loaded) {
  if (key == 0) {
    BodyInstance out = procedural;
    out.extra.w = 0.0f;
    return out;
  }
  BodyInstance out = mapped;
  // A map that failed must not leave its switch on over the "no map" grey.
  if (!loaded[1]) out.col0.z = 0.0f;
  if (!loaded[2] && out.col0.y > 0.5f) {
    out.col0.y = 0.0f;
    out.col1.w = 0.0f;  // nor fall back to drawn clouds over a real surface
  }
  // Without a ring map a ring.w of 2 falls back to 1, while 0 and 1 stay as they are.
  if (!loaded[3] && out.ring.w > 1.5f) out.ring.w = 1.0f;
  return out;
}

// Keys 0 0 3 3 0 give three runs: two bodies from 0, two from 2 and one from 4. Only neighbours
// merge, which keeps the drawing order.
std::vector<BodyRun> body_runs(std::span<const uint32_t> keys) {
  std::vector<BodyRun> runs;
  for (uint32_t i = 0; i < keys.size(); ++i) {
    if (!runs.empty() && runs.back().key == keys[i]) {
      runs.back().count += 1;
    } else {
      runs.push_back({i, 1, keys[i]});
    }
  }
  return runs;
}

// Drops the largest levels until one fits: with a limit of 4096, an 8192 x 4096 map loses level 0
// and becomes 4096 x 2048. An error can come after levels were erased, so the caller must discard
// a map that fails, as take_result does.
Result<void> fit_map_to_device(DecodedTexture& map, uint32_t max_extent) {
  size_t drop = 0;
  while (drop < map.levels.size()) {
    const LevelExtent e = texture_level_extent(map.width, map.height, static_cast<uint32_t>(drop));
    if (e.width <= max_extent && e.height <= max_extent) break;
    ++drop;
  }
  if (drop == map.levels.size()) return make_error("no level fits the device's {} texels", max_extent);
  if (drop > 0) {
    const LevelExtent e = texture_level_extent(map.width, map.height, static_cast<uint32_t>(drop));
    map.levels.erase(map.levels.begin(), map.levels.begin() + static_cast<std::ptrdiff_t>(drop));
    map.width = e.width;
    map.height = e.height;
  }
  // WebGPU wants the base level of a compressed texture to be a multiple of the block size.
  // Dropping levels can break that: 20 texels halve to 10, which blocks of 4 do not divide.
  if (map.block_size != 1 && (map.width % map.block_size != 0 || map.height % map.block_size != 0)) {
    return make_error("block-compressed map {} x {} is not a multiple of {}", map.width, map.height, map.block_size);
  }
  // Checked against the base size left after the drop, so that upload_map can rely on each level
  // holding the bytes its copy describes.
  for (uint32_t i = 0; i < map.levels.size(); ++i) {
    const LevelCopy copy = level_copy(map, i);
    if (map.levels[i].size() != copy.bytes) {
      return make_error("level {} holds {} bytes, not {}", i, map.levels[i].size(), copy.bytes);
    }
  }
  return {};
}

std::vector<uint32_t> planet_map_step(Renderer& r, const FrameParams& frame) {
  // A new quality forgets every slot; loaders still running belong to the old
  // generation and their results are dropped.
  if (frame.planet_map_quality != r.cache.planet_map_quality) {
    r.cache.planet_map_quality = frame.planet_map_quality;
    r.map_slots.clear();
    r.map_generation += 1;
  }
  // Results are taken before the keys are made, so a map that has just arrived is drawn in this
  // same frame.
  for (PlanetMapSet& set : r.map_results.drain()) {
    if (set.generation != r.map_generation) continue;
    const uint32_t slot = set.slot;
    r.map_slots[slot] = take_result(r, set);
  }

  const uint32_t size_limit = planet_map_size_limit(r.cache.planet_map_quality, r.max_texture_size);
  std::vector<uint32_t> keys =
      map_draw_keys(r.map_slots, frame.body_instances, frame.planet_map_files,
                    [&](uint32_t slot, const PlanetMapFiles& files) {
                      // A loader that cannot start leaves the slot pending.
                      (void)start_texture_loader({.slot = slot,
                                                  .color = files.color,
                                                  .aux = files.aux,
                                                  .clouds = files.clouds,
                                                  .ring = files.ring,
                                                  .bc_supported = r.bc_supported,
                                                  .size_limit = size_limit,
                                                  .generation = r.map_generation,
                                                  .sender = r.map_sender});
                    });
  // A nonzero key comes only from a loaded slot, so the lookup finds an existing entry. Bodies
  // sharing a slot build its group once.
  for (uint32_t key : keys) {
    if (key == 0) continue;
    PlanetMapEntry& entry = r.map_slots[key - 1];
    if (!entry.bind_group) build_slot_bind_group(r, entry);
  }
  return keys;
}

}  // namespace kc
