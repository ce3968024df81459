/*
 * Wraps the WebGPU C API in owning handles and Result values: it opens a device, makes buffers,
 * textures, bind groups and pipelines, records and submits commands, and runs the window surface.
 * Start-up goes create_instance, then create_surface if there is a window, request_adapter,
 * describe_adapter and open_device, whose Context the resource and queue functions take.
 * Asynchronous calls share one pattern: a heap-allocated Answer is handed to a callback, and await
 * pumps instance events until it is filled. Device errors come separately, through callbacks that
 * write to the DeviceEvents owned by the Context, so that object has to outlive the device. The
 * create functions report no failure of their own; a validation error reaches on_uncaptured_error
 * instead.
 */
#include "render/gpu/gpu.h"

#include "base/log.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace kc::gpu {

// ---- Strings ------------------------------------------------------------------

std::string to_string(WGPUStringView text) {
  // A null pointer gives an empty string whatever the length says, since std::string must not be
  // built from null.
  if (text.data == nullptr) return {};
  // WGPU_STRLEN is a marker, not a count: it means the text ends at its null terminator, so it
  // must not be used as a length.
  if (text.length == WGPU_STRLEN) return std::string(text.data);
  return std::string(text.data, text.length);
}

// ---- Waiting ----------------------------------------------------------------------

bool wait_for(WGPUInstance instance, WGPUFuture future, const bool& done, std::chrono::milliseconds timeout) {
  // A future with id 0 stands for no pending operation, so waiting for its callback would only run
  // out the time-out.
  if (future.id == 0 && !done) return false;
  // The steady clock keeps the time-out right when the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (int round = 0; !done; ++round) {
    // The callbacks are registered in AllowProcessEvents mode, so this call is what runs them, on
    // this thread, and sets done. The deadline is looked at only afterwards, so even a zero
    // time-out polls once.
    wgpuInstanceProcessEvents(instance);
    if (done) break;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Spin briefly for the quick answers, then stop burning a core.
    if (round < 64) {
      // Rounds 0 to 63 only yield, so an answer that is nearly ready is picked up without the cost
      // of a sleep. From round 64 on each turn sleeps for at least 200 microseconds.
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return true;
}

namespace {

// Waits for the future; after a time-out the callback may still come, so its
// state is left alive (a few bytes) rather than freed under it.
template <typename State>
bool await(WGPUInstance instance, WGPUFuture future, std::unique_ptr<State>& state,
           std::chrono::milliseconds timeout = WAIT_TIMEOUT) {
  if (wait_for(instance, future, state->done, timeout)) return true;
  (void)state.release();
  // The pointer is null from here on, so a caller that gets false must return without reading the
  // answer.
  return false;
}

// What an asynchronous call answered: its status and message, and for the
// requests that make an object, that object.
template <typename Status>
struct Answer {
  // Set last by the callback and polled by wait_for. Once it is true, the status and message can
  // be read.
  bool done = false;
  Status status{};
  std::string message;
};

// Adds the created object to an Answer. The handle is a raw reference that nobody releases
// automatically: whoever reads the answer must either wrap it in an owning type or release it by
// hand.
template <typename Status, typename Handle>
struct HandleAnswer : Answer<Status> {
  Handle handle = nullptr;
};

// Callback for requests that return only a status. The userdata must have been an Answer<Status>
// pointer when it became void*, because the cast back is unchecked. The message is copied since
// the view is only good during the callback.
template <typename Status>
void on_answer(Status status, WGPUStringView message, void* userdata, void*) {
  auto* answer = static_cast<Answer<Status>*>(userdata);
  answer->status = status;
  answer->message = to_string(message);
  answer->done = true;
}

// Callback for requests that return an object. The handle is stored before on_answer runs, because
// on_answer sets done and everything must be in place by then.
template <typename Status, typename Handle>
void on_handle_answer(Status status, Handle handle, WGPUStringView message, void* userdata, void*) {
  auto* answer = static_cast<HandleAnswer<Status, Handle>*>(userdata);
  answer->handle = handle;
  // The pointer is converted to the base type first because on_answer casts its void* straight to
  // Answer<Status>*; a void* has to be cast back to the same type it came from.
  on_answer(status, message, static_cast<Answer<Status>*>(answer), nullptr);
}

}  // namespace

// ---- Device events ------------------------------------------------------------------

std::string DeviceEvents::first_error_text() {
  // The string is returned as a copy made under the lock, so the caller's text stays whole if an
  // error callback writes first_error at the same moment.
  std::lock_guard guard(lock);
  return first_error;
}

namespace {

std::string_view error_type_name(WGPUErrorType type) {
  switch (type) {
    case WGPUErrorType_Validation: return "validation";
    case WGPUErrorType_OutOfMemory: return "out of memory";
    case WGPUErrorType_Internal: return "internal";
    default: return "unknown";
  }
}

// Logs each uncaptured error but keeps the text of the first alone, since later errors are often
// just consequences of it. fetch_add returns the count before the increment, so exactly one call
// sees 0 and stores its text, even if callbacks overlap.
void on_uncaptured_error(const WGPUDevice*, WGPUErrorType type, WGPUStringView message, void* userdata, void*) {
  auto* events = static_cast<DeviceEvents*>(userdata);
  std::string text = to_string(message);
  KC_ERROR(target::RENDER, "GPU {} error: {}", error_type_name(type), text);
  if (events->error_count.fetch_add(1) == 0) {
    std::lock_guard guard(events->lock);
    events->first_error = std::move(text);
  }
}

void on_device_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message, void* userdata, void*) {
  auto* events = static_cast<DeviceEvents*>(userdata);
  // Set before the reason is looked at, so the flag also goes up when the device is released on
  // purpose; only the log line depends on the reason.
  events->lost = true;
  // Releasing the device reports it lost too; that needs no word, and may
  // happen while static objects (the logger among them) are being destroyed.
  if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_CallbackCancelled) return;
  KC_ERROR(target::RENDER, "GPU device lost: {}", to_string(message));
}

}  // namespace

