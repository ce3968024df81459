#pragma once
// The renderer: all GPU state of the window, built once by create_renderer and
// driven by render_frame on every redraw.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "render/gpu/gpu.h"
#include "render/graphics_cache.h"
#include "render/planet_maps.h"
#include "render/post_targets.h"
#include "render/records.h"
#include "render/render_targets.h"
#include "render/screenshot.h"
#include "render/star_upload.h"
#include "render/surface_source.h"

namespace kc {

// Starting capacities of the growable buffers, in records.
inline constexpr uint32_t INITIAL_BODY_CAPACITY = 64;
inline constexpr uint32_t INITIAL_LINE_CAPACITY = 4096;
inline constexpr uint32_t INITIAL_GLYPH_CAPACITY = 4096;

// A galaxy cube with the uniforms of its faces, so that a sky drawn over
// frames into one cube keeps its uniforms while another cube is drawn.
struct SkyCube {
  GalaxyCube cube;                                 // a full-size one: size 0 until drawn into
  std::array<gpu::Buffer, 6> face_uniforms;       // "face uniform", one FaceUniform each
  std::array<gpu::BindGroup, 6> face_bind_groups;  // "face bg"
};

struct Renderer {
  // ---- Device (`gpu` first, so that it is released last) ----
  gpu::Context gpu;
  gpu::Surface surface;           // null for an off-screen renderer
  int connection_fd = -1;         // the window's display connection, see WindowSurfaceSource
  gpu::Texture offscreen_output;  // stands in for the surface texture when there is no window
  gpu::SurfaceConfig surface_config;
  std::vector<WGPUPresentMode> present_modes;  // as the surface offers them
  std::string adapter_text;                    // "{name} ({back end})"
  bool manual_srgb = false;                    // the output format is not sRGB: the tone mapper encodes
  bool bc_supported = false;
  uint32_t max_texture_size = 0;  // min(adapter's largest 2-D texture, 16384): caps planet maps

  // ---- Layouts and samplers ----
  gpu::BindGroupLayout sky_layout;
  gpu::BindGroupLayout body_layout;
  gpu::BindGroupLayout post_layout;
  gpu::Sampler linear_clamp;
  gpu::Sampler planet_map_sampler;

  // ---- Pipelines (null while their shader module is not built in) ----
  gpu::RenderPipeline sky_pipeline;
  gpu::RenderPipeline stars_pipeline;
  gpu::RenderPipeline orbits_pipeline;
  gpu::RenderPipeline bodies_pipeline;
  gpu::RenderPipeline deep_sky_pipeline;
  gpu::RenderPipeline galaxy_pipeline;
  gpu::RenderPipeline bloom_down_pipeline;
  gpu::RenderPipeline bloom_up_pipeline;
  gpu::RenderPipeline tonemap_pipeline;
  gpu::RenderPipeline screenshot_pipeline;
  gpu::RenderPipeline hud_pipeline;
  gpu::RenderPipeline hud_backing_pipeline;  // the HUD's backings: the darker of quad and scene

  // ---- Galaxy ----
  // The cubes skies are drawn into (galaxy_faces.h); the sky and the bodies
  // sample the one the schedule shows.
  std::array<SkyCube, SKY_CUBES> sky_cubes;

