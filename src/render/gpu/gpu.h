#pragma once
// The thin GPU layer: move-only handles that release their WebGPU object,
// small descriptions with the defaults this program wants, and the calls the
// renderer makes. Everything above this layer speaks in these types; only this
// layer calls wgpu* functions.

#include "base/result.h"
#include "render/gpu/webgpu_api.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kc::gpu {

// ---- Handles ------------------------------------------------------------------

template <typename T, void (*Release)(T)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(T raw) : raw_(raw) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      raw_ = std::exchange(other.raw_, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }

  T get() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  void reset() {
    if (raw_ != nullptr) Release(std::exchange(raw_, nullptr));
  }

 private:
  T raw_ = nullptr;
};

using Instance = Handle<WGPUInstance, wgpuInstanceRelease>;
using Adapter = Handle<WGPUAdapter, wgpuAdapterRelease>;
using Device = Handle<WGPUDevice, wgpuDeviceRelease>;
using Queue = Handle<WGPUQueue, wgpuQueueRelease>;
using Surface = Handle<WGPUSurface, wgpuSurfaceRelease>;
using Buffer = Handle<WGPUBuffer, wgpuBufferRelease>;
using Texture = Handle<WGPUTexture, wgpuTextureRelease>;
using TextureView = Handle<WGPUTextureView, wgpuTextureViewRelease>;
using Sampler = Handle<WGPUSampler, wgpuSamplerRelease>;
using ShaderModule = Handle<WGPUShaderModule, wgpuShaderModuleRelease>;
using BindGroupLayout = Handle<WGPUBindGroupLayout, wgpuBindGroupLayoutRelease>;
using BindGroup = Handle<WGPUBindGroup, wgpuBindGroupRelease>;
using PipelineLayout = Handle<WGPUPipelineLayout, wgpuPipelineLayoutRelease>;
using RenderPipeline = Handle<WGPURenderPipeline, wgpuRenderPipelineRelease>;
using CommandBuffer = Handle<WGPUCommandBuffer, wgpuCommandBufferRelease>;

// ---- Strings ------------------------------------------------------------------------

inline WGPUStringView string_view(std::string_view text) { return {text.data(), text.size()}; }
std::string to_string(WGPUStringView text);

// ---- Waiting ----------------------------------------------------------------------------

// Long enough for a cold pipeline compile on a software rasteriser; short
// enough that a lost device cannot hang the program.
inline constexpr std::chrono::milliseconds WAIT_TIMEOUT{20000};

// Calls wgpuInstanceProcessEvents until `done` is set by a callback of mode
// "allow process events", or until the time-out. False for a failed future
// (id 0) or a time-out.
bool wait_for(WGPUInstance instance, WGPUFuture future, const bool& done,
              std::chrono::milliseconds timeout = WAIT_TIMEOUT);

// ---- Device context ------------------------------------------------------------------

// What the device callbacks report; kept apart from the handles so that it
// outlives every callback of the device.
struct DeviceEvents {
  std::atomic<uint32_t> error_count{0};
  std::atomic<bool> lost{false};
  std::mutex lock;
  std::string first_error;  // the first uncaptured error's text, for tests

  std::string first_error_text();
};

struct AdapterFacts {
  std::string name;
  WGPUBackendType backend = WGPUBackendType_Undefined;
  WGPUFeatureLevel level = WGPUFeatureLevel_Undefined;
  uint32_t max_texture_2d = 0;
  uint32_t storage_buffers_vertex = 0;    // compatibility level only
  uint32_t storage_buffers_fragment = 0;  // compatibility level only
  bool bc = false;                        // texture-compression-bc offered
};

// "Vulkan", "OpenGL ES" and so on.
std::string_view backend_name(WGPUBackendType backend);

// The GPU as the renderer holds it: instance, adapter, device and queue.
class Context {
 public:
  Context() = default;
  Context(Context&&) = default;
  Context& operator=(Context&& other) noexcept;
  ~Context() { release(); }