// ---- Context --------------------------------------------------------------------------

void Context::release() {
  // The order matters. The queue and device go first, while the instance can still deliver events
  // and events_ is still there to receive them; events_ goes last because the device callbacks
  // hold its raw address.
  queue_.reset();
  device_.reset();
  // Gives a pending device-lost callback its chance to run now, while its target exists. A Context
  // that was never opened, or was moved from, has no instance and skips this.
  if (instance_) wgpuInstanceProcessEvents(instance_.get());
  adapter_.reset();
  instance_.reset();
  events_.reset();
}

// Takes over another context after tearing down the one held here. Releasing first lets the old
// device's callbacks finish with the old events_ before that pointer is replaced. Moving events_
// leaves the DeviceEvents object at its address, so the pointer registered with the incoming
// device stays valid. Without the self check, a self-move would destroy the context it is meant to
// keep.
Context& Context::operator=(Context&& other) noexcept {
  if (this != &other) {
    release();
    events_ = std::move(other.events_);
    instance_ = std::move(other.instance_);
    adapter_ = std::move(other.adapter_);
    device_ = std::move(other.device_);
    queue_ = std::move(other.queue_);
    facts_ = std::move(other.facts_);
    limits_ = other.limits_;
    bc_ = other.bc_;
  }
  return *this;
}

std::string_view backend_name(WGPUBackendType backend) {
  switch (backend) {
    case WGPUBackendType_Null: return "Null";
    case WGPUBackendType_WebGPU: return "WebGPU";
    case WGPUBackendType_D3D11: return "D3D11";
    case WGPUBackendType_D3D12: return "D3D12";
    case WGPUBackendType_Metal: return "Metal";
    case WGPUBackendType_Vulkan: return "Vulkan";
    case WGPUBackendType_OpenGL: return "OpenGL";
    case WGPUBackendType_OpenGLES: return "OpenGL ES";
    default: return "unknown back end";
  }
}

Result<Instance> create_instance() {
  // A null descriptor asks for an instance with default settings.
  WGPUInstance instance = wgpuCreateInstance(nullptr);
  if (instance == nullptr) return make_error("the GPU layer could not start");
  return Instance(instance);
}

namespace {

// Shared last step of both create_surface overloads. The window system is told apart by the sType
// in the chained struct, which lives in the caller's frame and so has to last only for this call.
Result<Surface> surface_from(const Instance& instance, const WGPUChainedStruct& source) {
  WGPUSurfaceDescriptor desc{.nextInChain = &source, .label = string_view("window surface")};
  WGPUSurface surface = wgpuInstanceCreateSurface(instance.get(), &desc);
  if (surface == nullptr) return make_error("the window system refused a GPU surface for the window");
  return Surface(surface);
}

}  // namespace

Result<Surface> create_surface(const Instance& instance, const XlibWindow& window) {
  // Both values are checked here so that a missing window gives a plain error rather than a
  // failure inside the graphics library. X11 uses 0 for no window.
  if (window.display == nullptr || window.window == 0) return make_error("no X11 window to draw into");
  WGPUSurfaceSourceXlibWindow source{.chain = {.next = nullptr, .sType = WGPUSType_SurfaceSourceXlibWindow},
                                     .display = window.display,
                                     .window = window.window};
  return surface_from(instance, source.chain);
}

Result<Surface> create_surface(const Instance& instance, const WaylandWindow& window) {
  if (window.display == nullptr || window.surface == nullptr) return make_error("no Wayland surface to draw into");
  WGPUSurfaceSourceWaylandSurface source{
      .chain = {.next = nullptr, .sType = WGPUSType_SurfaceSourceWaylandSurface},
      .display = window.display,
      .surface = window.surface};
  return surface_from(instance, source.chain);
}

