// One frame: bring the cached settings up to date, upload the frame's records,
// redraw the galaxy faces that are due, draw the scene, bloom and output
// passes, present, and read a screenshot back when asked.

#include "base/connection.h"
#include "base/log.h"
#include "render/frame_rules.h"
#include "render/galaxy_faces.h"
#include "render/hud_runs.h"
#include "render/renderer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace kc {

namespace {

static_assert(uint32_t(PresentMode::Fifo) == WGPUPresentMode_Fifo &&
              uint32_t(PresentMode::Immediate) == WGPUPresentMode_Immediate &&
              uint32_t(PresentMode::Mailbox) == WGPUPresentMode_Mailbox);

constexpr WGPUColor OPAQUE_BLACK{0, 0, 0, 1};

// ---- Output texture --------------------------------------------------------------

// The texture this frame is drawn into; none when the frame is skipped.
struct FrameTarget {
  gpu::Texture surface_texture;  // held until presented
  gpu::TextureView view;
};

std::optional<FrameTarget> acquire_frame_target(Renderer& r) {
  if (!r.surface) return FrameTarget{{}, gpu::create_view(r.offscreen_output, {.label = "offscreen output"})};
  gpu::SurfaceFrame frame = gpu::acquire_surface_texture(r.surface);
  switch (frame.status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal:
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal: {
      gpu::TextureView view = gpu::create_view(frame.texture, {.label = "surface texture"});
      return FrameTarget{std::move(frame.texture), std::move(view)};
    }
    case WGPUSurfaceGetCurrentTextureStatus_Outdated:
    case WGPUSurfaceGetCurrentTextureStatus_Lost:
      // The next frame normally succeeds.
      gpu::configure_surface(r.gpu, r.surface, r.surface_config);
      return std::nullopt;
    default:
      KC_WARN(target::RENDER, "surface error: {}", gpu::surface_status_text(frame.status));
      return std::nullopt;
  }
}

// ---- Buffers ----------------------------------------------------------------------

// A new list replaces the instance buffer; an empty one drops it.
template <typename Record>
void replace_instances(const gpu::Context& gpu, std::string_view label, std::span<const Record> records,
                       gpu::Buffer& buffer, uint32_t& count) {
  if (records.empty()) {
    buffer.reset();
    count = 0;
    return;
  }
  buffer = gpu::create_buffer_with_data(gpu, label, WGPUBufferUsage_Vertex, std::as_bytes(records));
  count = static_cast<uint32_t>(records.size());
}

// This frame's shares of the star list on its way (star_upload.h), then the
// buffer that holds the list the frame names.
void update_star_buffers(Renderer& r, const FrameParams& frame) {
  const auto start = std::chrono::steady_clock::now();
  const double interval = r.last_frame_start.time_since_epoch().count() == 0
                              ? 0
                              : std::chrono::duration<double>(start - r.last_frame_start).count();
  r.last_frame_start = start;
  const double budget = star_upload_seconds(interval);
  std::optional<StarUploadRequest> request;
  if (frame.star_upload && frame.star_upload->fill) {
    request = StarUploadRequest{frame.star_upload->list, frame.star_upload->count};
  }
  const uint64_t chunk_bytes = uint64_t{r.star_chunk_records} * sizeof(StarInstance);
  for (uint64_t left = r.star_upload_bytes_per_frame; left > 0;) {
    const auto records = static_cast<uint32_t>(std::min(left, chunk_bytes) / sizeof(StarInstance));
    const StarUploadStep step =
        plan_star_upload(r.star_slots, r.drawn_star_slot, request, r.star_chunk_records, records);
    if (step.slot < 0) break;
    std::vector<gpu::Buffer>& chunks = r.star_chunks[step.slot];
    if (step.new_chunk) {
      chunks.push_back(gpu::create_buffer(
          r.gpu, {.label = "stars", .size = chunk_bytes, .usage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst}));
    }
    r.star_share.resize(step.count);
    frame.star_upload->fill(step.first, r.star_share);
    const std::span<const std::byte> bytes = std::as_bytes(std::span<const StarInstance>(r.star_share));
    const uint64_t offset = uint64_t{step.first % r.star_chunk_records} * sizeof(StarInstance);
    gpu::write_buffer(r.gpu, chunks.at(step.first / r.star_chunk_records), offset, bytes);
    apply_star_upload(r.star_slots, step, *request);
    left -= std::min<uint64_t>(left, std::max<uint64_t>(bytes.size(), 1));
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > budget) break;
  }
  const int shown = star_slot_for(r.star_slots, r.drawn_star_slot, frame.star_list);
  if (shown >= 0) r.drawn_star_slot = shown;
  r.star_instance_count = shown >= 0 ? r.star_slots[shown].count : 0;
}