  WGPUInstance instance() const { return instance_.get(); }
  WGPUAdapter adapter() const { return adapter_.get(); }
  WGPUDevice device() const { return device_.get(); }
  WGPUQueue queue() const { return queue_.get(); }
  const AdapterFacts& adapter_facts() const { return facts_; }
  const WGPULimits& limits() const { return limits_; }  // the device's
  bool has_bc() const { return bc_; }
  DeviceEvents& events() const { return *events_; }

 private:
  friend Result<Context> open_device(Instance, Adapter, const AdapterFacts&, std::string_view);
  // Releases the device first and lets its last callbacks run before the
  // instance and the callbacks' state go.
  void release();

  std::unique_ptr<DeviceEvents> events_;
  Instance instance_;
  Adapter adapter_;
  Device device_;
  Queue queue_;
  AdapterFacts facts_;
  WGPULimits limits_{};
  bool bc_ = false;
};

// The default instance (every back end of the build: Vulkan and OpenGL ES on Linux).
Result<Instance> create_instance();

struct XlibWindow {
  void* display = nullptr;
  uint64_t window = 0;
};
struct WaylandWindow {
  void* display = nullptr;
  void* surface = nullptr;
};
Result<Surface> create_surface(const Instance& instance, const XlibWindow& window);
Result<Surface> create_surface(const Instance& instance, const WaylandWindow& window);

// A high-performance adapter, never a forced fallback one: the core feature
// level first (Vulkan on a real GPU), then the compatibility level (OpenGL ES).
// `surface` may be null (no window). Fails with the layer's text.
Result<Adapter> request_adapter(const Instance& instance, WGPUSurface surface);
AdapterFacts describe_adapter(WGPUAdapter adapter);

// The largest 2-D texture this program asks the device for: the adapter's,
// at most 16384 (and at least WebGPU's default 8192 where the adapter has it).
uint32_t device_texture_limit(uint32_t adapter_max_2d);

// Requests the device (label `label`): texture-compression-bc when offered,
// the 2-D size of device_texture_limit and, on a compatibility adapter, the
// adapter's storage-buffer counts for the vertex and fragment stages. Every
// other limit is left at its default.
Result<Context> open_device(Instance instance, Adapter adapter, const AdapterFacts& facts, std::string_view label);

// ---- Resources -------------------------------------------------------------------------

struct BufferDesc {
  std::string_view label;
  uint64_t size = 0;
  WGPUBufferUsage usage = 0;
};
Buffer create_buffer(const Context& gpu, const BufferDesc& desc);
// A buffer holding `contents` from the start (mapped at creation), so it needs
// no copy usage.
Buffer create_buffer_with_data(const Context& gpu, std::string_view label, WGPUBufferUsage usage,
                               std::span<const std::byte> contents);

struct TextureDesc {
  std::string_view label;
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t layers = 1;
  uint32_t mip_levels = 1;
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
  WGPUTextureUsage usage = 0;
  // The view dimension the texture is bound through. Compatibility devices
  // need it at creation when it is not the default (cube for a six-layer
  // texture sampled as a cube).
  WGPUTextureViewDimension binding_view = WGPUTextureViewDimension_Undefined;
};
Texture create_texture(const Context& gpu, const TextureDesc& desc);

struct ViewDesc {
  std::string_view label;
  WGPUTextureViewDimension dimension = WGPUTextureViewDimension_Undefined;  // the texture's own
  uint32_t base_layer = 0;
  uint32_t layer_count = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
};
TextureView create_view(const Texture& texture, const ViewDesc& desc);