// Tries a core adapter on Vulkan first and falls back to a compatibility adapter on OpenGL ES. The
// first success wins. If both fail, the error carries the last message that was not empty: when
// Vulkan explains itself and OpenGL ES says nothing, Vulkan's reason is returned.
Result<Adapter> request_adapter(const Instance& instance, WGPUSurface surface) {
  std::string reason = "no adapter was offered";
  // Named back ends: left open, the request may answer with the null back end.
  struct Attempt {
    WGPUFeatureLevel level;
    WGPUBackendType backend;
  };
  for (Attempt attempt : {Attempt{WGPUFeatureLevel_Core, WGPUBackendType_Vulkan},
                          Attempt{WGPUFeatureLevel_Compatibility, WGPUBackendType_OpenGLES}}) {
    WGPURequestAdapterOptions options{.featureLevel = attempt.level,
                                      .powerPreference = WGPUPowerPreference_HighPerformance,
                                      .forceFallbackAdapter = false,
                                      .backendType = attempt.backend,
                                      .compatibleSurface = surface};
    // A fresh answer for each attempt, so done starts out false and no message carries over from
    // the attempt before.
    auto answer = std::make_unique<HandleAnswer<WGPURequestAdapterStatus, WGPUAdapter>>();
    WGPUFuture future = wgpuInstanceRequestAdapter(instance.get(), &options,
                                                   {.mode = WGPUCallbackMode_AllowProcessEvents,
                                                    .callback = on_handle_answer<WGPURequestAdapterStatus, WGPUAdapter>,
                                                    .userdata1 = answer.get()});
    // A time-out ends the whole search and does not move on to the next back end; only an answered
    // refusal does that.
    if (!await(instance.get(), future, answer)) return make_error("the adapter request timed out");
    if (answer->status == WGPURequestAdapterStatus_Success && answer->handle != nullptr) {
      return Adapter(answer->handle);
    }
    // A handle that came with a failing status is still owned here and would leak if the loop just
    // went on.
    if (answer->handle != nullptr) wgpuAdapterRelease(answer->handle);
    const char* level_name = attempt.level == WGPUFeatureLevel_Core ? "core" : "compatibility";
    KC_DEBUG(target::RENDER, "No {} {} adapter: {}", level_name, backend_name(attempt.backend), answer->message);
    if (!answer->message.empty()) reason = answer->message;
  }
  return Error{reason};
}

// Gathers what open_device needs to know before it asks for a device. Each query that fails leaves
// its facts at their defaults, so the result is usable but may be incomplete.
AdapterFacts describe_adapter(WGPUAdapter adapter) {
  AdapterFacts facts;
  WGPUAdapterInfo info{};
  if (wgpuAdapterGetInfo(adapter, &info) == WGPUStatus_Success) {
    facts.name = to_string(info.device);
    // The description stands in when the driver gives no device name. Both are copied into facts
    // before the info's strings are freed below.
    if (facts.name.empty()) facts.name = to_string(info.description);
    facts.backend = info.backendType;
    wgpuAdapterInfoFreeMembers(info);
  }
  // The level comes from what the adapter can do, not from what was requested, so an adapter found
  // by the compatibility attempt still counts as core if it has the core feature.
  facts.level = wgpuAdapterHasFeature(adapter, WGPUFeatureName_CoreFeaturesAndLimits) ? WGPUFeatureLevel_Core
                                                                                      : WGPUFeatureLevel_Compatibility;
  WGPUCompatibilityModeLimits compat{.chain = {.next = nullptr, .sType = WGPUSType_CompatibilityModeLimits}};
  WGPULimits limits;
  // The extra struct is chained for compatibility adapters only. On a core adapter compat keeps
  // its initial values, and those are what the two storage buffer facts receive; open_device does
  // not pass them on in that case.
  if (facts.level == WGPUFeatureLevel_Compatibility) limits.nextInChain = &compat.chain;
  if (wgpuAdapterGetLimits(adapter, &limits) == WGPUStatus_Success) {
    facts.max_texture_2d = limits.maxTextureDimension2D;
    facts.storage_buffers_vertex = compat.maxStorageBuffersInVertexStage;
    facts.storage_buffers_fragment = compat.maxStorageBuffersInFragmentStage;
  }
  facts.bc = wgpuAdapterHasFeature(adapter, WGPUFeatureName_TextureCompressionBC);
  return facts;
}

// The largest 2D texture side to ask a device for: what the adapter offers, up to 16384. An
// adapter with 32768 gives 16384, one with 12000 gives 12000, and one with 4096 gives 4096,
// because the outer min brings the 8192 floor back down. Asking for more than the adapter has
// would make the device request fail.
uint32_t device_texture_limit(uint32_t adapter_max_2d) {
  const uint32_t capped = std::min<uint32_t>(adapter_max_2d, 16384);
  return std::min(adapter_max_2d, std::max<uint32_t>(8192, capped));
}

