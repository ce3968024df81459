/*
 * Sets up the GPU objects once and later rebuilds those that depend on the window size or on a
 * replaced resource. Set-up runs from instance, surface, adapter and device to the surface format,
 * and only then to layouts, pipelines, buffers and bind groups, because pipelines need the format
 * and bind groups need the resources they name. Pipelines come from a table, and one whose shader
 * is absent stays empty, which the frame code tests before drawing. A bind group keeps naming the
 * resources it was made with, so replacing the bodies buffer or changing the shown cube must be
 * followed by the matching rebuild function.
 */
#include "render/renderer.h"

#include "base/log.h"
#include "render/font_atlas.h"
#include "render/shader_sources.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace kc {

namespace {

// Returned both when no instance can be made and when no adapter is found; the detailed reason
// goes to the log only.
constexpr const char* NO_ADAPTER = "No compatible GPU adapter found (Vulkan or DirectX 12 required)";

// ---- Surface ------------------------------------------------------------------

// The off-screen stand-in for the window's surface texture.
gpu::Texture create_offscreen_output(const gpu::Context& gpu, const gpu::SurfaceConfig& config) {
  // Size and format come from the same configuration a window surface uses, so the pipelines built
  // for Target::Surface can draw into this texture unchanged.
  return gpu::create_texture(gpu, {.label = "offscreen output",
                                   .width = config.width,
                                   .height = config.height,
                                   .format = config.format,
                                   .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc});
}

// The preferred format, Fifo and the first alpha mode offered.
Result<void> configure_window_surface(Renderer& r, uint32_t width, uint32_t height) {
  // What a surface offers depends on the adapter, so this can only be asked after the adapter has
  // been chosen and opened.
  auto caps = gpu::surface_capabilities(r.surface, r.gpu.adapter());
  if (!caps) return make_error("surface: {}", caps.message());
  // An empty list is how an adapter that cannot draw to this surface shows itself. Both lists must
  // be non-empty, since a format is picked from one and front() is taken from the other below.
  if (caps->formats.empty() || caps->alpha_modes.empty()) {
    return make_error("surface: the window's surface offers no texture format for this GPU");
  }
  // A window can report a zero size, which a surface cannot be configured with, hence the minimum
  // of 1. Fifo is the one present mode WebGPU guarantees, so it is a valid start before the vsync
  // setting has been applied.
  r.surface_config = {.usage = WGPUTextureUsage_RenderAttachment,
                      .format = gpu::preferred_surface_format(caps->formats),
                      .width = std::max(width, 1u),
                      .height = std::max(height, 1u),
                      .present_mode = WGPUPresentMode_Fifo,
                      .alpha_mode = caps->alpha_modes.front()};
  // Kept for render_frame, which chooses among these modes when the settings ask for another one.
  r.present_modes = caps->present_modes;
  gpu::configure_surface(r.gpu, r.surface, r.surface_config);
  return {};
}

// ---- Shader modules and pipelines ---------------------------------------------------

enum class Layout { Globals, Sky, Body, Galaxy, Post, Text, Dso };
// Selects the colour format a pipeline is built for, which must equal the format of the attachment
// in the pass that uses it.
enum class Target { Scene, Surface, Screenshot };
enum class Blend { Replace, Additive, Premultiplied, Darkest };

// One shader module. The label does double duty as the key that finds the source text and as the
// name that pipeline rows refer to.
struct ModuleDesc {
  const char* label;
  bool scene;  // prefixed with the shared prelude
};

// Shader source names equal the module labels.
constexpr ModuleDesc MODULES[] = {{"sky", true},    {"stars", true}, {"orbit", true}, {"body", true},
                                  {"galaxy", true}, {"post", false}, {"text", false}, {"dso", true}};

// One row of the pipeline table: everything in which one pipeline differs from another, and the
// Renderer member that receives it.
struct PipelineDesc {
  const char* label;
  // Must equal a label in MODULES; several rows may share a module and differ in fragment entry,
  // blend or target.
  const char* module;
  const char* fragment_entry;
  Layout layout;
  uint32_t stride;  // 0: no vertex buffer
  // Has no effect when the stride is 0, since no vertex buffer is described then.
  WGPUVertexStepMode step;
  // Counts from the first attribute, so 2 means the vec4s at bytes 0 to 31; the stride must cover
  // them.
  uint32_t attributes;  // float32x4 at offsets 0, 16, 32, 48, locations 0, 1, 2, 3
  WGPUPrimitiveTopology topology;
  Target target;
  Blend blend;
  // A pointer to member, so the table can be constant and still say where in a given Renderer the
  // result goes.
  gpu::RenderPipeline Renderer::*slot;
};

constexpr auto TRIANGLES = WGPUPrimitiveTopology_TriangleList;
constexpr auto PER_VERTEX = WGPUVertexStepMode_Vertex;
constexpr auto PER_INSTANCE = WGPUVertexStepMode_Instance;

// Row order carries no meaning, as results are stored through the slot. Rows with stride 0 get no
// vertex data and must derive their positions from the vertex index or from bound resources. The
// tonemap shader appears twice because the window and the screenshot have separate target formats,
// and the HUD shader twice because its backings blend differently.
constexpr PipelineDesc PIPELINES[] = {
    {"sky", "sky", "fs_main", Layout::Sky, 0, PER_VERTEX, 0, TRIANGLES, Target::Scene, Blend::Replace,
     &Renderer::sky_pipeline},
    {"stars", "stars", "fs_main", Layout::Globals, sizeof(StarInstance), PER_INSTANCE, 2, TRIANGLES, Target::Scene,
     Blend::Additive, &Renderer::stars_pipeline},
    {"orbits", "orbit", "fs_main", Layout::Globals, sizeof(LineVertex), PER_VERTEX, 2, WGPUPrimitiveTopology_LineList,
     Target::Scene, Blend::Additive, &Renderer::orbits_pipeline},
    {"bodies", "body", "fs_main", Layout::Body, 0, PER_VERTEX, 0, TRIANGLES, Target::Scene, Blend::Premultiplied,
     &Renderer::bodies_pipeline},
    {"deep sky", "dso", "fs_main", Layout::Dso, sizeof(DsoInstance), PER_INSTANCE, 4, TRIANGLES, Target::Scene,
     Blend::Additive, &Renderer::deep_sky_pipeline},
    {"galaxy", "galaxy", "fs_main", Layout::Galaxy, 0, PER_VERTEX, 0, TRIANGLES, Target::Scene, Blend::Replace,
     &Renderer::galaxy_pipeline},
    {"bloom down", "post", "fs_down", Layout::Post, 0, PER_VERTEX, 0, TRIANGLES, Target::Scene, Blend::Replace,
     &Renderer::bloom_down_pipeline},
    {"bloom up", "post", "fs_up", Layout::Post, 0, PER_VERTEX, 0, TRIANGLES, Target::Scene, Blend::Additive,
     &Renderer::bloom_up_pipeline},
    {"tonemap", "post", "fs_tonemap", Layout::Post, 0, PER_VERTEX, 0, TRIANGLES, Target::Surface, Blend::Replace,
     &Renderer::tonemap_pipeline},
    {"tonemap screenshot", "post", "fs_tonemap", Layout::Post, 0, PER_VERTEX, 0, TRIANGLES, Target::Screenshot,
     Blend::Replace, &Renderer::screenshot_pipeline},
    {"hud", "text", "fs_main", Layout::Text, sizeof(GlyphInstance), PER_INSTANCE, 3, TRIANGLES, Target::Surface,
     Blend::Premultiplied, &Renderer::hud_pipeline},
    {"hud backing", "text", "fs_main", Layout::Text, sizeof(GlyphInstance), PER_INSTANCE, 3, TRIANGLES,
     Target::Surface, Blend::Darkest, &Renderer::hud_backing_pipeline},
};

// Gives the fixed-function blending for a table row; no value means that blending is off and the
// fragment replaces the pixel.
std::optional<WGPUBlendState> blend_state(Blend blend) {
  constexpr auto ADD = WGPUBlendOperation_Add;
  constexpr auto ONE = WGPUBlendFactor_One;
  switch (blend) {
    // A source of 0.25 over 0.5 gives 0.75. Addition does not depend on order, so stars and lines
    // need no sorting among themselves.
    case Blend::Additive:
      // Light accumulates; the target's alpha stays as it was.
      return WGPUBlendState{.color = {ADD, ONE, ONE}, .alpha = {ADD, WGPUBlendFactor_Zero, ONE}};
    // The shader's colour must already be multiplied by its alpha. A source of 0.3 with alpha 0.6
    // over 0.5 gives 0.3 + 0.5 * 0.4 = 0.5. The result depends on drawing order, which is why
    // bodies are drawn far to near.
    case Blend::Premultiplied:
      return WGPUBlendState{.color = {ADD, ONE, WGPUBlendFactor_OneMinusSrcAlpha},
                            .alpha = {ADD, ONE, WGPUBlendFactor_OneMinusSrcAlpha}};
    // A source of 0.2 over 0.7 leaves 0.2, while over 0.1 it leaves 0.1, so a backing can darken
    // the image but not brighten it.
    case Blend::Darkest:
      // The darker of the two per channel (min takes no factors but one);
      // the target's alpha stays.
      return WGPUBlendState{.color = {WGPUBlendOperation_Min, ONE, ONE}, .alpha = {ADD, WGPUBlendFactor_Zero, ONE}};
    // Reached by Blend::Replace.
    default:
      return std::nullopt;
  }
}

// The module's WGSL text: a scene module is the prelude, one line feed, then
// its own text. Empty when the module is not built into the program.
std::string module_source(const ModuleDesc& desc) {
  const std::string_view own = shader_source(desc.label);
  // Tested before the prelude is added; otherwise an absent scene module would yield the prelude
  // alone and pass for a usable source.
  if (own.empty()) return {};
  if (!desc.scene) return std::string(own);
  std::string text(shader_source("prelude"));
  text += '\n';
  text += own;
  return text;
}

// Lives only while the objects are created. The sky, body and post layouts are moved into the
// Renderer because their bind groups are made again later; the rest are needed only once.
struct Layouts {
  gpu::BindGroupLayout globals, sky, body, galaxy, post, text, dso;
  // Indexed by the enum's value, so a new Layout needs both a larger array and an entry filled in
  // by create_layouts.
  std::array<gpu::PipelineLayout, 7> pipeline;  // in the order of Layout
};

// The binding numbers here form a contract with two other places: the shader declarations and the
// gpu::bind lists that fill each group. A change to one has to be made in all of them.
Layouts create_layouts(const gpu::Context& gpu) {
  using gpu::FRAGMENT, gpu::VERTEX;
  constexpr auto D2 = WGPUTextureViewDimension_2D;
  Layouts l;
  const WGPUBindGroupLayoutEntry globals[] = {gpu::uniform_entry(0, VERTEX | FRAGMENT)};
  l.globals = gpu::create_bind_group_layout(gpu, "globals bgl", globals);
  const WGPUBindGroupLayoutEntry sky[] = {gpu::uniform_entry(0, VERTEX | FRAGMENT),
                                          gpu::texture_entry(1, FRAGMENT, WGPUTextureViewDimension_Cube),
                                          gpu::sampler_entry(2, FRAGMENT)};
  l.sky = gpu::create_bind_group_layout(gpu, "sky bgl", sky);
  // Bindings 4 to 7 are the four planet-map textures and 8 is their sampler; 2 and 3 are the sky
  // cube and its sampler.
  const WGPUBindGroupLayoutEntry body[] = {gpu::uniform_entry(0, VERTEX | FRAGMENT),
                                           gpu::read_only_storage_entry(1, VERTEX | FRAGMENT),
                                           gpu::texture_entry(2, FRAGMENT, WGPUTextureViewDimension_Cube),
                                           gpu::sampler_entry(3, FRAGMENT),
                                           // The vertex stage shades a small planet's lit disk once.
                                           gpu::texture_entry(4, VERTEX | FRAGMENT, D2),
                                           gpu::texture_entry(5, VERTEX | FRAGMENT, D2),
                                           gpu::texture_entry(6, VERTEX | FRAGMENT, D2),
                                           gpu::texture_entry(7, VERTEX | FRAGMENT, D2),
                                           gpu::sampler_entry(8, VERTEX | FRAGMENT)};
  l.body = gpu::create_bind_group_layout(gpu, "body bgl", body);
  const WGPUBindGroupLayoutEntry dso[] = {gpu::uniform_entry(0, VERTEX | FRAGMENT),
                                          gpu::uniform_entry(1, VERTEX | FRAGMENT)};
  l.dso = gpu::create_bind_group_layout(gpu, "dso bgl", dso);
  const WGPUBindGroupLayoutEntry galaxy[] = {gpu::uniform_entry(0, FRAGMENT)};
  l.galaxy = gpu::create_bind_group_layout(gpu, "galaxy bgl", galaxy);
  // Shared by the bloom steps and both tone-mapping passes, so each of their bind groups has to
  // supply both textures, at 1 and at 3.
  const WGPUBindGroupLayoutEntry post[] = {gpu::uniform_entry(0, FRAGMENT), gpu::texture_entry(1, FRAGMENT, D2),
                                           gpu::sampler_entry(2, FRAGMENT), gpu::texture_entry(3, FRAGMENT, D2)};
  l.post = gpu::create_bind_group_layout(gpu, "post bgl", post);
  // The font atlas is read as a storage buffer, not as a texture, so no sampler is bound.
  const WGPUBindGroupLayoutEntry text[] = {gpu::uniform_entry(0, VERTEX | FRAGMENT),
                                           gpu::read_only_storage_entry(1, FRAGMENT)};
  l.text = gpu::create_bind_group_layout(gpu, "text bgl", text);

  // Each slot is addressed by its enum value, so these assignments may stand in any order.
  l.pipeline[size_t(Layout::Globals)] = gpu::create_pipeline_layout(gpu, "globals layout", l.globals);
  l.pipeline[size_t(Layout::Sky)] = gpu::create_pipeline_layout(gpu, "sky layout", l.sky);
  l.pipeline[size_t(Layout::Body)] = gpu::create_pipeline_layout(gpu, "body layout", l.body);
  l.pipeline[size_t(Layout::Galaxy)] = gpu::create_pipeline_layout(gpu, "galaxy layout", l.galaxy);
  l.pipeline[size_t(Layout::Post)] = gpu::create_pipeline_layout(gpu, "post layout", l.post);
  l.pipeline[size_t(Layout::Text)] = gpu::create_pipeline_layout(gpu, "text layout", l.text);
  l.pipeline[size_t(Layout::Dso)] = gpu::create_pipeline_layout(gpu, "dso layout", l.dso);
  return l;
}

// Needs the final surface format in r.surface_config, since the pipelines for Target::Surface are
// built for it.
void create_pipelines(Renderer& r, const Layouts& layouts) {
  // Parallel to MODULES: the same index names a description and its module, and an entry left
  // empty marks a module without source.
  std::array<gpu::ShaderModule, std::size(MODULES)> modules;
  for (size_t i = 0; i < std::size(MODULES); ++i) {
    const std::string source = module_source(MODULES[i]);
    if (source.empty()) {
      KC_DEBUG(target::RENDER, "Shader module \"{}\" is not built in; its pipelines are skipped", MODULES[i].label);
      continue;
    }
    modules[i] = gpu::create_shader_module(r.gpu, MODULES[i].label, source);
  }
  // One set of attributes serves all vertex layouts, each pipeline taking a prefix of it: the HUD
  // takes three, bytes 0 to 47, and the deep sky all four, bytes 0 to 63.
  const WGPUVertexAttribute attributes[4] = {
      {.format = WGPUVertexFormat_Float32x4, .offset = 0, .shaderLocation = 0},
      {.format = WGPUVertexFormat_Float32x4, .offset = 16, .shaderLocation = 1},
      {.format = WGPUVertexFormat_Float32x4, .offset = 32, .shaderLocation = 2},
      {.format = WGPUVertexFormat_Float32x4, .offset = 48, .shaderLocation = 3}};
  for (const PipelineDesc& desc : PIPELINES) {
    // The search result is used as an index without a test for the end, so each row's module name
    // has to occur in MODULES.
    auto module = std::find_if(std::begin(MODULES), std::end(MODULES),
                               [&](const ModuleDesc& m) { return std::string_view(m.label) == desc.module; });
    const gpu::ShaderModule& shader = modules[size_t(module - std::begin(MODULES))];
    // Leaves the Renderer's member empty, and the frame code then skips that draw.
    if (!shader) continue;
    std::optional<gpu::VertexBufferDesc> vertex_buffer;
    if (desc.stride != 0) {
      vertex_buffer = gpu::VertexBufferDesc{
          .stride = desc.stride, .step = desc.step, .attributes = std::span(attributes, desc.attributes)};
    }
    // Scene pipelines also cover the galaxy faces and the bloom levels, because those targets are
    // half-float as well; the screenshot texture has a fixed 8-bit format whatever the window
    // uses.
    const WGPUTextureFormat format = desc.target == Target::Surface      ? r.surface_config.format
                                     : desc.target == Target::Screenshot ? WGPUTextureFormat_RGBA8Unorm
                                                                         : WGPUTextureFormat_RGBA16Float;
    r.*desc.slot = gpu::create_render_pipeline(r.gpu, {.label = desc.label,
                                                       .layout = &layouts.pipeline[size_t(desc.layout)],
                                                       .module = &shader,
                                                       .fragment_entry = desc.fragment_entry,
                                                       .vertex_buffer = vertex_buffer,
                                                       .topology = desc.topology,
                                                       .target_format = format,
                                                       .blend = blend_state(desc.blend)});
  }
}

// ---- Buffers and bind groups -----------------------------------------------------------

gpu::Buffer uniform_buffer(const gpu::Context& gpu, std::string_view label, uint64_t size) {
  // CopyDst is needed because uniforms are filled through queue writes after creation.
  return gpu::create_buffer(gpu, {.label = label, .size = size, .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst});
}

// Needs the sky layout, globals buffer and sampler in place, and captures the cube shown at the
// time of the call. It has to run again whenever another cube is shown.
void rebuild_sky_bind_group(Renderer& r) {
  const WGPUBindGroupEntry entries[] = {gpu::bind(0, r.globals_buffer), gpu::bind(1, r.shown_cube().cube_view),
                                        gpu::bind(2, r.linear_clamp)};
  r.sky_bind_group = gpu::create_bind_group(r.gpu, "sky bg", r.sky_layout, entries);
}

// Steps 8 to 24 of the set-up: everything after the surface.
void create_objects(Renderer& r) {
  // The order matters throughout: a resource must exist before the bind group that names it, and a
  // layout is moved into the Renderer only after create_pipelines has used it.
  const gpu::Context& gpu = r.gpu;
  r.linear_clamp = gpu::create_sampler(gpu, {.label = "linear clamp"});

  Layouts layouts = create_layouts(gpu);
  create_pipelines(r, layouts);

  // The full-size cubes are made when first drawn into, at the sky resolution
  // of that frame; a blank coarse cube is shown until then.
  for (int cube = 0; cube < SKY_CUBES; ++cube) {
    SkyCube& target = r.sky_cubes[cube];
    // Only coarse cubes get a texture here, at least 1 texel wide, so that the first sky and body
    // bind groups have a valid cube view to name.
    if (is_coarse_cube(cube)) target.cube = create_galaxy_cube(gpu, std::max(r.cache.coarse_sky_size, 1u));
    for (size_t face = 0; face < 6; ++face) {
      // Each face has its own buffer because queue writes take effect before the commands
      // submitted after them. With a shared buffer, two faces begun in one frame would both be
      // drawn with the uniform written last.
      target.face_uniforms[face] = uniform_buffer(gpu, "face uniform", sizeof(FaceUniform));
      const WGPUBindGroupEntry entries[] = {gpu::bind(0, target.face_uniforms[face])};
      // Names only the uniform, not the cube, so it stays valid when the cube's texture is
      // replaced by one of another size.
      target.face_bind_groups[face] = gpu::create_bind_group(gpu, "face bg", layouts.galaxy, entries);
    }
  }

  r.globals_buffer = uniform_buffer(gpu, "globals", sizeof(GlobalsUniform));
  const WGPUBindGroupEntry globals[] = {gpu::bind(0, r.globals_buffer)};
  r.globals_bind_group = gpu::create_bind_group(gpu, "globals bg", layouts.globals, globals);
  // Moved before the rebuild, which reads the layout from the Renderer.
  r.sky_layout = std::move(layouts.sky);
  rebuild_sky_bind_group(r);

  // Bound as storage, so the body bind group names this very buffer. When render_frame grows it,
  // rebuild_body_bind_group must follow, or draws would go on reading the old one.
  r.bodies_buffer = gpu::create_buffer(gpu, {.label = "bodies",
                                             .size = uint64_t{r.body_capacity} * sizeof(BodyInstance),
                                             .usage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst});
  // Maps wrap around in longitude and stop at the poles.
  r.planet_map_sampler = gpu::create_sampler(gpu, {.label = "planet maps",
                                                   .address_u = WGPUAddressMode_Repeat,
                                                   .mipmap_filter = WGPUMipmapFilterMode_Linear,
                                                   .max_anisotropy = 8});
  // Fills the four map bindings when a body has no loaded maps, since a bind group has to supply
  // every binding of its layout.
  r.no_map_texture = gpu::create_texture(gpu, {.label = "no map",
                                               .width = 4,
                                               .height = 4,
                                               .format = WGPUTextureFormat_RGBA8Unorm,
                                               .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst});
  // 4 x 4 texels of 4 bytes make 64 bytes, and 0x80 in each gives about 0.5 in every channel,
  // alpha included.
  const std::array<std::byte, 64> grey = [] {
    std::array<std::byte, 64> bytes;
    bytes.fill(std::byte{0x80});
    return bytes;
  }();
  // The 16 is the row pitch: 4 texels of 4 bytes.
  gpu::write_texture(gpu, r.no_map_texture, 4, 4, 16, grey);
  r.no_map_view = gpu::create_view(r.no_map_texture, {.label = "no map"});
  r.body_layout = std::move(layouts.body);
  // Comes after the bodies buffer, the grey view, both samplers and the layout, all of which it
  // reads from the Renderer.
  rebuild_body_bind_group(r);

  r.deep_sky_uniform_buffer = uniform_buffer(gpu, "dso uniform", sizeof(DsoUniform));
  // The deep-sky shader takes its own uniform at 1 beside the shared globals at 0; both buffers
  // keep their size, so this group is made only once.
  const WGPUBindGroupEntry dso[] = {gpu::bind(0, r.globals_buffer), gpu::bind(1, r.deep_sky_uniform_buffer)};
  r.deep_sky_bind_group = gpu::create_bind_group(gpu, "dso bg", layouts.dso, dso);

  // A vertex buffer is set anew in each pass and named in no bind group, so the frame code can
  // replace this one and the glyph buffer with larger ones without any rebuild.
  r.lines_buffer = gpu::create_buffer(gpu, {.label = "lines",
                                            .size = uint64_t{r.line_capacity} * sizeof(LineVertex),
                                            .usage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst});
  r.glyphs_buffer = gpu::create_buffer(gpu, {.label = "glyphs",
                                             .size = uint64_t{r.glyph_capacity} * sizeof(GlyphInstance),
                                             .usage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst});

  // The atlas never changes: storage only, filled at creation.
  r.font_atlas_buffer =
      gpu::create_buffer_with_data(gpu, "font atlas", WGPUBufferUsage_Storage, std::as_bytes(font_atlas()));
  r.hud_uniform_buffer = uniform_buffer(gpu, "hud uniform", sizeof(TextUniform));
  const WGPUBindGroupEntry text[] = {gpu::bind(0, r.hud_uniform_buffer), gpu::bind(1, r.font_atlas_buffer)};
  r.text_bind_group = gpu::create_bind_group(gpu, "text bg", layouts.text, text);

  r.post_layout = std::move(layouts.post);
  // Starts at a render scale of 1; resize_renderer builds the set again with the scale from the
  // settings.
  r.post = create_post_targets(gpu, r.post_layout, r.linear_clamp, r.surface_config.width,
                               r.surface_config.height, 1.0f, r.manual_srgb);
  // The shader modules, pipeline layouts and the other layouts go with `layouts`.
}

// The common path for both kinds of renderer; a null window means off-screen. Each step that can
// fail returns at once, and the objects made so far are released by their owners.
Result<std::unique_ptr<Renderer>> build_renderer(const WindowSurfaceSource* window, uint32_t width,
                                                 uint32_t height) {
  // The instance with every back end of the build.
  auto instance = gpu::create_instance();
  if (!instance) {
    KC_WARN(target::RENDER, "GPU instance: {}", instance.message());
    return Error{NO_ADAPTER};
  }

  // The window's surface.
  gpu::Surface surface;
  // Made before the adapter is requested, so that the request can be limited to adapters able to
  // present to it.
  if (window != nullptr) {
    auto made = window->kind == WindowSurfaceSource::Kind::Wayland
                    ? gpu::create_surface(*instance, gpu::WaylandWindow{window->display, window->wayland_surface})
                    : gpu::create_surface(*instance, gpu::XlibWindow{window->display, window->x11_window});
    if (!made) return make_error("surface: {}", made.message());
    surface = std::move(*made);
  }

  // A high-performance adapter that can draw into the surface.
  auto adapter = gpu::request_adapter(*instance, surface.get());
  if (!adapter) {
    KC_WARN(target::RENDER, "No adapter: {}", adapter.message());
    return Error{NO_ADAPTER};
  }

  // What the adapter is and offers.
  const gpu::AdapterFacts facts = gpu::describe_adapter(adapter->get());
  auto r = std::make_unique<Renderer>();
  r->adapter_text = fmt::format("{} ({})", facts.name, gpu::backend_name(facts.backend));
  // Lets render_frame check that the connection is still open before it presents.
  if (window != nullptr) r->connection_fd = window->connection_fd;
  KC_INFO(target::RENDER, "Using adapter {}", r->adapter_text);
  r->bc_supported = facts.bc;
  // Capped even when the adapter allows more: 32768 becomes 16384, while 8192 stays 8192.
  r->max_texture_size = std::min<uint32_t>(facts.max_texture_2d, 16384);

  // The device.
  auto device = gpu::open_device(std::move(*instance), std::move(*adapter), facts, "korvane device");
  if (!device) return make_error("device: {}", device.message());
  // The device and surface must be in the Renderer before the configuration below, which reaches
  // both through it.
  r->gpu = std::move(*device);
  r->surface = std::move(surface);

  // The surface configuration (an off-screen texture without a window).
  if (r->surface) {
    if (auto configured = configure_window_surface(*r, width, height); !configured) return configured.error();
  } else {
    // The format a window surface of this machine is configured with.
    r->surface_config = {.format = WGPUTextureFormat_RGBA8Unorm,
                         .width = std::max(width, 1u),
                         .height = std::max(height, 1u)};
    r->offscreen_output = create_offscreen_output(r->gpu, r->surface_config);
  }
  // When the target does not encode to sRGB on write, the shaders have to. This is set before
  // create_objects, which hands it to the post targets; off-screen output is RGBA8Unorm, so it is
  // true there.
  r->manual_srgb = !gpu::is_srgb(r->surface_config.format);

  create_objects(*r);
  // Both ends live in the Renderer: loaded planet-map sets are sent into one and taken from the
  // other.
  auto [map_sender, map_results] = make_channel<PlanetMapSet>();
  r->map_sender = std::move(map_sender);
  r->map_results = std::move(map_results);
  return r;
}

}  // namespace