struct SamplerDesc {
  std::string_view label;
  WGPUAddressMode address_u = WGPUAddressMode_ClampToEdge;
  WGPUAddressMode address_v = WGPUAddressMode_ClampToEdge;
  WGPUAddressMode address_w = WGPUAddressMode_ClampToEdge;
  WGPUFilterMode mag_filter = WGPUFilterMode_Linear;
  WGPUFilterMode min_filter = WGPUFilterMode_Linear;
  WGPUMipmapFilterMode mipmap_filter = WGPUMipmapFilterMode_Nearest;
  float lod_min = 0.0f;
  float lod_max = 32.0f;
  uint16_t max_anisotropy = 1;
};
Sampler create_sampler(const Context& gpu, const SamplerDesc& desc);

ShaderModule create_shader_module(const Context& gpu, std::string_view label, std::string_view wgsl);

// ---- Bind groups -------------------------------------------------------------------------

inline constexpr WGPUShaderStage VERTEX = WGPUShaderStage_Vertex;
inline constexpr WGPUShaderStage FRAGMENT = WGPUShaderStage_Fragment;

WGPUBindGroupLayoutEntry uniform_entry(uint32_t binding, WGPUShaderStage visibility);
WGPUBindGroupLayoutEntry read_only_storage_entry(uint32_t binding, WGPUShaderStage visibility);
WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility,
                                       WGPUTextureViewDimension dimension);
WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUShaderStage visibility);
BindGroupLayout create_bind_group_layout(const Context& gpu, std::string_view label,
                                         std::span<const WGPUBindGroupLayoutEntry> entries);

WGPUBindGroupEntry bind(uint32_t binding, const Buffer& buffer);
WGPUBindGroupEntry bind(uint32_t binding, const TextureView& view);
WGPUBindGroupEntry bind(uint32_t binding, const Sampler& sampler);
BindGroup create_bind_group(const Context& gpu, std::string_view label, const BindGroupLayout& layout,
                            std::span<const WGPUBindGroupEntry> entries);

// A pipeline layout with exactly `layout` at group 0.
PipelineLayout create_pipeline_layout(const Context& gpu, std::string_view label, const BindGroupLayout& layout);

// ---- Render pipelines ----------------------------------------------------------------------

struct VertexBufferDesc {
  uint64_t stride = 0;
  WGPUVertexStepMode step = WGPUVertexStepMode_Vertex;
  std::span<const WGPUVertexAttribute> attributes = {};
};

struct RenderPipelineDesc {
  std::string_view label;
  const PipelineLayout* layout = nullptr;
  const ShaderModule* module = nullptr;
  std::string_view vertex_entry = "vs_main";
  std::string_view fragment_entry = "fs_main";
  std::optional<VertexBufferDesc> vertex_buffer = std::nullopt;
  WGPUPrimitiveTopology topology = WGPUPrimitiveTopology_TriangleList;
  WGPUTextureFormat target_format = WGPUTextureFormat_RGBA16Float;
  std::optional<WGPUBlendState> blend = std::nullopt;  // none: the fragment replaces the target
};
// One sample, no depth, counter-clockwise front faces, no culling, all channels written.
RenderPipeline create_render_pipeline(const Context& gpu, const RenderPipelineDesc& desc);

// ---- Commands ------------------------------------------------------------------------------

class RenderPass {
 public:
  explicit RenderPass(WGPURenderPassEncoder pass) : pass_(pass) {}
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;
  RenderPass(RenderPass&& other) noexcept : pass_(std::exchange(other.pass_, nullptr)) {}
  RenderPass& operator=(RenderPass&&) = delete;
  ~RenderPass() { end(); }

  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(uint32_t group, const BindGroup& bind_group);
  void set_vertex_buffer(uint32_t slot, const Buffer& buffer);
  // Only pixels inside the rectangle are drawn (the whole target by default).
  void set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void draw(uint32_t vertex_count, uint32_t instance_count = 1, uint32_t first_vertex = 0,
            uint32_t first_instance = 0);
  // Ends the pass; the destructor does it too.
  void end();

 private:
  WGPURenderPassEncoder pass_ = nullptr;
};