// Turns an adapter into a ready Context, taking over the instance and adapter; on failure both are
// released on return. The request raises the texture size limit, adds block compression if the
// adapter has it, and registers the callbacks that feed DeviceEvents.
Result<Context> open_device(Instance instance, Adapter adapter, const AdapterFacts& facts, std::string_view label) {
  Context gpu;
  // Made before the device because the descriptor below stores its raw address in both callbacks.
  gpu.events_ = std::make_unique<DeviceEvents>();

  // An undefined limit asks for the WebGPU default, so only the limits set below differ from it.
  WGPULimits required;  // every limit undefined
  required.maxTextureDimension2D = device_texture_limit(facts.max_texture_2d);
  WGPUCompatibilityModeLimits compat{.chain = {.next = nullptr, .sType = WGPUSType_CompatibilityModeLimits},
                                     .maxStorageBuffersInVertexStage = facts.storage_buffers_vertex,
                                     .maxStorageBuffersInFragmentStage = facts.storage_buffers_fragment};
  // The body and text bind groups read storage buffers, which a compatibility
  // device allows only when asked for.
  if (facts.level == WGPUFeatureLevel_Compatibility) required.nextInChain = &compat.chain;

  // The descriptor points at this one name in either case; the count of 1 or 0 decides whether it
  // is read. Requiring a feature the adapter lacks would make the request fail.
  const WGPUFeatureName bc_feature = WGPUFeatureName_TextureCompressionBC;
  WGPUDeviceDescriptor desc{
      .label = string_view(label),
      .requiredFeatureCount = facts.bc ? 1u : 0u,
      .requiredFeatures = &bc_feature,
      .requiredLimits = &required,
      .defaultQueue = {.label = string_view("korvane queue")},
      .deviceLostCallbackInfo = {.mode = WGPUCallbackMode_AllowProcessEvents,
                                 .callback = on_device_lost,
                                 .userdata1 = gpu.events_.get()},
      .uncapturedErrorCallbackInfo = {.callback = on_uncaptured_error, .userdata1 = gpu.events_.get()}};

  auto answer = std::make_unique<HandleAnswer<WGPURequestDeviceStatus, WGPUDevice>>();
  WGPUFuture future = wgpuAdapterRequestDevice(adapter.get(), &desc,
                                               {.mode = WGPUCallbackMode_AllowProcessEvents,
                                                .callback = on_handle_answer<WGPURequestDeviceStatus, WGPUDevice>,
                                                .userdata1 = answer.get()});
  if (!await(instance.get(), future, answer)) {
    // The lost callback may still come for a device that arrives late.
    (void)gpu.events_.release();
    return make_error("the device request timed out");
  }
  if (answer->status != WGPURequestDeviceStatus_Success || answer->handle == nullptr) {
    if (answer->handle != nullptr) wgpuDeviceRelease(answer->handle);
    // A device that failed creation still reports itself lost, possibly later.
    (void)gpu.events_.release();
    return Error{answer->message.empty() ? std::string("the adapter refused a device") : answer->message};
  }

  // The Context is filled only after the device exists, so the error paths above return without a
  // half-built one. The instance was still needed until here, to pump events during the wait.
  gpu.instance_ = std::move(instance);
  gpu.adapter_ = std::move(adapter);
  gpu.device_ = Device(answer->handle);
  gpu.queue_ = Queue(wgpuDeviceGetQueue(gpu.device_.get()));
  gpu.facts_ = facts;
  // Limits and compression support are read back from the device, since a device grants what was
  // asked for and not all that the adapter could do.
  wgpuDeviceGetLimits(gpu.device_.get(), &gpu.limits_);
  gpu.bc_ = wgpuDeviceHasFeature(gpu.device_.get(), WGPUFeatureName_TextureCompressionBC);
  return gpu;
}

// ---- Resources ------------------------------------------------------------------------------

Buffer create_buffer(const Context& gpu, const BufferDesc& desc) {
  WGPUBufferDescriptor d{.label = string_view(desc.label), .usage = desc.usage, .size = desc.size};
  return Buffer(wgpuDeviceCreateBuffer(gpu.device(), &d));
}

// Makes a buffer that starts out holding the contents, written through a mapping at creation, so
// the usage needs no copy flag and no queue write is involved.
Buffer create_buffer_with_data(const Context& gpu, std::string_view label, WGPUBufferUsage usage,
                               std::span<const std::byte> contents) {
  // A mapped-at-creation size must be a multiple of 4.
  const uint64_t size = std::max<uint64_t>(4, (contents.size() + 3) / 4 * 4);
  WGPUBufferDescriptor d{.label = string_view(label), .usage = usage, .size = size, .mappedAtCreation = true};
  Buffer buffer(wgpuDeviceCreateBuffer(gpu.device(), &d));
  // The range is null when the mapping is not available, and the copy is then skipped. Otherwise
  // the whole range is zeroed first, so the padding after the contents reads as zero.
  if (void* mapped = wgpuBufferGetMappedRange(buffer.get(), 0, size)) {
    std::memset(mapped, 0, size);
    if (!contents.empty()) std::memcpy(mapped, contents.data(), contents.size());
  }
  // The GPU cannot use the buffer while it is mapped, so this must come before any submit that
  // reads it.
  wgpuBufferUnmap(buffer.get());
  return buffer;
}