// Grows a per-frame buffer to hold `needed` records; true when it was replaced.
bool grow_buffer(const gpu::Context& gpu, const gpu::BufferDesc& desc, size_t record_size, size_t needed,
                 gpu::Buffer& buffer, uint32_t& capacity) {
  const uint32_t grown = grown_capacity(capacity, needed);
  if (grown == capacity) return false;
  gpu::BufferDesc sized = desc;
  sized.size = uint64_t{grown} * record_size;
  buffer = gpu::create_buffer(gpu, sized);
  capacity = grown;
  return true;
}

// Writes a per-frame list at offset 0, growing its buffer first; returns the
// number of records written.
template <typename Record>
uint32_t upload_list(const gpu::Context& gpu, std::string_view label, WGPUBufferUsage usage,
                     std::span<const Record> records, gpu::Buffer& buffer, uint32_t& capacity) {
  if (records.empty()) return 0;
  grow_buffer(gpu, {.label = label, .usage = usage | WGPUBufferUsage_CopyDst}, sizeof(Record), records.size(), buffer,
              capacity);
  const auto count = static_cast<uint32_t>(std::min<size_t>(records.size(), capacity));
  gpu::write_buffer(gpu, buffer, 0, std::as_bytes(records.first(count)));
  return count;
}

// ---- Passes --------------------------------------------------------------------------

// This frame's share of the skies being drawn (galaxy_faces.h). The cubes
// begun are made at their sky's size, and a sky done this frame is bound for
// the scene, so that the bodies' bind groups made after this agree with it.
SkyFrame take_galaxy_faces(Renderer& r, bool jump) {
  GraphicsCache& c = r.cache;
  if (!r.galaxy_pipeline) return {};
  const int shown = c.sky.shown;
  SkyFrame sky = take_sky_frame(c.sky, wanted_sky(c),
                                {.face_budget = jump ? FACE_BUDGET_ALL : FACE_BUDGET,
                                 .tile_size = c.sky_tile_size,
                                 .work_budget = c.sky_work_budget,
                                 .coarse_size = c.coarse_sky_size});
  for (const FaceTile& t : sky.tiles) {
    if (!t.starts_face || t.face != 0) continue;
    GalaxyCube& cube = r.sky_cubes[t.cube].cube;
    if (cube.size != t.view.size) cube = create_galaxy_cube(r.gpu, t.view.size);
    KC_DEBUG(target::RENDER, "{} begun: {} x {} faces at {} steps in tiles of at most {}, frame {}",
             is_coarse_cube(t.cube) ? "coarse galaxy sky" : "galaxy sky", t.view.size, t.view.size, t.view.steps,
             c.sky_tile_size, c.frame);
  }
  for (const SkyPass& done : sky.finished) {
    KC_DEBUG(target::RENDER, "{}: {} x {} faces at {} steps in {} frames, frame {}",
             is_coarse_cube(done.cube) ? "coarse galaxy sky shown" : "galaxy sky complete", done.view.size,
             done.view.size, done.view.steps, done.frames, c.frame);
  }
  if (c.sky.shown != shown) rebind_shown_cube(r);
  // While a coarse sky stands in, a full cube neither shown nor drawn into
  // holds a sky that will not be shown again: it is let go (48 MB at the
  // default size) until a sky is drawn into it.
  if (is_coarse_cube(c.sky.shown)) {
    for (int cube = 0; cube < FIRST_COARSE_CUBE; ++cube) {
      if (!(c.sky.full.active() && c.sky.full.cube == cube)) r.sky_cubes[cube].cube = {};
    }
  }
  return sky;
}