class CommandEncoder {
 public:
  CommandEncoder(const Context& gpu, std::string_view label);
  CommandEncoder(const CommandEncoder&) = delete;
  CommandEncoder& operator=(const CommandEncoder&) = delete;
  ~CommandEncoder();

  // One colour attachment (a 2-D view), cleared to `clear` or, without it,
  // loaded; always stored.
  RenderPass begin_render_pass(std::string_view label, const TextureView& target,
                               std::optional<WGPUColor> clear);
  // The whole of mip level 0 of a 2-D texture into `buffer` at offset 0.
  void copy_texture_to_buffer(const Texture& texture, uint32_t width, uint32_t height, const Buffer& buffer,
                              uint32_t bytes_per_row);
  CommandBuffer finish();

 private:
  WGPUCommandEncoder encoder_ = nullptr;
  std::string label_;
};

void write_buffer(const Context& gpu, const Buffer& buffer, uint64_t offset, std::span<const std::byte> bytes);
// Tightly packed rows of mip level 0, layer 0.
void write_texture(const Context& gpu, const Texture& texture, uint32_t width, uint32_t height,
                   uint32_t bytes_per_row, std::span<const std::byte> bytes);
// One mip level of layer 0 at origin 0: `width` x `height` texels (whole
// blocks for a compressed format), rows `bytes_per_row` apart.
void write_texture_level(const Context& gpu, const Texture& texture, uint32_t mip_level, uint32_t width,
                         uint32_t height, uint32_t bytes_per_row, uint32_t rows, std::span<const std::byte> bytes);
void submit(const Context& gpu, CommandBuffer commands);

template <typename T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span<const T, 1>(&value, 1));
}
template <typename T>
std::span<const std::byte> bytes_of(std::span<const T> values) {
  return std::as_bytes(values);
}

// Waits until the GPU has finished the work submitted so far.
Result<void> wait_idle(const Context& gpu);

// Maps the first `size` bytes of a MAP_READ buffer and waits for the mapping.
Result<void> map_read(const Context& gpu, const Buffer& buffer, size_t size);
// The mapped bytes of a mapped buffer (empty when it is not mapped).
std::span<const std::byte> mapped_bytes(const Buffer& buffer, size_t size);
void unmap(const Buffer& buffer);

// ---- Surface ---------------------------------------------------------------------------------

struct SurfaceCapabilities {
  std::vector<WGPUTextureFormat> formats;
  std::vector<WGPUPresentMode> present_modes;
  std::vector<WGPUCompositeAlphaMode> alpha_modes;
};
Result<SurfaceCapabilities> surface_capabilities(const Surface& surface, WGPUAdapter adapter);

struct SurfaceConfig {
  WGPUTextureUsage usage = WGPUTextureUsage_RenderAttachment;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  uint32_t width = 1;
  uint32_t height = 1;
  WGPUPresentMode present_mode = WGPUPresentMode_Fifo;
  WGPUCompositeAlphaMode alpha_mode = WGPUCompositeAlphaMode_Auto;
};
void configure_surface(const Context& gpu, const Surface& surface, const SurfaceConfig& config);

struct SurfaceFrame {
  Texture texture;  // null unless the status is a success
  WGPUSurfaceGetCurrentTextureStatus status = WGPUSurfaceGetCurrentTextureStatus_Error;
};
SurfaceFrame acquire_surface_texture(const Surface& surface);
void present(const Surface& surface);
std::string_view surface_status_text(WGPUSurfaceGetCurrentTextureStatus status);

bool is_srgb(WGPUTextureFormat format);

// The surface format to configure: the first 8-bit format without sRGB
// encoding offered, else the first sRGB format, else the first offered
// (Undefined when none is). On a format without encoding the tone mapper
// writes display values itself and the HUD blends over those, so that a
// panel's alpha means what it says on screen; blended on an sRGB format, in
// linear light, a dark panel lets far more of a bright scene through.
WGPUTextureFormat preferred_surface_format(std::span<const WGPUTextureFormat> offered);

}  // namespace kc::gpu