// Makes a single-sampled 2D texture, with layers for arrays and cubes.
Texture create_texture(const Context& gpu, const TextureDesc& desc) {
  WGPUTextureBindingViewDimensionDescriptor binding_view{
      .chain = {.next = nullptr, .sType = WGPUSType_TextureBindingViewDimensionDescriptor},
      .textureBindingViewDimension = desc.binding_view};
  // A compatibility device has to know at creation which view dimension the texture will be bound
  // with, such as a cube; a core device takes that from the view, so there the struct is left out.
  const bool needs_binding_view = desc.binding_view != WGPUTextureViewDimension_Undefined &&
                                  gpu.adapter_facts().level == WGPUFeatureLevel_Compatibility;
  WGPUTextureDescriptor d{.nextInChain = needs_binding_view ? &binding_view.chain : nullptr,
                          .label = string_view(desc.label),
                          .usage = desc.usage,
                          .dimension = WGPUTextureDimension_2D,
                          .size = {desc.width, desc.height, desc.layers},
                          .format = desc.format,
                          .mipLevelCount = desc.mip_levels,
                          .sampleCount = 1};
  return Texture(wgpuDeviceCreateTexture(gpu.device(), &d));
}

// The view covers all mip levels from 0 and the chosen range of layers. The undefined format and
// zero usage mean that both are taken from the texture.
TextureView create_view(const Texture& texture, const ViewDesc& desc) {
  WGPUTextureViewDescriptor d{.label = string_view(desc.label),
                              .format = WGPUTextureFormat_Undefined,
                              .dimension = desc.dimension,
                              .baseMipLevel = 0,
                              .mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED,
                              .baseArrayLayer = desc.base_layer,
                              .arrayLayerCount = desc.layer_count,
                              .aspect = WGPUTextureAspect_All,
                              .usage = 0};
  return TextureView(wgpuTextureCreateView(texture.get(), &d));
}

// With no compare function this is an ordinary sampler, which is what the layout from
// sampler_entry expects. WebGPU accepts a max_anisotropy above 1 only when all three filters are
// linear.
Sampler create_sampler(const Context& gpu, const SamplerDesc& desc) {
  WGPUSamplerDescriptor d{.label = string_view(desc.label),
                          .addressModeU = desc.address_u,
                          .addressModeV = desc.address_v,
                          .addressModeW = desc.address_w,
                          .magFilter = desc.mag_filter,
                          .minFilter = desc.min_filter,
                          .mipmapFilter = desc.mipmap_filter,
                          .lodMinClamp = desc.lod_min,
                          .lodMaxClamp = desc.lod_max,
                          .compare = WGPUCompareFunction_Undefined,
                          .maxAnisotropy = desc.max_anisotropy};
  return Sampler(wgpuDeviceCreateSampler(gpu.device(), &d));
}

// Compiles WGSL source. A compile error does not show in the returned handle: it arrives through
// the device's error callback, and pipelines built from the module then fail too.
ShaderModule create_shader_module(const Context& gpu, std::string_view label, std::string_view wgsl) {
  WGPUShaderSourceWGSL source{.chain = {.next = nullptr, .sType = WGPUSType_ShaderSourceWGSL},
                              .code = string_view(wgsl)};
  WGPUShaderModuleDescriptor d{.nextInChain = &source.chain, .label = string_view(label)};
  return ShaderModule(wgpuDeviceCreateShaderModule(gpu.device(), &d));
}

// ---- Bind groups -----------------------------------------------------------------------------

WGPUBindGroupLayoutEntry uniform_entry(uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{.binding = binding, .visibility = visibility};
  entry.buffer.type = WGPUBufferBindingType_Uniform;
  return entry;
}

WGPUBindGroupLayoutEntry read_only_storage_entry(uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{.binding = binding, .visibility = visibility};
  entry.buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
  return entry;
}

// The Float sample type means filterable, so it pairs with the Filtering sampler of sampler_entry.
// Integer textures do not fit this entry.
WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility,
                                       WGPUTextureViewDimension dimension) {
  WGPUBindGroupLayoutEntry entry{.binding = binding, .visibility = visibility};
  entry.texture.sampleType = WGPUTextureSampleType_Float;
  entry.texture.viewDimension = dimension;
  entry.texture.multisampled = false;
  return entry;
}

WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{.binding = binding, .visibility = visibility};
  entry.sampler.type = WGPUSamplerBindingType_Filtering;
  return entry;
}

BindGroupLayout create_bind_group_layout(const Context& gpu, std::string_view label,
                                         std::span<const WGPUBindGroupLayoutEntry> entries) {
  WGPUBindGroupLayoutDescriptor d{
      .label = string_view(label), .entryCount = entries.size(), .entries = entries.data()};
  return BindGroupLayout(wgpuDeviceCreateBindGroupLayout(gpu.device(), &d));
}

// Binds the buffer from offset 0 to its end, including any padding create_buffer_with_data added,
// so a shader that asks for a runtime array's length may count it.
WGPUBindGroupEntry bind(uint32_t binding, const Buffer& buffer) {
  return {.binding = binding, .buffer = buffer.get(), .offset = 0, .size = WGPU_WHOLE_SIZE};
}

WGPUBindGroupEntry bind(uint32_t binding, const TextureView& view) {
  return {.binding = binding, .size = WGPU_WHOLE_SIZE, .textureView = view.get()};
}

WGPUBindGroupEntry bind(uint32_t binding, const Sampler& sampler) {
  return {.binding = binding, .size = WGPU_WHOLE_SIZE, .sampler = sampler.get()};
}