// Records the tiles taken for this frame. A full face's uniform is written
// with its first tile; a coarse face takes the seed without counting, so that
// the full sky's seeds do not depend on the coarse skies drawn before it.
void draw_galaxy_faces(Renderer& r, gpu::CommandEncoder& encoder, const SkyFrame& sky) {
  GraphicsCache& c = r.cache;
  for (const FaceTile& t : sky.tiles) {
    SkyCube& target = r.sky_cubes[t.cube];
    if (t.starts_face) {
      if (!is_coarse_cube(t.cube)) c.face_counter += 1;
      const FaceUniform uniform = face_uniform(t.face, t.view, c.face_counter);
      gpu::write_buffer(r.gpu, target.face_uniforms[t.face], 0, gpu::bytes_of(uniform));
    }
    // Loaded, not cleared: the rest of the face keeps its pixels until its
    // own tiles come.
    gpu::RenderPass pass = encoder.begin_render_pass("galaxy face", target.cube.face_views[t.face], std::nullopt);
    pass.set_scissor_rect(t.x, t.y, t.width, t.height);
    pass.set_pipeline(r.galaxy_pipeline);
    pass.set_bind_group(0, target.face_bind_groups[t.face]);
    pass.draw(3);
  }
}

void draw_scene(Renderer& r, gpu::CommandEncoder& encoder, const FrameParams& frame, uint32_t line_count,
                std::span<const BodyRun> body_runs) {
  gpu::RenderPass pass = encoder.begin_render_pass("scene", r.post.hdr.view, OPAQUE_BLACK);
  if (r.sky_pipeline) {
    pass.set_pipeline(r.sky_pipeline);
    pass.set_bind_group(0, r.sky_bind_group);
    pass.draw(3);
  }
  if (r.deep_sky_pipeline && r.deep_sky_buffer && frame.deep_sky_uniform.cam.w > 0) {
    pass.set_pipeline(r.deep_sky_pipeline);
    pass.set_bind_group(0, r.deep_sky_bind_group);
    pass.set_vertex_buffer(0, r.deep_sky_buffer);
    pass.draw(6, r.deep_sky_instance_count);
  }
  if (r.stars_pipeline && r.star_instance_count > 0) {
    pass.set_pipeline(r.stars_pipeline);
    pass.set_bind_group(0, r.globals_bind_group);
    // Beside a black hole each star has a second quad for its image on the
    // far side of the lens.
    const uint32_t vertices = frame.globals.lens.w > 0 ? 12 : 6;
    const std::vector<gpu::Buffer>& chunks = r.star_chunks[r.drawn_star_slot];
    for (size_t c = 0; c < chunks.size(); ++c) {
      const uint64_t first = c * uint64_t{r.star_chunk_records};
      if (first >= r.star_instance_count) break;
      pass.set_vertex_buffer(0, chunks[c]);
      const uint64_t count = std::min<uint64_t>(r.star_chunk_records, r.star_instance_count - first);
      pass.draw(vertices, static_cast<uint32_t>(count));
    }
  }
  if (r.orbits_pipeline && line_count > 0) {
    pass.set_pipeline(r.orbits_pipeline);
    pass.set_bind_group(0, r.globals_bind_group);
    pass.set_vertex_buffer(0, r.lines_buffer);
    pass.draw(line_count);
  }
  // Bodies come far to near; without a depth buffer their order is the
  // occlusion order. Runs of bodies sharing a loaded planet-map slot are one
  // draw each with the slot's bind group; the rest use the default one.
  if (r.bodies_pipeline && !body_runs.empty()) {
    pass.set_pipeline(r.bodies_pipeline);
    for (const BodyRun& run : body_runs) {
      const PlanetMapEntry* entry = nullptr;
      if (run.key > 0) {
        auto found = r.map_slots.find(run.key - 1);
        if (found != r.map_slots.end() && found->second.bind_group) entry = &found->second;
      }
      pass.set_bind_group(0, entry ? entry->bind_group : r.body_bind_group);
      pass.draw(6, run.count, 0, run.first);
    }
  }
}