  // ---- Buffers ----
  gpu::Buffer globals_buffer;
  gpu::Buffer bodies_buffer;
  uint32_t body_capacity = INITIAL_BODY_CAPACITY;
  gpu::Buffer deep_sky_uniform_buffer;
  gpu::Buffer lines_buffer;
  uint32_t line_capacity = INITIAL_LINE_CAPACITY;
  gpu::Buffer glyphs_buffer;
  uint32_t glyph_capacity = INITIAL_GLYPH_CAPACITY;
  gpu::Buffer font_atlas_buffer;
  gpu::Buffer hud_uniform_buffer;
  // The two star slots (star_upload.h): the list drawn and the one being
  // written, each a row of chunks with its bookkeeping.
  std::array<std::vector<gpu::Buffer>, 2> star_chunks;
  std::array<StarSlotState, 2> star_slots;
  int drawn_star_slot = 0;
  uint32_t star_chunk_records = STAR_CHUNK_BYTES / sizeof(StarInstance);
  std::vector<StarInstance> star_share;  // the sprites of the share being written
  uint64_t star_upload_bytes_per_frame = STAR_UPLOAD_BYTES_PER_FRAME;
  std::chrono::steady_clock::time_point last_frame_start;  // of the last render_frame; for the upload time
  uint32_t star_instance_count = 0;  // stars drawn in the last frame
  gpu::Buffer deep_sky_buffer;  // null until a non-empty deep-sky list arrives
  uint32_t deep_sky_instance_count = 0;

  // ---- Planet maps ----
  gpu::Texture no_map_texture;  // 4 x 4 mid-grey placeholder
  gpu::TextureView no_map_view;
  MapSlots map_slots;
  Sender<PlanetMapSet> map_sender;  // cloned into every loader job
  Receiver<PlanetMapSet> map_results;
  uint64_t map_generation = 0;  // raised whenever the slots are forgotten

  // ---- Bind groups ----
  gpu::BindGroup globals_bind_group;
  gpu::BindGroup sky_bind_group;
  gpu::BindGroup body_bind_group;  // the default one: no planet maps
  gpu::BindGroup deep_sky_bind_group;
  gpu::BindGroup text_bind_group;

  // ---- Post-processing ----
  PostTargets post;

  // ---- The cached graphics settings and galaxy state ----
  GraphicsCache cache;

  uint32_t surface_width() const { return surface_config.width; }
  uint32_t surface_height() const { return surface_config.height; }
  uint32_t scene_width() const { return post.hdr.width; }
  uint32_t scene_height() const { return post.hdr.height; }
  const GalaxyCube& shown_cube() const { return sky_cubes[cache.sky.shown].cube; }
};

// Opens the GPU, makes the window's surface and every long-lived GPU object.
// width and height: the window's inner size in physical pixels (0 counts as 1).
// Fails with "surface: {}", "No compatible GPU adapter found (Vulkan or DirectX
// 12 required)" or "device: {}".
Result<std::unique_ptr<Renderer>> create_renderer(const WindowSurfaceSource& window, uint32_t width, uint32_t height);

// The same renderer drawing into an off-screen rgba8unorm texture of the
// given size instead of a window (GPU tests).
Result<std::unique_ptr<Renderer>> create_offscreen_renderer(uint32_t width, uint32_t height);

// Reconfigures the surface to a new window size (0 counts as 1). The shell
// calls resize_renderer after it.
void resize_surface(Renderer& renderer, uint32_t width, uint32_t height);

// Rebuilds the post-processing targets for the current surface size and the
// cached render scale, never larger than the device allows.
void resize_renderer(Renderer& renderer);

// Rebuilds the default "body bg" for the current "bodies" buffer and the shown
// galaxy cube; called after either changes.
void rebuild_body_bind_group(Renderer& renderer);

// Rebuilds the bind groups that sample the galaxy cube ("sky bg" and the
// bodies') for the cube now shown.
void rebind_shown_cube(Renderer& renderer);

// Draws HUD quads over what the view (of the surface's size and format)
// holds, as the output pass draws them over the tone-mapped scene (GPU tests).
void draw_hud_over(Renderer& renderer, const gpu::TextureView& view, std::span<const GlyphInstance> glyphs);

// Draws one frame and presents it; returns the screenshot (the tone-mapped
// scene without the HUD, at the surface's size) when one was asked for and the
// frame was drawn.
std::optional<ScreenshotImage> render_frame(Renderer& renderer, const FrameParams& frame);

// Whether the renderer holds the star list `list` whole, so that a frame that
// names it draws it.
bool holds_star_list(const Renderer& renderer, uint64_t list);

}  // namespace kc