// The entries must match the layout's bindings one for one, in number and kind, or the group is
// invalid.
BindGroup create_bind_group(const Context& gpu, std::string_view label, const BindGroupLayout& layout,
                            std::span<const WGPUBindGroupEntry> entries) {
  WGPUBindGroupDescriptor d{.label = string_view(label),
                            .layout = layout.get(),
                            .entryCount = entries.size(),
                            .entries = entries.data()};
  return BindGroup(wgpuDeviceCreateBindGroup(gpu.device(), &d));
}

// Pipelines made with this layout have a single bind group, so their shaders can declare resources
// in group 0 only.
PipelineLayout create_pipeline_layout(const Context& gpu, std::string_view label, const BindGroupLayout& layout) {
  WGPUBindGroupLayout layouts[] = {layout.get()};
  WGPUPipelineLayoutDescriptor d{
      .label = string_view(label), .bindGroupLayoutCount = 1, .bindGroupLayouts = layouts, .immediateSize = 0};
  return PipelineLayout(wgpuDeviceCreatePipelineLayout(gpu.device(), &d));
}

// ---- Render pipelines --------------------------------------------------------------------------

RenderPipeline create_render_pipeline(const Context& gpu, const RenderPipelineDesc& desc) {
  WGPUVertexBufferLayout vertex_buffer{};
  // Without a vertex buffer the layout stays unused and the shader must work out its vertices from
  // the vertex and instance indices or from bound data. With one, the attributes are borrowed from
  // desc, which lives past the create call.
  if (desc.vertex_buffer) {
    vertex_buffer = {.stepMode = desc.vertex_buffer->step,
                     .arrayStride = desc.vertex_buffer->stride,
                     .attributeCount = desc.vertex_buffer->attributes.size(),
                     .attributes = desc.vertex_buffer->attributes.data()};
  }
  // A null blend state makes the fragment's output replace what is in the target.
  WGPUColorTargetState target{.format = desc.target_format,
                              .blend = desc.blend ? &*desc.blend : nullptr,
                              .writeMask = WGPUColorWriteMask_All};
  WGPUFragmentState fragment{.module = desc.module->get(),
                             .entryPoint = string_view(desc.fragment_entry),
                             .targetCount = 1,
                             .targets = &target};
  WGPURenderPipelineDescriptor d{
      .label = string_view(desc.label),
      .layout = desc.layout->get(),
      .vertex = {.module = desc.module->get(),
                 .entryPoint = string_view(desc.vertex_entry),
                 .bufferCount = desc.vertex_buffer ? 1u : 0u,
                 .buffers = desc.vertex_buffer ? &vertex_buffer : nullptr},
      .primitive = {.topology = desc.topology,
                    .stripIndexFormat = WGPUIndexFormat_Undefined,
                    .frontFace = WGPUFrontFace_CCW,
                    .cullMode = WGPUCullMode_None,
                    .unclippedDepth = false},
      .depthStencil = nullptr,
      .multisample = {.count = 1, .mask = 0xFFFFFFFFu, .alphaToCoverageEnabled = false},
      .fragment = &fragment};
  return RenderPipeline(wgpuDeviceCreateRenderPipeline(gpu.device(), &d));
}

// ---- Commands ------------------------------------------------------------------------------------

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  wgpuRenderPassEncoderSetPipeline(pass_, pipeline.get());
}

void RenderPass::set_bind_group(uint32_t group, const BindGroup& bind_group) {
  wgpuRenderPassEncoderSetBindGroup(pass_, group, bind_group.get(), 0, nullptr);
}

void RenderPass::set_vertex_buffer(uint32_t slot, const Buffer& buffer) {
  wgpuRenderPassEncoderSetVertexBuffer(pass_, slot, buffer.get(), 0, WGPU_WHOLE_SIZE);
}

void RenderPass::set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  wgpuRenderPassEncoderSetScissorRect(pass_, x, y, width, height);
}

void RenderPass::draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) {
  wgpuRenderPassEncoderDraw(pass_, vertex_count, instance_count, first_vertex, first_instance);
}

// Ends the pass and gives up its encoder. A second call finds null and does nothing; the drawing
// methods have no such check and must not be used after this.
void RenderPass::end() {
  if (pass_ == nullptr) return;
  wgpuRenderPassEncoderEnd(pass_);
  // The exchange clears pass_ in the same step that hands the encoder over for release, so it
  // cannot be released twice.
  wgpuRenderPassEncoderRelease(std::exchange(pass_, nullptr));
}

// The label is copied into label_ because finish uses it again, when the caller's text may be
// gone.
CommandEncoder::CommandEncoder(const Context& gpu, std::string_view label) : label_(label) {
  WGPUCommandEncoderDescriptor d{.label = string_view(label_)};
  encoder_ = wgpuDeviceCreateCommandEncoder(gpu.device(), &d);
}

CommandEncoder::~CommandEncoder() {
  if (encoder_ != nullptr) wgpuCommandEncoderRelease(encoder_);
}