void draw_bloom(Renderer& r, gpu::CommandEncoder& encoder) {
  if (!r.bloom_down_pipeline || !r.bloom_up_pipeline) return;
  for (int k = 0; k < BLOOM_LEVELS; ++k) {
    gpu::RenderPass pass = encoder.begin_render_pass("bloom down", r.post.blooms[k].view, OPAQUE_BLACK);
    pass.set_pipeline(r.bloom_down_pipeline);
    pass.set_bind_group(0, r.post.down_steps[k].bind_group);
    pass.draw(3);
  }
  // Each level receives the sum of all smaller ones.
  for (int k = BLOOM_LEVELS - 2; k >= 0; --k) {
    gpu::RenderPass pass = encoder.begin_render_pass("bloom up", r.post.blooms[k].view, std::nullopt);
    pass.set_pipeline(r.bloom_up_pipeline);
    pass.set_bind_group(0, r.post.up_steps[k].bind_group);
    pass.draw(3);
  }
}

// Writes the HUD's quads and uniform; returns the number of quads written.
uint32_t upload_hud(Renderer& r, std::span<const GlyphInstance> glyphs) {
  const uint32_t count =
      upload_list(r.gpu, "glyphs", WGPUBufferUsage_Vertex, glyphs, r.glyphs_buffer, r.glyph_capacity);
  const float w = float(r.surface_config.width), h = float(r.surface_config.height);
  const TextUniform hud{.screen = {w, h, 1.0f / w, 1.0f / h},
                        .atlas = r.cache.hud_atlas,
                        .output = {r.manual_srgb ? 0.0f : 1.0f, 0, 0, 0}};
  gpu::write_buffer(r.gpu, r.hud_uniform_buffer, 0, gpu::bytes_of(hud));
  return count;
}

// The HUD over what the pass holds, in drawing order: a run of backings holds
// the image under it down before the quads that follow are drawn over it.
void draw_hud(const Renderer& r, gpu::RenderPass& pass, std::span<const GlyphInstance> glyphs) {
  if (!r.hud_pipeline || glyphs.empty()) return;
  pass.set_bind_group(0, r.text_bind_group);
  pass.set_vertex_buffer(0, r.glyphs_buffer);
  for (const HudRun& run : hud_runs(glyphs)) {
    if (run.backing && !r.hud_backing_pipeline) continue;
    pass.set_pipeline(run.backing ? r.hud_backing_pipeline : r.hud_pipeline);
    pass.draw(6, run.count, 0, run.first);
  }
}

// ---- Screenshot ----------------------------------------------------------------------------

struct ScreenshotReadback {
  gpu::Texture texture{};
  gpu::Buffer buffer{};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t row_pitch = 0;
};