// The description is passed by address but read only during the call; the Renderer copies the
// connection's descriptor from it.
Result<std::unique_ptr<Renderer>> create_renderer(const WindowSurfaceSource& window, uint32_t width,
                                                  uint32_t height) {
  return build_renderer(&window, width, height);
}

Result<std::unique_ptr<Renderer>> create_offscreen_renderer(uint32_t width, uint32_t height) {
  return build_renderer(nullptr, width, height);
}

// Changes the output only. The HDR and bloom targets keep their old size until resize_renderer
// runs, which has to come afterwards because it reads the size stored here.
void resize_surface(Renderer& r, uint32_t width, uint32_t height) {
  // A window of 0 x 600 is stored as 1 x 600, which keeps the configuration valid and the HUD's 1
  // / width finite.
  r.surface_config.width = std::max(width, 1u);
  r.surface_config.height = std::max(height, 1u);
  if (r.surface) {
    gpu::configure_surface(r.gpu, r.surface, r.surface_config);
  } else {
    // There is no surface to reconfigure, so a new texture takes the old one's place, and views of
    // the old one do not show what is drawn next.
    r.offscreen_output = create_offscreen_output(r.gpu, r.surface_config);
  }
}

// Takes the size from surface_config and the scale from the cached settings, so both must be up to
// date. Called at the start of a frame, before any pass is recorded.
void resize_renderer(Renderer& r) {
  // The new set is complete before the old one goes.
  PostTargets post = create_post_targets(r.gpu, r.post_layout, r.linear_clamp, r.surface_config.width,
                                         r.surface_config.height, r.cache.render_scale, r.manual_srgb);
  r.post = std::move(post);
}

// Makes the default group for bodies without loaded maps, with the grey view in all four map
// bindings. Must run after the bodies buffer is replaced or another cube is shown.
void rebuild_body_bind_group(Renderer& r) {
  const WGPUBindGroupEntry entries[] = {
      gpu::bind(0, r.globals_buffer),      gpu::bind(1, r.bodies_buffer), gpu::bind(2, r.shown_cube().cube_view),
      gpu::bind(3, r.linear_clamp),        gpu::bind(4, r.no_map_view),   gpu::bind(5, r.no_map_view),
      gpu::bind(6, r.no_map_view),         gpu::bind(7, r.no_map_view),   gpu::bind(8, r.planet_map_sampler)};
  r.body_bind_group = gpu::create_bind_group(r.gpu, "body bg", r.body_layout, entries);
  // The slots' bind groups name the old resources: rebuilt when next drawn.
  for (auto& [slot, entry] : r.map_slots) entry.bind_group = {};
}

// Both groups hold the shown cube's view, so they change together; with only one rebuilt, the
// background and the bodies would sample different skies. Must run before the scene pass is
// recorded.
void rebind_shown_cube(Renderer& r) {
  rebuild_sky_bind_group(r);
  rebuild_body_bind_group(r);
}

}  // namespace kc