// Starts drawing into the target. With a clear colour the old contents are wiped; without one they
// are loaded and drawn over, as a later pass on the same target needs. The result is stored in
// both cases. The pass must be ended before the encoder is used again.
RenderPass CommandEncoder::begin_render_pass(std::string_view label, const TextureView& target,
                                             std::optional<WGPUColor> clear) {
  WGPURenderPassColorAttachment color{.view = target.get(),
                                      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
                                      .resolveTarget = nullptr,
                                      .loadOp = clear ? WGPULoadOp_Clear : WGPULoadOp_Load,
                                      .storeOp = WGPUStoreOp_Store,
                                      .clearValue = clear.value_or(WGPUColor{0, 0, 0, 0})};
  WGPURenderPassDescriptor d{.label = string_view(label), .colorAttachmentCount = 1, .colorAttachments = &color};
  return RenderPass(wgpuCommandEncoderBeginRenderPass(encoder_, &d));
}

// Copies mip level 0 of the first layer. WebGPU wants bytes_per_row to be a multiple of 256, so an
// image 100 pixels wide at 4 bytes each, 400 bytes a row, needs 512, and whoever reads the buffer
// must skip the padding.
void CommandEncoder::copy_texture_to_buffer(const Texture& texture, uint32_t width, uint32_t height,
                                            const Buffer& buffer, uint32_t bytes_per_row) {
  WGPUTexelCopyTextureInfo source{
      .texture = texture.get(), .mipLevel = 0, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  WGPUTexelCopyBufferInfo destination{.layout = {.offset = 0, .bytesPerRow = bytes_per_row, .rowsPerImage = height},
                                      .buffer = buffer.get()};
  WGPUExtent3D size{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder_, &source, &destination, &size);
}

// Closes the recording; nothing more can be recorded after it. The encoder handle itself is kept
// until the destructor releases it.
CommandBuffer CommandEncoder::finish() {
  WGPUCommandBufferDescriptor d{.label = string_view(label_)};
  return CommandBuffer(wgpuCommandEncoderFinish(encoder_, &d));
}

// Queues a write that takes effect before any later submit, so commands already recorded but not
// yet submitted see the new bytes too. The data is copied during the call. WebGPU requires the
// offset and the size to be multiples of 4.
void write_buffer(const Context& gpu, const Buffer& buffer, uint64_t offset, std::span<const std::byte> bytes) {
  if (bytes.empty()) return;
  wgpuQueueWriteBuffer(gpu.queue(), buffer.get(), offset, bytes.data(), bytes.size());
}

// Fills mip level 0 of the first layer. Unlike a copy from a buffer, a queue write has no 256-byte
// rule, so tightly packed rows are fine.
void write_texture(const Context& gpu, const Texture& texture, uint32_t width, uint32_t height,
                   uint32_t bytes_per_row, std::span<const std::byte> bytes) {
  WGPUTexelCopyTextureInfo destination{
      .texture = texture.get(), .mipLevel = 0, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = bytes_per_row, .rowsPerImage = height};
  WGPUExtent3D size{width, height, 1};
  wgpuQueueWriteTexture(gpu.queue(), &destination, bytes.data(), bytes.size(), &layout, &size);
}

// Rows is separate from height because block-compressed data counts rows of blocks: a level 256
// texels high in 4x4 blocks has 64 rows. For such formats width and height must be whole blocks,
// so a 2x2 level is written as 4x4.
void write_texture_level(const Context& gpu, const Texture& texture, uint32_t mip_level, uint32_t width,
                         uint32_t height, uint32_t bytes_per_row, uint32_t rows, std::span<const std::byte> bytes) {
  WGPUTexelCopyTextureInfo destination{
      .texture = texture.get(), .mipLevel = mip_level, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = bytes_per_row, .rowsPerImage = rows};
  WGPUExtent3D size{width, height, 1};
  wgpuQueueWriteTexture(gpu.queue(), &destination, bytes.data(), bytes.size(), &layout, &size);
}

// Takes the command buffer by value because it can be submitted only once; the handle is released
// on return while the queue carries on with the work.
void submit(const Context& gpu, CommandBuffer commands) {
  WGPUCommandBuffer buffers[] = {commands.get()};
  wgpuQueueSubmit(gpu.queue(), 1, buffers);
}

// Blocks until the work submitted before this call is done, or until the default time-out. Work
// submitted later is not waited for.
Result<void> wait_idle(const Context& gpu) {
  auto state = std::make_unique<Answer<WGPUQueueWorkDoneStatus>>();
  WGPUFuture future = wgpuQueueOnSubmittedWorkDone(gpu.queue(), {.mode = WGPUCallbackMode_AllowProcessEvents,
                                                                 .callback = on_answer<WGPUQueueWorkDoneStatus>,
                                                                 .userdata1 = state.get()});
  if (!await(gpu.instance(), future, state)) return make_error("the GPU did not finish in time");
  if (state->status != WGPUQueueWorkDoneStatus_Success) return make_error("the GPU work failed: {}", state->message);
  return {};
}

// Maps the first size bytes for reading and waits until they are ready, which includes GPU work
// already submitted that uses the buffer. The buffer needs the map-read usage and size must be a
// multiple of 4. After success, read through mapped_bytes and then call unmap.
Result<void> map_read(const Context& gpu, const Buffer& buffer, size_t size) {
  auto state = std::make_unique<Answer<WGPUMapAsyncStatus>>();
  WGPUFuture future = wgpuBufferMapAsync(
      buffer.get(), WGPUMapMode_Read, 0, size,
      {.mode = WGPUCallbackMode_AllowProcessEvents, .callback = on_answer<WGPUMapAsyncStatus>, .userdata1 = state.get()});
  if (!await(gpu.instance(), future, state)) return make_error("the buffer mapping did not finish in time");
  if (state->status != WGPUMapAsyncStatus_Success) return make_error("the buffer mapping failed: {}", state->message);
  return {};
}

// The span points straight into the mapping, so it is good only until unmap. It is empty when the
// range is not mapped.
std::span<const std::byte> mapped_bytes(const Buffer& buffer, size_t size) {
  const void* data = wgpuBufferGetConstMappedRange(buffer.get(), 0, size);
  if (data == nullptr) return {};
  return {static_cast<const std::byte*>(data), size};
}

// Must come before the buffer is used in another submit, and it ends the life of the spans from
// mapped_bytes.
void unmap(const Buffer& buffer) { wgpuBufferUnmap(buffer.get()); }

// ---- Surface ----------------------------------------------------------------------------------------

Result<SurfaceCapabilities> surface_capabilities(const Surface& surface, WGPUAdapter adapter) {
  WGPUSurfaceCapabilities caps{};
  if (wgpuSurfaceGetCapabilities(surface.get(), adapter, &caps) != WGPUStatus_Success) {
    return make_error("the window's surface cannot be used with this adapter");
  }
  SurfaceCapabilities out;
  // The lists are copied out because the arrays belong to the library and are freed just below.
  // Their order is kept, and preferred_surface_format depends on it.
  out.formats.assign(caps.formats, caps.formats + caps.formatCount);
  out.present_modes.assign(caps.presentModes, caps.presentModes + caps.presentModeCount);
  out.alpha_modes.assign(caps.alphaModes, caps.alphaModes + caps.alphaModeCount);
  wgpuSurfaceCapabilitiesFreeMembers(caps);
  return out;
}

// Has to run before the first acquire_surface_texture, and again when the window size changes or
// the surface is reported outdated. Width and height must not be zero.
void configure_surface(const Context& gpu, const Surface& surface, const SurfaceConfig& config) {
  WGPUSurfaceConfiguration c{.device = gpu.device(),
                             .format = config.format,
                             .usage = config.usage,
                             .width = config.width,
                             .height = config.height,
                             .viewFormatCount = 0,
                             .viewFormats = nullptr,
                             .alphaMode = config.alpha_mode,
                             .presentMode = config.present_mode};
  wgpuSurfaceConfigure(surface.get(), &c);
}

// Gets the texture for the next frame. The caller must look at the status, as the texture is set
// only on success; a suboptimal surface counts as success and can still be drawn to.
SurfaceFrame acquire_surface_texture(const Surface& surface) {
  WGPUSurfaceTexture st{};
  wgpuSurfaceGetCurrentTexture(surface.get(), &st);
  SurfaceFrame frame;
  frame.status = st.status;
  const bool ok = st.status == WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal ||
                  st.status == WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal;
  if (ok) {
    frame.texture = Texture(st.texture);
  } else if (st.texture != nullptr) {
    // The call hands over a reference even with a failing status, so it is dropped here rather
    // than leaked.
    wgpuTextureRelease(st.texture);
  }
  return frame;
}

// Shows the texture acquired last, so the commands that draw into it must have been submitted
// first.
void present(const Surface& surface) { wgpuSurfacePresent(surface.get()); }

std::string_view surface_status_text(WGPUSurfaceGetCurrentTextureStatus status) {
  switch (status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal: return "success";
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal: return "suboptimal";
    case WGPUSurfaceGetCurrentTextureStatus_Timeout: return "timeout";
    case WGPUSurfaceGetCurrentTextureStatus_Outdated: return "outdated";
    case WGPUSurfaceGetCurrentTextureStatus_Lost: return "lost";
    default: return "error";
  }
}

bool is_srgb(WGPUTextureFormat format) {
  return format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

// Picks a format from those offered: an 8-bit linear one first, then an 8-bit sRGB one, and
// otherwise whatever comes first. A list of BGRA8UnormSrgb and BGRA8Unorm gives BGRA8Unorm, though
// it is second; a list of only RGBA16Float gives that. An sRGB format encodes colours again as
// they are written, which a linear one does not, so a caller can use is_srgb to tell which it got.
WGPUTextureFormat preferred_surface_format(std::span<const WGPUTextureFormat> offered) {
  // Undefined tells the caller that nothing was offered, and it keeps front() below from being
  // called on an empty list.
  if (offered.empty()) return WGPUTextureFormat_Undefined;
  auto linear = std::find_if(offered.begin(), offered.end(), [](WGPUTextureFormat f) {
    return f == WGPUTextureFormat_RGBA8Unorm || f == WGPUTextureFormat_BGRA8Unorm;
  });
  if (linear != offered.end()) return *linear;
  auto srgb = std::find_if(offered.begin(), offered.end(), is_srgb);
  return srgb != offered.end() ? *srgb : offered.front();
}

}  // namespace kc::gpu