ScreenshotReadback record_screenshot(Renderer& r, gpu::CommandEncoder& encoder, const FrameParams& frame) {
  ScreenshotReadback shot{.width = r.surface_config.width,
                          .height = r.surface_config.height,
                          .row_pitch = readback_row_pitch(r.surface_config.width)};
  // The target is not an sRGB format: the shader always encodes.
  const PostUniform uniform = tonemap_uniform(r.post.sizes, frame.bloom, true, r.cache.vignette, r.cache.time,
                                              r.cache.tonemapper);
  gpu::write_buffer(r.gpu, r.post.screenshot_step.uniform, 0, gpu::bytes_of(uniform));
  shot.texture = gpu::create_texture(r.gpu, {.label = "screenshot",
                                             .width = shot.width,
                                             .height = shot.height,
                                             .format = WGPUTextureFormat_RGBA8Unorm,
                                             .usage = WGPUTextureUsage_CopySrc | WGPUTextureUsage_RenderAttachment});
  const gpu::TextureView view = gpu::create_view(shot.texture, {.label = "screenshot"});
  {
    gpu::RenderPass pass = encoder.begin_render_pass("screenshot", view, OPAQUE_BLACK);
    if (r.screenshot_pipeline) {
      pass.set_pipeline(r.screenshot_pipeline);
      pass.set_bind_group(0, r.post.screenshot_step.bind_group);
      pass.draw(3);
    }
  }
  shot.buffer = gpu::create_buffer(r.gpu, {.label = "screenshot readback",
                                           .size = uint64_t{shot.row_pitch} * shot.height,
                                           .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst});
  encoder.copy_texture_to_buffer(shot.texture, shot.width, shot.height, shot.buffer, shot.row_pitch);
  return shot;
}

// Blocks until the GPU has finished the frame. The frame is already presented,
// so a failure only costs the image.
std::optional<ScreenshotImage> read_screenshot(Renderer& r, const ScreenshotReadback& shot) {
  const size_t size = size_t{shot.row_pitch} * shot.height;
  if (auto mapped = gpu::map_read(r.gpu, shot.buffer, size); !mapped) {
    KC_WARN(target::RENDER, "screenshot read-back failed: {}", mapped.message());
    return std::nullopt;
  }
  ScreenshotImage image = unpack_readback(gpu::mapped_bytes(shot.buffer, size), shot.row_pitch, shot.width,
                                          shot.height);
  gpu::unmap(shot.buffer);
  if (image.pixels.empty()) {
    KC_WARN(target::RENDER, "screenshot read-back failed: the mapped buffer is unreadable");
    return std::nullopt;
  }
  return image;
}

}  // namespace

void draw_hud_over(Renderer& r, const gpu::TextureView& view, std::span<const GlyphInstance> glyphs) {
  const uint32_t count = upload_hud(r, glyphs);
  gpu::CommandEncoder encoder(r.gpu, "hud");
  {
    gpu::RenderPass pass = encoder.begin_render_pass("hud", view, std::nullopt);
    draw_hud(r, pass, glyphs.first(count));
  }
  gpu::submit(r.gpu, encoder.finish());
}

std::optional<ScreenshotImage> render_frame(Renderer& r, const FrameParams& frame) {
  const auto start = std::chrono::steady_clock::now();
  GraphicsCache& c = r.cache;
  c.frame += 1;

  // The graphics settings first: they may rebuild targets.
  const SettingsEffects effects = update_settings(c, frame);
  if (effects.choose_present_mode) {
    std::vector<PresentMode> offered;
    for (WGPUPresentMode mode : r.present_modes) offered.push_back(static_cast<PresentMode>(mode));
    r.surface_config.present_mode = static_cast<WGPUPresentMode>(choose_present_mode(c.vsync, offered));
    if (r.surface) gpu::configure_surface(r.gpu, r.surface, r.surface_config);
  }
  if (effects.resize_targets) resize_renderer(r);

  // Time, the rarely changing instance lists, the sky refresh.
  c.time = frame.time;
  update_star_buffers(r, frame);
  if (frame.deep_sky_instances) {
    replace_instances(r.gpu, "deep sky", *frame.deep_sky_instances, r.deep_sky_buffer, r.deep_sky_instance_count);
  }
  update_sky(c, frame);

  // The output texture; a skipped frame keeps the updates above.
  std::optional<FrameTarget> target = acquire_frame_target(r);
  if (!target) return std::nullopt;

  // The frame uniforms and the real deep-sky switch.
  gpu::write_buffer(r.gpu, r.globals_buffer, 0, gpu::bytes_of(frame.globals));
  gpu::write_buffer(r.gpu, r.deep_sky_uniform_buffer, 0, gpu::bytes_of(frame.deep_sky_uniform));
  update_real_deep_sky(c, frame);
  const SkyFrame sky = take_galaxy_faces(r, frame.sky_refresh_all);

  // Bodies. A body whose planet maps are not loaded (draw key 0) is drawn
  // with its procedural surface and look.
  std::vector<BodyRun> body_runs;
  if (!frame.body_instances.empty()) {
    const gpu::BufferDesc bodies{.label = "bodies", .usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst};
    if (grow_buffer(r.gpu, bodies, sizeof(BodyInstance), frame.body_instances.size(), r.bodies_buffer,
                    r.body_capacity)) {
      rebuild_body_bind_group(r);
    }
    // The keys decide each body's record here, after this frame's loader
    // results were taken, so that record and bind group never disagree.
    const std::vector<uint32_t> keys = planet_map_step(r, frame);
    const std::span<const BodyInstance> mapped = frame.mapped_body_instances.size() == frame.body_instances.size()
                                                     ? frame.mapped_body_instances
                                                     : frame.body_instances;
    std::vector<BodyInstance> upload(frame.body_instances.size());
    for (size_t i = 0; i < upload.size(); ++i) {
      LoadedMaps loaded{};
      if (keys[i] > 0) loaded = loaded_maps(r.map_slots.at(keys[i] - 1));
      upload[i] = drawn_body_record(frame.body_instances[i], mapped[i], keys[i], loaded);
    }
    const auto body_count = static_cast<uint32_t>(std::min<size_t>(upload.size(), r.body_capacity));
    gpu::write_buffer(r.gpu, r.bodies_buffer, 0, std::as_bytes(std::span(upload).first(body_count)));
    body_runs = kc::body_runs(std::span(keys).first(body_count));
  }

  // The per-frame lists and the HUD uniform.
  const uint32_t line_count =
      upload_list(r.gpu, "lines", WGPUBufferUsage_Vertex, frame.line_vertices, r.lines_buffer, r.line_capacity);
  const uint32_t glyph_count = upload_hud(r, frame.glyph_instances);

  // The galaxy faces due this frame, the scene and its bloom.
  gpu::CommandEncoder encoder(r.gpu, "frame");
  draw_galaxy_faces(r, encoder, sky);
  draw_scene(r, encoder, frame, line_count, body_runs);
  draw_bloom(r, encoder);

  // Output: the tone-mapped scene, then the HUD over it.
  const PostUniform output = tonemap_uniform(r.post.sizes, frame.bloom, r.manual_srgb, c.vignette, c.time,
                                             c.tonemapper);
  gpu::write_buffer(r.gpu, r.post.output_step.uniform, 0, gpu::bytes_of(output));
  {
    gpu::RenderPass pass = encoder.begin_render_pass("output", target->view, OPAQUE_BLACK);
    if (r.tonemap_pipeline) {
      pass.set_pipeline(r.tonemap_pipeline);
      pass.set_bind_group(0, r.post.output_step.bind_group);
      pass.draw(3);
    }
    draw_hud(r, pass, frame.glyph_instances.first(glyph_count));
  }

  // The screenshot: the same tone mapping without the HUD, at window size.
  std::optional<ScreenshotReadback> shot;
  if (frame.take_screenshot) shot = record_screenshot(r, encoder, frame);

  // Submit and present; the screenshot is read back after the submit.
  gpu::submit(r.gpu, encoder.finish());
  if (r.surface && !connection_closed(r.connection_fd)) gpu::present(r.surface);
  // The present waits for a software rasteriser to finish, so the frame's
  // time tells how much face work the device can take per frame.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t tile_work = uint64_t{c.sky_tile_size} * c.sky_tile_size * uint64_t(std::max(c.galaxy_steps, 1.0f));
  c.sky_work_budget = next_sky_work_budget(c.sky_work_budget, sky.work, seconds, tile_work);
  if (!shot) return std::nullopt;
  return read_screenshot(r, *shot);
}

bool holds_star_list(const Renderer& r, uint64_t list) {
  return star_slot_for(r.star_slots, r.drawn_star_slot, list) >= 0;
}

}  // namespace kc
