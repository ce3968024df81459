/*
 * Gives C++ code a hand-written binary interface to a WebGPU library: nothing is implemented here,
 * so the declarations must agree with the library byte for byte. Calls share one pattern: fill a
 * descriptor, hang optional extension structs on its nextInChain pointer, pass it to a create or
 * request function, and release the returned handle when done. Work that finishes later takes a
 * callback-info struct and returns a future; with mode AllowProcessEvents the callback runs inside
 * wgpuInstanceProcessEvents. Fields start at zero or at an "undefined" sentinel, so a caller must
 * set those for which zero is no valid choice. The assertions at the end stop the build when a
 * checked size or offset moves.
 */
#pragma once
// The program's own declarations of the WebGPU C API ("v1": string views,
// callback-info structs passed by value, futures) as exported by the Dawn
// build in libwebgpu_wrapper.so. Only the subset the GPU layer calls is
// declared. Field order, enum values and sizes are those of that build; every
// struct size is checked below and the layouts are proven by the GPU tests.
//
// Only the GPU layer (src/render/gpu/) calls these functions.

#include <cstddef>
#include <cstdint>

extern "C" {

// --- Objects -------------------------------------------------------------------

typedef struct WGPUAdapterImpl* WGPUAdapter;
// The struct behind each handle type is never defined here, so a handle can be copied and tested
// for null but not dereferenced, and the compiler rejects one kind where another is wanted.
// Copying the pointer does not add a reference: one owner must make the matching release call.
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUInstanceImpl* WGPUInstance;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUSamplerImpl* WGPUSampler;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUSurfaceImpl* WGPUSurface;
typedef struct WGPUTextureImpl* WGPUTexture;
typedef struct WGPUTextureViewImpl* WGPUTextureView;

// --- Scalars, flags and sentinels -------------------------------------------------

typedef uint32_t WGPUBool;

// Usage flags are 64 bits wide, unlike the 32-bit enums. Narrowing this type would shift the
// fields that follow it in the descriptors. Flags combine with a bitwise or.
typedef uint64_t WGPUBufferUsage;
// WebGPU lets MapRead be combined with CopyDst alone, so a readback buffer has usage 0x1 | 0x8 =
// 0x9. Data the shaders write has to be copied into such a buffer before it can be mapped.
constexpr WGPUBufferUsage WGPUBufferUsage_MapRead = 0x1;
constexpr WGPUBufferUsage WGPUBufferUsage_MapWrite = 0x2;
constexpr WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x4;
constexpr WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x8;
constexpr WGPUBufferUsage WGPUBufferUsage_Index = 0x10;
constexpr WGPUBufferUsage WGPUBufferUsage_Vertex = 0x20;
constexpr WGPUBufferUsage WGPUBufferUsage_Uniform = 0x40;
constexpr WGPUBufferUsage WGPUBufferUsage_Storage = 0x80;

// Texture flags are a separate numbering from the buffer flags although both are plain 64-bit
// integers: CopySrc is 0x1 here but 0x4 for a buffer. The compiler does not catch a mix-up.
typedef uint64_t WGPUTextureUsage;
constexpr WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x1;
constexpr WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x2;
constexpr WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x4;
constexpr WGPUTextureUsage WGPUTextureUsage_StorageBinding = 0x8;
constexpr WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x10;

// A mask, so a binding seen by both stages has visibility 0x1 | 0x2 = 0x3.
typedef uint64_t WGPUShaderStage;
constexpr WGPUShaderStage WGPUShaderStage_Vertex = 0x1;
constexpr WGPUShaderStage WGPUShaderStage_Fragment = 0x2;

typedef uint64_t WGPUMapMode;
constexpr WGPUMapMode WGPUMapMode_Read = 0x1;

typedef uint64_t WGPUColorWriteMask;
// One bit per channel, four in all. A write mask left at zero would write no channel.
constexpr WGPUColorWriteMask WGPUColorWriteMask_All = 0xF;

// Marks a string view whose length the library must find by looking for the terminating null. Text
// from a std::string_view need not be terminated, so it must carry its real length instead.
constexpr size_t WGPU_STRLEN = SIZE_MAX;
// As a binding or vertex buffer size it means "from the offset to the end of the buffer". Zero
// does not mean that, so the field has to be set explicitly.
constexpr uint64_t WGPU_WHOLE_SIZE = UINT64_MAX;
constexpr size_t WGPU_WHOLE_MAP_SIZE = SIZE_MAX;
// The sentinel is the largest value and not zero, since zero is a limit that can really be asked
// for.
constexpr uint32_t WGPU_LIMIT_U32_UNDEFINED = UINT32_MAX;
constexpr uint64_t WGPU_LIMIT_U64_UNDEFINED = UINT64_MAX;
// Required for a colour attachment whose view is not 3-D. Slice 0 would be taken as a real slice
// index and fail validation on a 2-D view.
constexpr uint32_t WGPU_DEPTH_SLICE_UNDEFINED = UINT32_MAX;
constexpr uint32_t WGPU_MIP_LEVEL_COUNT_UNDEFINED = UINT32_MAX;
// Asks for the remaining layers, counted from the base layer and subject to the view dimension. A
// count of 0 is not the same thing and is invalid.
constexpr uint32_t WGPU_ARRAY_LAYER_COUNT_UNDEFINED = UINT32_MAX;
// Leaves a row or image stride unspecified, which WebGPU accepts only when the copy is small
// enough not to need that stride.
constexpr uint32_t WGPU_COPY_STRIDE_UNDEFINED = UINT32_MAX;

// --- Enums (fixed 32-bit underlying type; values this build reports) ---------------

enum WGPUSType : uint32_t {
  // The tag tells the library which struct really lies behind a chain pointer. A wrong tag makes
  // it read the bytes as another type, and the compiler cannot notice.
  WGPUSType_ShaderSourceWGSL = 0x2,
  WGPUSType_SurfaceSourceXlibWindow = 0x6,
  WGPUSType_SurfaceSourceWaylandSurface = 0x7,
  WGPUSType_CompatibilityModeLimits = 0x20000,
  WGPUSType_TextureBindingViewDimensionDescriptor = 0x20001,
};

// The mode decides where a callback may run. wait_for pumps wgpuInstanceProcessEvents, so it needs
// AllowProcessEvents; a WaitAnyOnly callback would not fire there and the wait would end in a
// time-out. AllowSpontaneous may fire at other times and on other threads, where a plain bool flag
// would be a data race. Zero is not a mode, so the field must be set.
enum WGPUCallbackMode : uint32_t {
  WGPUCallbackMode_WaitAnyOnly = 1,
  WGPUCallbackMode_AllowProcessEvents = 2,
  WGPUCallbackMode_AllowSpontaneous = 3,
};

// Success is 1, not 0, so a status must be compared by name. Used as a truth value, Error (2)
// would pass as true too.
enum WGPUStatus : uint32_t { WGPUStatus_Success = 1, WGPUStatus_Error = 2 };

// Core and Compatibility are alternatives to request, not flags. The renderer's adapter request
// tries Core first and falls back to Compatibility.
enum WGPUFeatureLevel : uint32_t { WGPUFeatureLevel_Undefined = 0, WGPUFeatureLevel_Compatibility = 1, WGPUFeatureLevel_Core = 2 };

enum WGPUPowerPreference : uint32_t { WGPUPowerPreference_Undefined = 0, WGPUPowerPreference_HighPerformance = 2 };

enum WGPUBackendType : uint32_t {
  WGPUBackendType_Undefined = 0,
  WGPUBackendType_Null = 1,
  WGPUBackendType_WebGPU = 2,
  WGPUBackendType_D3D11 = 3,
  WGPUBackendType_D3D12 = 4,
  WGPUBackendType_Metal = 5,
  WGPUBackendType_Vulkan = 6,
  WGPUBackendType_OpenGL = 7,
  WGPUBackendType_OpenGLES = 8,
};

enum WGPUAdapterType : uint32_t { WGPUAdapterType_DiscreteGPU = 1, WGPUAdapterType_IntegratedGPU = 2, WGPUAdapterType_CPU = 3 };

// Optional features must be both offered by the adapter and listed in the device descriptor.
// Offering alone does not enable them on the device.
enum WGPUFeatureName : uint32_t { WGPUFeatureName_TextureCompressionBC = 4, WGPUFeatureName_CoreFeaturesAndLimits = 18 };

// Failure codes are not listed here, yet they can still arrive: the fixed underlying type makes
// any 32-bit value legal to hold. Test for equality with Success and treat everything else as
// failure, instead of switching over the listed names. The same holds for the next three enums.
enum WGPURequestAdapterStatus : uint32_t { WGPURequestAdapterStatus_Success = 1 };
enum WGPURequestDeviceStatus : uint32_t { WGPURequestDeviceStatus_Success = 1 };
enum WGPUMapAsyncStatus : uint32_t { WGPUMapAsyncStatus_Success = 1 };
enum WGPUQueueWorkDoneStatus : uint32_t { WGPUQueueWorkDoneStatus_Success = 1 };

// Kinds of error delivered to the uncaptured-error callback. NoError starts at 1, so zero is no
// member of this list.
enum WGPUErrorType : uint32_t {
  WGPUErrorType_NoError = 1,
  WGPUErrorType_Validation = 2,
  WGPUErrorType_OutOfMemory = 3,
  WGPUErrorType_Internal = 4,
  WGPUErrorType_Unknown = 5,
};

// A lost report is not in itself a failure: Destroyed also belongs to an ordinary teardown, and
// CallbackCancelled to an instance that goes away before the event could be delivered.
enum WGPUDeviceLostReason : uint32_t {
  WGPUDeviceLostReason_Unknown = 1,
  WGPUDeviceLostReason_Destroyed = 2,
  WGPUDeviceLostReason_CallbackCancelled = 3,
  WGPUDeviceLostReason_FailedCreation = 4,
};

// A partial list with gaps. A surface or adapter may report formats that have no name here, so
// code that handles offered formats must cope with unlisted values.
enum WGPUTextureFormat : uint32_t {
  WGPUTextureFormat_Undefined = 0,
  WGPUTextureFormat_RGBA8Unorm = 18,
  WGPUTextureFormat_RGBA8UnormSrgb = 19,
  WGPUTextureFormat_BGRA8Unorm = 23,
  WGPUTextureFormat_BGRA8UnormSrgb = 24,
  WGPUTextureFormat_RGBA16Float = 34,
  // The BC formats need the TextureCompressionBC feature on the device and store 4 x 4 texel
  // blocks: 8 bytes a block for BC1 and BC4, 16 for BC5. Row sizes count blocks, so a BC1 level
  // 256 texels wide has 256 / 4 * 8 = 512 bytes per row.
  WGPUTextureFormat_BC1RGBAUnormSrgb = 45,
  WGPUTextureFormat_BC4RUnorm = 50,
  WGPUTextureFormat_BC5RGUnorm = 52,
};

enum WGPUTextureDimension : uint32_t { WGPUTextureDimension_2D = 2 };

// How a shader sees the layers. A cube view takes six layers of a 2-D texture; there is no
// separate cube texture, which is why the texture dimension enum needs no such value.
enum WGPUTextureViewDimension : uint32_t {
  WGPUTextureViewDimension_Undefined = 0,
  WGPUTextureViewDimension_2D = 2,
  WGPUTextureViewDimension_2DArray = 3,
  WGPUTextureViewDimension_Cube = 4,
};

enum WGPUTextureAspect : uint32_t { WGPUTextureAspect_All = 1 };

enum WGPUAddressMode : uint32_t { WGPUAddressMode_ClampToEdge = 1, WGPUAddressMode_Repeat = 2 };
enum WGPUFilterMode : uint32_t { WGPUFilterMode_Nearest = 1, WGPUFilterMode_Linear = 2 };
enum WGPUMipmapFilterMode : uint32_t { WGPUMipmapFilterMode_Nearest = 1, WGPUMipmapFilterMode_Linear = 2 };
enum WGPUCompareFunction : uint32_t { WGPUCompareFunction_Undefined = 0 };

// Zero means the entry is not a buffer binding at all, which is what lets an untouched member of a
// layout entry count as absent.
enum WGPUBufferBindingType : uint32_t {
  WGPUBufferBindingType_BindingNotUsed = 0,
  WGPUBufferBindingType_Uniform = 2,
  WGPUBufferBindingType_Storage = 3,
  WGPUBufferBindingType_ReadOnlyStorage = 4,
};
enum WGPUSamplerBindingType : uint32_t { WGPUSamplerBindingType_BindingNotUsed = 0, WGPUSamplerBindingType_Filtering = 2 };
// Float covers the filterable formats, and goes together with a Filtering sampler. Zero again
// marks the member as unused.
enum WGPUTextureSampleType : uint32_t { WGPUTextureSampleType_BindingNotUsed = 0, WGPUTextureSampleType_Float = 2 };
enum WGPUStorageTextureAccess : uint32_t { WGPUStorageTextureAccess_BindingNotUsed = 0 };

// Four 32-bit floats, so each attribute of this format takes 16 bytes of the vertex stride.
enum WGPUVertexFormat : uint32_t { WGPUVertexFormat_Float32x4 = 31 };
enum WGPUVertexStepMode : uint32_t { WGPUVertexStepMode_Vertex = 1, WGPUVertexStepMode_Instance = 2 };

// Both are lists without shared vertices: two vertices make a line and three a triangle, so 6
// vertices give 3 lines or 2 triangles.
enum WGPUPrimitiveTopology : uint32_t { WGPUPrimitiveTopology_LineList = 2, WGPUPrimitiveTopology_TriangleList = 4 };
enum WGPUIndexFormat : uint32_t { WGPUIndexFormat_Undefined = 0 };
enum WGPUFrontFace : uint32_t { WGPUFrontFace_CCW = 1 };
enum WGPUCullMode : uint32_t { WGPUCullMode_None = 1 };

// Add combines the source and target after each is multiplied by its factor. For Min, WebGPU
// requires both factors to be One.
enum WGPUBlendOperation : uint32_t { WGPUBlendOperation_Add = 1, WGPUBlendOperation_Min = 4 };
// One with OneMinusSrcAlpha is the usual pair for premultiplied colour. A source of 0.25 with
// alpha 0.5 over a target of 0.8 gives 0.25 * 1 + 0.8 * (1 - 0.5) = 0.65.
enum WGPUBlendFactor : uint32_t {
  WGPUBlendFactor_Zero = 1,
  WGPUBlendFactor_One = 2,
  WGPUBlendFactor_OneMinusSrcAlpha = 6,
};

// Zero is neither operation, so an attachment must state both its load and its store operation.
enum WGPULoadOp : uint32_t { WGPULoadOp_Load = 1, WGPULoadOp_Clear = 2 };
enum WGPUStoreOp : uint32_t { WGPUStoreOp_Store = 1 };

// Fifo is the mode a surface must support under WebGPU; the others have to be looked up in the
// surface's capabilities before use.
enum WGPUPresentMode : uint32_t {
  WGPUPresentMode_Undefined = 0,
  WGPUPresentMode_Fifo = 1,
  WGPUPresentMode_FifoRelaxed = 2,
  WGPUPresentMode_Immediate = 3,
  WGPUPresentMode_Mailbox = 4,
};

enum WGPUCompositeAlphaMode : uint32_t { WGPUCompositeAlphaMode_Auto = 0, WGPUCompositeAlphaMode_Opaque = 1 };

// Two values are successes. With Suboptimal the frame can still be drawn, though the surface no
// longer matches the window exactly; Outdated calls for configuring the surface again before
// another try.
enum WGPUSurfaceGetCurrentTextureStatus : uint32_t {
  WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 1,
  WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 2,
  WGPUSurfaceGetCurrentTextureStatus_Timeout = 3,
  WGPUSurfaceGetCurrentTextureStatus_Outdated = 4,
  WGPUSurfaceGetCurrentTextureStatus_Lost = 5,
  WGPUSurfaceGetCurrentTextureStatus_Error = 6,
};

// --- Plain structs ----------------------------------------------------------------

struct WGPUStringView {
  // The view does not own its text. The bytes must stay alive for the call that reads them, and a
  // view handed out by the library must be copied if the text is to be kept.
  const char* data = {};
  size_t length = {};  // WGPU_STRLEN: null-terminated
};

struct WGPUChainedStruct {
  // Null ends the list. Links are read during the call that receives the chain, so the structs may
  // live on the caller's stack if they outlast that call.
  const WGPUChainedStruct* next = {};
  WGPUSType sType = {};
};

struct WGPUChainedStructOut {
  // The same layout as the input chain, but with a pointer to mutable data, because the library
  // writes into the structs linked here.
  WGPUChainedStructOut* next = {};
  WGPUSType sType = {};
};

struct WGPUFuture {
  uint64_t id = {};  // 0 when the call failed at once
};

struct WGPUExtent3D {
  // For a 2-D texture the third number counts layers, and zero would make the extent empty. A
  // single-layer image is width x height x 1.
  uint32_t width = {};
  uint32_t height = {};
  uint32_t depthOrArrayLayers = {};
};

struct WGPUOrigin3D {
  uint32_t x = {};
  uint32_t y = {};
  uint32_t z = {};
};

struct WGPUColor {
  double r = {};
  double g = {};
  double b = {};
  double a = {};
};

// --- Callbacks ------------------------------------------------------------------------

typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                           WGPUStringView message, void* userdata1, void* userdata2);
// On success the callback receives a reference it has to keep or release; the adapter request
// works the same way. The message is valid only while the callback runs. Both userdata pointers
// come back exactly as given, so what they point at must live until then.
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                                          void* userdata1, void* userdata2);
typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                                      void* userdata2);
typedef void (*WGPUQueueWorkDoneCallback)(WGPUQueueWorkDoneStatus status, WGPUStringView message, void* userdata1,
                                          void* userdata2);
// The device arrives as a pointer to a handle, not as the handle itself. State reached through
// userdata must outlive the device's callbacks; gpu.h keeps it in a separately allocated
// DeviceEvents for that reason.
typedef void (*WGPUDeviceLostCallback)(const WGPUDevice* device, WGPUDeviceLostReason reason, WGPUStringView message,
                                       void* userdata1, void* userdata2);
typedef void (*WGPUUncapturedErrorCallback)(const WGPUDevice* device, WGPUErrorType type, WGPUStringView message,
                                            void* userdata1, void* userdata2);

struct WGPURequestAdapterCallbackInfo {
  const WGPUChainedStruct* nextInChain = {};
  // Starts at zero, which is none of the callback modes, so it has to be filled along with the
  // callback.
  WGPUCallbackMode mode = {};
  WGPURequestAdapterCallback callback = {};
  void* userdata1 = {};
  void* userdata2 = {};
};

struct WGPURequestDeviceCallbackInfo {
  const WGPUChainedStruct* nextInChain = {};
  WGPUCallbackMode mode = {};
  WGPURequestDeviceCallback callback = {};
  void* userdata1 = {};
  void* userdata2 = {};
};

struct WGPUBufferMapCallbackInfo {
  const WGPUChainedStruct* nextInChain = {};
  WGPUCallbackMode mode = {};
  WGPUBufferMapCallback callback = {};
  void* userdata1 = {};
  void* userdata2 = {};
};

struct WGPUQueueWorkDoneCallbackInfo {
  const WGPUChainedStruct* nextInChain = {};
  WGPUCallbackMode mode = {};
  WGPUQueueWorkDoneCallback callback = {};
  void* userdata1 = {};
  void* userdata2 = {};
};

struct WGPUDeviceLostCallbackInfo {
  const WGPUChainedStruct* nextInChain = {};
  WGPUCallbackMode mode = {};
  WGPUDeviceLostCallback callback = {};
  void* userdata1 = {};
  void* userdata2 = {};
};

// Has no mode: the callback may fire from any call into the device.
struct WGPUUncapturedErrorCallbackInfo {
  const WGPUChainedStruct* nextInChain = {};
  WGPUUncapturedErrorCallback callback = {};
  void* userdata1 = {};
  void* userdata2 = {};
};

// --- Instance, adapter, device ----------------------------------------------------------

struct WGPURequestAdapterOptions {
  const WGPUChainedStruct* nextInChain = {};
  // Left Undefined, the choice of level falls to the library. The program states it so that it can
  // tell a core adapter from a compatibility one.
  WGPUFeatureLevel featureLevel = {};
  WGPUPowerPreference powerPreference = {};
  WGPUBool forceFallbackAdapter = {};
  WGPUBackendType backendType = {};
  // Restricts the search to adapters that can present to this surface. Null drops the restriction,
  // as for drawing without a window.
  WGPUSurface compatibleSurface = {};
};

struct WGPUAdapterInfo {
  WGPUChainedStructOut* nextInChain = {};
  // The four strings belong to the library once wgpuAdapterGetInfo has filled them. They must be
  // copied before wgpuAdapterInfoFreeMembers is called.
  WGPUStringView vendor = {};
  WGPUStringView architecture = {};
  WGPUStringView device = {};
  WGPUStringView description = {};
  WGPUBackendType backendType = {};
  WGPUAdapterType adapterType = {};
  uint32_t vendorID = {};
  uint32_t deviceID = {};
  uint32_t subgroupMinSize = {};
  uint32_t subgroupMaxSize = {};
};

// Every limit defaults to "undefined": a request leaves it at the default.
struct WGPULimits {
  // Not const, although this struct is also read as a request: the limit queries fill it and write
  // through the chain as well.
  WGPUChainedStruct* nextInChain = {};
  // Fourteen 32-bit limits follow the 8-byte pointer, so the first 64-bit limit starts at 8 + 14 *
  // 4 = 64. Adding, dropping or reordering a field makes later limits land in the wrong place, so
  // the order must stay that of the library.
  uint32_t maxTextureDimension1D = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxTextureDimension2D = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxTextureDimension3D = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxTextureArrayLayers = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxBindGroups = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxBindGroupsPlusVertexBuffers = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxBindingsPerBindGroup = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxDynamicUniformBuffersPerPipelineLayout = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxDynamicStorageBuffersPerPipelineLayout = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxSampledTexturesPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxSamplersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxStorageBuffersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxStorageTexturesPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxUniformBuffersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
  uint64_t maxUniformBufferBindingSize = WGPU_LIMIT_U64_UNDEFINED;
  uint64_t maxStorageBufferBindingSize = WGPU_LIMIT_U64_UNDEFINED;
  uint32_t minUniformBufferOffsetAlignment = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t minStorageBufferOffsetAlignment = WGPU_LIMIT_U32_UNDEFINED;
  // A single 32-bit value at offset 88 before a 64-bit one: 4 bytes of padding follow, and
  // maxBufferSize starts at 96.
  uint32_t maxVertexBuffers = WGPU_LIMIT_U32_UNDEFINED;
  uint64_t maxBufferSize = WGPU_LIMIT_U64_UNDEFINED;
  uint32_t maxVertexAttributes = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxVertexBufferArrayStride = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxInterStageShaderVariables = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxColorAttachments = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxColorAttachmentBytesPerSample = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxComputeWorkgroupStorageSize = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxComputeInvocationsPerWorkgroup = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxComputeWorkgroupSizeX = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxComputeWorkgroupSizeY = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxComputeWorkgroupSizeZ = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxComputeWorkgroupsPerDimension = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxImmediateSize = WGPU_LIMIT_U32_UNDEFINED;
};

// Chained on WGPULimits: the per-stage storage limits of a compatibility device.
struct WGPUCompatibilityModeLimits {
  // The chain header has to stay the first member, so that a pointer to it is also a pointer to
  // the whole struct. Set its sType to CompatibilityModeLimits before linking it, for queries as
  // well as requests.
  WGPUChainedStruct chain = {};
  uint32_t maxStorageBuffersInVertexStage = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxStorageTexturesInVertexStage = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxStorageBuffersInFragmentStage = WGPU_LIMIT_U32_UNDEFINED;
  uint32_t maxStorageTexturesInFragmentStage = WGPU_LIMIT_U32_UNDEFINED;
};

struct WGPUQueueDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
};

struct WGPUDeviceDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  // The count and the pointer belong together: the array must hold at least this many features,
  // and with a count of 0 the pointer may be null.
  size_t requiredFeatureCount = {};
  const WGPUFeatureName* requiredFeatures = {};
  // Null asks for the default limits. Otherwise the device request fails if a stated limit is
  // better than the adapter supports, so values are taken from the adapter's own limits.
  const WGPULimits* requiredLimits = {};
  WGPUQueueDescriptor defaultQueue = {};
  // Both callbacks are fixed when the device is requested. There is no call in this header to
  // attach them later, so their userdata must be ready before the request.
  WGPUDeviceLostCallbackInfo deviceLostCallbackInfo = {};
  WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo = {};
};

// --- Surface ---------------------------------------------------------------------------

struct WGPUSurfaceSourceXlibWindow {
  // Tagged SurfaceSourceXlibWindow and linked from the surface descriptor's nextInChain; the
  // descriptor itself names no window. The display and window must remain valid for as long as the
  // surface is in use.
  WGPUChainedStruct chain = {};
  void* display = {};
  uint64_t window = {};
};

struct WGPUSurfaceSourceWaylandSurface {
  // Tagged SurfaceSourceWaylandSurface. It has the same size and shape as the Xlib source, so the
  // tag is what tells the two apart.
  WGPUChainedStruct chain = {};
  void* display = {};
  void* surface = {};
};

struct WGPUSurfaceDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
};

struct WGPUSurfaceCapabilities {
  WGPUChainedStructOut* nextInChain = {};
  WGPUTextureUsage usages = {};
  // Each count goes with the pointer after it. The library allocates the arrays, so they must be
  // copied out before wgpuSurfaceCapabilitiesFreeMembers.
  size_t formatCount = {};
  const WGPUTextureFormat* formats = {};
  size_t presentModeCount = {};
  const WGPUPresentMode* presentModes = {};
  size_t alphaModeCount = {};
  const WGPUCompositeAlphaMode* alphaModes = {};
};

struct WGPUSurfaceConfiguration {
  const WGPUChainedStruct* nextInChain = {};
  WGPUDevice device = {};
  // Must be one the surface offers, and render pipelines drawing into the surface must use the
  // same target format.
  WGPUTextureFormat format = {};
  WGPUTextureUsage usage = {};
  uint32_t width = {};
  uint32_t height = {};
  size_t viewFormatCount = {};
  const WGPUTextureFormat* viewFormats = {};
  WGPUCompositeAlphaMode alphaMode = {};
  WGPUPresentMode presentMode = {};
};

struct WGPUSurfaceTexture {
  WGPUChainedStructOut* nextInChain = {};
  // A success hands over a reference that the caller releases. On other statuses there is no
  // texture to draw into.
  WGPUTexture texture = {};
  WGPUSurfaceGetCurrentTextureStatus status = {};
};

// --- Resources ----------------------------------------------------------------------------

struct WGPUBufferDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  WGPUBufferUsage usage = {};
  uint64_t size = {};
  // Nonzero makes the buffer writable by the CPU at once, even without a map usage; the size must
  // then be a multiple of 4. It must be unmapped before the GPU may use it.
  WGPUBool mappedAtCreation = {};
};

struct WGPUTextureDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  WGPUTextureUsage usage = {};
  WGPUTextureDimension dimension = {};
  WGPUExtent3D size = {};
  WGPUTextureFormat format = {};
  // Counts levels including the full-size one, so 1 means no smaller levels and 0 is invalid. A
  // 256 x 256 texture can have at most 9: 256, 128, 64, 32, 16, 8, 4, 2, 1.
  uint32_t mipLevelCount = {};
  // One for ordinary textures. The zero it starts with is not a valid sample count.
  uint32_t sampleCount = {};
  size_t viewFormatCount = {};
  const WGPUTextureFormat* viewFormats = {};
};

// Chained on WGPUTextureDescriptor (compatibility devices): the one view
// dimension through which the texture will be bound.
struct WGPUTextureBindingViewDimensionDescriptor {
  WGPUChainedStruct chain = {};
  WGPUTextureViewDimension textureBindingViewDimension = {};
};

struct WGPUTextureViewDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  WGPUTextureFormat format = {};
  WGPUTextureViewDimension dimension = {};
  uint32_t baseMipLevel = {};
  // Zero is not "all levels": that needs WGPU_MIP_LEVEL_COUNT_UNDEFINED. The layer count below
  // follows the same rule with its own sentinel.
  uint32_t mipLevelCount = {};
  uint32_t baseArrayLayer = {};
  uint32_t arrayLayerCount = {};
  WGPUTextureAspect aspect = {};
  WGPUTextureUsage usage = {};
};

struct WGPUSamplerDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  WGPUAddressMode addressModeU = {};
  WGPUAddressMode addressModeV = {};
  WGPUAddressMode addressModeW = {};
  WGPUFilterMode magFilter = {};
  WGPUFilterMode minFilter = {};
  WGPUMipmapFilterMode mipmapFilter = {};
  float lodMinClamp = {};
  float lodMaxClamp = {};
  WGPUCompareFunction compare = {};
  // The only 16-bit field, at offset 60, with 2 bytes of padding after it. One means no
  // anisotropic filtering, and a larger value requires linear filters throughout.
  uint16_t maxAnisotropy = {};
};

struct WGPUShaderModuleDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
};

struct WGPUShaderSourceWGSL {
  // The source text travels in this chained struct, tagged ShaderSourceWGSL. A module descriptor
  // without a source in its chain has nothing to compile.
  WGPUChainedStruct chain = {};
  WGPUStringView code = {};
};

// --- Bind groups and layouts --------------------------------------------------------------

struct WGPUBufferBindingLayout {
  const WGPUChainedStruct* nextInChain = {};
  WGPUBufferBindingType type = {};
  WGPUBool hasDynamicOffset = {};
  // Zero postpones the size check from bind group creation to the time of drawing.
  uint64_t minBindingSize = {};
};

struct WGPUSamplerBindingLayout {
  const WGPUChainedStruct* nextInChain = {};
  WGPUSamplerBindingType type = {};
};

struct WGPUTextureBindingLayout {
  const WGPUChainedStruct* nextInChain = {};
  WGPUTextureSampleType sampleType = {};
  WGPUTextureViewDimension viewDimension = {};
  WGPUBool multisampled = {};
};

struct WGPUStorageTextureBindingLayout {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStorageTextureAccess access = {};
  WGPUTextureFormat format = {};
  WGPUTextureViewDimension viewDimension = {};
};

struct WGPUBindGroupLayoutEntry {
  const WGPUChainedStruct* nextInChain = {};
  uint32_t binding = {};
  WGPUShaderStage visibility = {};
  uint32_t bindingArraySize = {};  // 0: not an array
  // Exactly one of these four members may describe the binding. The others stay at their zero
  // defaults, which read as "not used", so the helper for each kind has to fill just its own
  // member.
  WGPUBufferBindingLayout buffer = {};
  WGPUSamplerBindingLayout sampler = {};
  WGPUTextureBindingLayout texture = {};
  WGPUStorageTextureBindingLayout storageTexture = {};
};

struct WGPUBindGroupLayoutDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  size_t entryCount = {};
  const WGPUBindGroupLayoutEntry* entries = {};
};

struct WGPUBindGroupEntry {
  const WGPUChainedStruct* nextInChain = {};
  uint32_t binding = {};
  // One resource per entry: the buffer, sampler or texture view that the layout expects at this
  // binding number, with the other handles null. Offset and size matter for buffers alone, and a
  // size of 0 is not "the whole buffer".
  WGPUBuffer buffer = {};
  uint64_t offset = {};
  uint64_t size = {};
  WGPUSampler sampler = {};
  WGPUTextureView textureView = {};
};

struct WGPUBindGroupDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  WGPUBindGroupLayout layout = {};
  size_t entryCount = {};
  const WGPUBindGroupEntry* entries = {};
};

struct WGPUPipelineLayoutDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  size_t bindGroupLayoutCount = {};
  // The position in the array is the group index used by the shader and by
  // wgpuRenderPassEncoderSetBindGroup.
  const WGPUBindGroupLayout* bindGroupLayouts = {};
  uint32_t immediateSize = {};
};

// --- Render pipelines ---------------------------------------------------------------------

struct WGPUConstantEntry {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView key = {};
  double value = {};
};

struct WGPUVertexAttribute {
  const WGPUChainedStruct* nextInChain = {};
  WGPUVertexFormat format = {};
  // Counted from the start of one vertex, not from the start of the buffer.
  uint64_t offset = {};
  uint32_t shaderLocation = {};
};

struct WGPUVertexBufferLayout {
  const WGPUChainedStruct* nextInChain = {};
  WGPUVertexStepMode stepMode = {};
  // Bytes from one vertex, or one instance, to the next; WebGPU requires a multiple of 4. Two
  // Float32x4 attributes without gaps sit at offsets 0 and 16 with a stride of 32.
  uint64_t arrayStride = {};
  size_t attributeCount = {};
  const WGPUVertexAttribute* attributes = {};
};

struct WGPUVertexState {
  const WGPUChainedStruct* nextInChain = {};
  WGPUShaderModule module = {};
  // Must name a function in the module for this stage. One module may serve both stages, as long
  // as the vertex and fragment entry points are named separately.
  WGPUStringView entryPoint = {};
  size_t constantCount = {};
  const WGPUConstantEntry* constants = {};
  size_t bufferCount = {};
  const WGPUVertexBufferLayout* buffers = {};
};

struct WGPUPrimitiveState {
  const WGPUChainedStruct* nextInChain = {};
  WGPUPrimitiveTopology topology = {};
  // Needed for strip topologies drawn with an index buffer, and left Undefined for the lists
  // declared here.
  WGPUIndexFormat stripIndexFormat = {};
  WGPUFrontFace frontFace = {};
  WGPUCullMode cullMode = {};
  WGPUBool unclippedDepth = {};
};

struct WGPUMultisampleState {
  const WGPUChainedStruct* nextInChain = {};
  uint32_t count = {};
  // One bit per sample. It starts at zero, which would discard every sample, so an ordinary
  // pipeline sets all bits. The count must be 1 even without multisampling.
  uint32_t mask = {};
  WGPUBool alphaToCoverageEnabled = {};
};

struct WGPUBlendComponent {
  WGPUBlendOperation operation = {};
  WGPUBlendFactor srcFactor = {};
  WGPUBlendFactor dstFactor = {};
};

struct WGPUBlendState {
  // Colour and alpha are blended by separate equations, so both have to be filled in.
  WGPUBlendComponent color = {};
  WGPUBlendComponent alpha = {};
};

struct WGPUColorTargetState {
  const WGPUChainedStruct* nextInChain = {};
  WGPUTextureFormat format = {};
  // Null turns blending off and the fragment's output replaces the target. The pointed-to state
  // must live until the pipeline has been created.
  const WGPUBlendState* blend = {};
  // Starts at zero, which would draw nothing into the target; WGPUColorWriteMask_All has to be
  // set.
  WGPUColorWriteMask writeMask = {};
};

struct WGPUFragmentState {
  const WGPUChainedStruct* nextInChain = {};
  WGPUShaderModule module = {};
  WGPUStringView entryPoint = {};
  size_t constantCount = {};
  const WGPUConstantEntry* constants = {};
  size_t targetCount = {};
  const WGPUColorTargetState* targets = {};
};

// Declared but not defined, so this header allows no more than passing a null pointer: a pipeline
// without depth and stencil state.
struct WGPUDepthStencilState;

struct WGPURenderPipelineDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  WGPUPipelineLayout layout = {};
  WGPUVertexState vertex = {};
  WGPUPrimitiveState primitive = {};
  const WGPUDepthStencilState* depthStencil = {};
  WGPUMultisampleState multisample = {};
  // Held by pointer, unlike the vertex state, because a pipeline may have no fragment stage.
  const WGPUFragmentState* fragment = {};
};

// --- Commands ---------------------------------------------------------------------------------

struct WGPUCommandEncoderDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
};

struct WGPUCommandBufferDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
};

struct WGPURenderPassColorAttachment {
  const WGPUChainedStruct* nextInChain = {};
  WGPUTextureView view = {};
  // The zero default means slice 0, so 2-D targets must set WGPU_DEPTH_SLICE_UNDEFINED.
  uint32_t depthSlice = {};
  WGPUTextureView resolveTarget = {};
  WGPULoadOp loadOp = {};
  WGPUStoreOp storeOp = {};
  WGPUColor clearValue = {};
};

// These three types appear solely as pointers in the pass descriptor. Their fields stay null here
// and no layout has to be kept in step.
struct WGPURenderPassDepthStencilAttachment;
struct WGPUQuerySetImpl;
struct WGPUPassTimestampWrites;

struct WGPURenderPassDescriptor {
  const WGPUChainedStruct* nextInChain = {};
  WGPUStringView label = {};
  size_t colorAttachmentCount = {};
  const WGPURenderPassColorAttachment* colorAttachments = {};
  const WGPURenderPassDepthStencilAttachment* depthStencilAttachment = {};
  WGPUQuerySetImpl* occlusionQuerySet = {};
  const WGPUPassTimestampWrites* timestampWrites = {};
};

struct WGPUTexelCopyBufferLayout {
  uint64_t offset = {};
  // Copies between buffers and textures need a multiple of 256. An RGBA8 image 100 texels wide has
  // 400 bytes of pixels per row and so needs 512, and the reader must skip the 112 bytes of
  // padding. wgpuQueueWriteTexture has no such rule and takes tightly packed rows.
  uint32_t bytesPerRow = {};
  // Counts rows of blocks for compressed formats, so a BC level 64 texels high has 16 rows.
  uint32_t rowsPerImage = {};
};

struct WGPUTexelCopyBufferInfo {
  WGPUTexelCopyBufferLayout layout = {};
  WGPUBuffer buffer = {};
};

struct WGPUTexelCopyTextureInfo {
  WGPUTexture texture = {};
  uint32_t mipLevel = {};
  // In texels, with z selecting the first layer of a 2-D texture.
  WGPUOrigin3D origin = {};
  WGPUTextureAspect aspect = {};
};

// --- Functions ----------------------------------------------------------------------------------

struct WGPUInstanceDescriptor;

// A null descriptor gives the default instance: every back end of the build.
WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
WGPUSurface wgpuInstanceCreateSurface(WGPUInstance instance, const WGPUSurfaceDescriptor* descriptor);
// Delivers the callbacks that are ready and returns without waiting for the rest, so a caller that
// needs a result has to call it repeatedly.
void wgpuInstanceProcessEvents(WGPUInstance instance);
// The options are read by pointer while the callback info is passed by value, so its size and
// field order are part of the calling convention.
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
void wgpuInstanceRelease(WGPUInstance instance);

WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
// Takes the struct by value and so cannot clear the caller's copy: its string views dangle
// afterwards and must not be read or freed again.
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo info);
// The limits struct must be initialised, chain pointer included, because the library follows
// nextInChain while writing.
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPUBool wgpuAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);
void wgpuAdapterRelease(WGPUAdapter adapter);

WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
WGPUBool wgpuDeviceHasFeature(WGPUDevice device, WGPUFeatureName feature);
// Returns a new reference, which needs its own wgpuQueueRelease apart from the device's.
WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
// WebGPU reports an invalid descriptor through the device's error callback, and usually still
// returns a non-null error object. A null test on the result is therefore not a check for success;
// this goes for the other device create calls too.
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device, const WGPUSamplerDescriptor* descriptor);
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device, const WGPUShaderModuleDescriptor* descriptor);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device,
                                                    const WGPUBindGroupLayoutDescriptor* descriptor);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, const WGPUBindGroupDescriptor* descriptor);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device, const WGPUPipelineLayoutDescriptor* descriptor);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device,
                                                  const WGPURenderPipelineDescriptor* descriptor);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device,
                                                  const WGPUCommandEncoderDescriptor* descriptor);
void wgpuDeviceRelease(WGPUDevice device);

// The data is copied before the call returns, so the caller may reuse its memory at once. Offset
// and size must both be multiples of 4. Writes take effect before command buffers submitted later.
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset, const void* data, size_t size);
void wgpuQueueWriteTexture(WGPUQueue queue, const WGPUTexelCopyTextureInfo* destination, const void* data,
                           size_t dataSize, const WGPUTexelCopyBufferLayout* dataLayout,
                           const WGPUExtent3D* writeSize);
// A command buffer can be submitted once. Submitting does not give up the caller's reference,
// which must still be released.
void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount, const WGPUCommandBuffer* commands);
// Covers work submitted before this call; anything submitted later needs another request.
WGPUFuture wgpuQueueOnSubmittedWorkDone(WGPUQueue queue, WGPUQueueWorkDoneCallbackInfo callbackInfo);
void wgpuQueueRelease(WGPUQueue queue);

void* wgpuBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
// The form to use for a buffer mapped for reading; the writable one is for buffers mapped for
// writing or at creation. Either gives null when the range is not mapped, and the pointer dies
// with wgpuBufferUnmap.
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
// The bytes may be read only after the callback reports success. The offset must be a multiple of
// 8 and the size a multiple of 4, and the buffer cannot be used by submitted work until it is
// unmapped.
WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
void wgpuBufferUnmap(WGPUBuffer buffer);
void wgpuBufferRelease(WGPUBuffer buffer);

WGPUTextureView wgpuTextureCreateView(WGPUTexture texture, const WGPUTextureViewDescriptor* descriptor);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewRelease(WGPUTextureView view);
void wgpuSamplerRelease(WGPUSampler sampler);
void wgpuShaderModuleRelease(WGPUShaderModule module);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout layout);
void wgpuBindGroupRelease(WGPUBindGroup group);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout layout);
void wgpuRenderPipelineRelease(WGPURenderPipeline pipeline);

// The encoder is locked while the pass is open: end the pass before recording a copy, beginning
// another pass or finishing.
WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder encoder,
                                                        const WGPURenderPassDescriptor* descriptor);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder encoder, const WGPUTexelCopyTextureInfo* source,
                                           const WGPUTexelCopyBufferInfo* destination, const WGPUExtent3D* copySize);
// Ends recording. The encoder cannot be used for more commands afterwards but still has to be
// released.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder encoder, const WGPUCommandBufferDescriptor* descriptor);
void wgpuCommandEncoderRelease(WGPUCommandEncoder encoder);
void wgpuCommandBufferRelease(WGPUCommandBuffer commands);

void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline);
// With no dynamic offsets in the layout the count is 0 and the pointer may be null.
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder pass, uint32_t groupIndex, WGPUBindGroup group,
                                       size_t dynamicOffsetCount, const uint32_t* dynamicOffsets);
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder pass, uint32_t slot, WGPUBuffer buffer,
                                          uint64_t offset, uint64_t size);
// The rectangle must lie within the attachment, or validation fails; it is not clipped for the
// caller.
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder pass, uint32_t x, uint32_t y, uint32_t width,
                                         uint32_t height);
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder pass, uint32_t vertexCount, uint32_t instanceCount,
                               uint32_t firstVertex, uint32_t firstInstance);
// Ending and releasing are separate steps. Releasing a pass that was not ended leaves the encoder
// unable to finish correctly.
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder pass);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder pass);

WGPUStatus wgpuSurfaceGetCapabilities(WGPUSurface surface, WGPUAdapter adapter, WGPUSurfaceCapabilities* capabilities);
void wgpuSurfaceCapabilitiesFreeMembers(WGPUSurfaceCapabilities capabilities);
// Must come before the first frame is acquired, and again whenever the window's size changes.
void wgpuSurfaceConfigure(WGPUSurface surface, const WGPUSurfaceConfiguration* config);
void wgpuSurfaceGetCurrentTexture(WGPUSurface surface, WGPUSurfaceTexture* surfaceTexture);
// Shows the texture last acquired from this surface. The commands that draw into it must be
// submitted first.
void wgpuSurfacePresent(WGPUSurface surface);
void wgpuSurfaceRelease(WGPUSurface surface);

}  // extern "C"

// --- Layout checks (x86-64 Linux) ----------------------------------------------------------------

#define KC_WGPU_LAYOUT(type, size) static_assert(sizeof(type) == (size), #type " does not match the library")
// These checks compare the total size, padding included. A swap of two fields of equal size passes
// them, so the order still has to be kept by hand.
KC_WGPU_LAYOUT(WGPUStringView, 16);
KC_WGPU_LAYOUT(WGPUChainedStruct, 16);
KC_WGPU_LAYOUT(WGPUFuture, 8);
KC_WGPU_LAYOUT(WGPUExtent3D, 12);
KC_WGPU_LAYOUT(WGPUColor, 32);
KC_WGPU_LAYOUT(WGPURequestAdapterCallbackInfo, 40);
KC_WGPU_LAYOUT(WGPUUncapturedErrorCallbackInfo, 32);
KC_WGPU_LAYOUT(WGPURequestAdapterOptions, 32);
KC_WGPU_LAYOUT(WGPUAdapterInfo, 96);
// 148 for the last field's offset plus its 4 bytes gives 152, already a multiple of 8, so there is
// no padding at the end.
KC_WGPU_LAYOUT(WGPULimits, 152);
KC_WGPU_LAYOUT(WGPUCompatibilityModeLimits, 32);
KC_WGPU_LAYOUT(WGPUQueueDescriptor, 24);
KC_WGPU_LAYOUT(WGPUDeviceDescriptor, 144);
KC_WGPU_LAYOUT(WGPUSurfaceSourceXlibWindow, 32);
KC_WGPU_LAYOUT(WGPUSurfaceSourceWaylandSurface, 32);
KC_WGPU_LAYOUT(WGPUSurfaceDescriptor, 24);
KC_WGPU_LAYOUT(WGPUSurfaceCapabilities, 64);
KC_WGPU_LAYOUT(WGPUSurfaceConfiguration, 64);
KC_WGPU_LAYOUT(WGPUSurfaceTexture, 24);
KC_WGPU_LAYOUT(WGPUBufferDescriptor, 48);
KC_WGPU_LAYOUT(WGPUTextureDescriptor, 80);
KC_WGPU_LAYOUT(WGPUTextureBindingViewDimensionDescriptor, 24);
KC_WGPU_LAYOUT(WGPUTextureViewDescriptor, 64);
KC_WGPU_LAYOUT(WGPUSamplerDescriptor, 64);
KC_WGPU_LAYOUT(WGPUShaderSourceWGSL, 32);
KC_WGPU_LAYOUT(WGPUBufferBindingLayout, 24);
KC_WGPU_LAYOUT(WGPUSamplerBindingLayout, 16);
KC_WGPU_LAYOUT(WGPUTextureBindingLayout, 24);
KC_WGPU_LAYOUT(WGPUStorageTextureBindingLayout, 24);
// Adds up to 32 bytes before the buffer layout, then 24 + 16 + 24 + 24 for the four kinds of
// binding: 120.
KC_WGPU_LAYOUT(WGPUBindGroupLayoutEntry, 120);
KC_WGPU_LAYOUT(WGPUBindGroupLayoutDescriptor, 40);
KC_WGPU_LAYOUT(WGPUBindGroupEntry, 56);
KC_WGPU_LAYOUT(WGPUBindGroupDescriptor, 48);
KC_WGPU_LAYOUT(WGPUPipelineLayoutDescriptor, 48);
KC_WGPU_LAYOUT(WGPUVertexAttribute, 32);
KC_WGPU_LAYOUT(WGPUVertexBufferLayout, 40);
KC_WGPU_LAYOUT(WGPUVertexState, 64);
KC_WGPU_LAYOUT(WGPUPrimitiveState, 32);
KC_WGPU_LAYOUT(WGPUMultisampleState, 24);
KC_WGPU_LAYOUT(WGPUBlendState, 24);
KC_WGPU_LAYOUT(WGPUColorTargetState, 32);
KC_WGPU_LAYOUT(WGPUFragmentState, 64);
// The nested states are stored in place, so a size change in the vertex, primitive or multisample
// state shows up here as well.
KC_WGPU_LAYOUT(WGPURenderPipelineDescriptor, 168);
KC_WGPU_LAYOUT(WGPURenderPassColorAttachment, 72);
KC_WGPU_LAYOUT(WGPURenderPassDescriptor, 64);
KC_WGPU_LAYOUT(WGPUTexelCopyBufferLayout, 16);
KC_WGPU_LAYOUT(WGPUTexelCopyBufferInfo, 24);
KC_WGPU_LAYOUT(WGPUTexelCopyTextureInfo, 32);
#undef KC_WGPU_LAYOUT

// Offsets the library reads at a fixed place and that padding could move.
static_assert(offsetof(WGPULimits, maxUniformBufferBindingSize) == 64);
static_assert(offsetof(WGPULimits, maxVertexBuffers) == 88);
static_assert(offsetof(WGPULimits, maxBufferSize) == 96);
static_assert(offsetof(WGPULimits, maxImmediateSize) == 148);
// 8 for the chain pointer, 16 for the label, 8 for the count and 8 for the feature pointer place
// it at 40.
static_assert(offsetof(WGPUDeviceDescriptor, requiredLimits) == 40);
static_assert(offsetof(WGPUDeviceDescriptor, deviceLostCallbackInfo) == 72);
static_assert(offsetof(WGPUDeviceDescriptor, uncapturedErrorCallbackInfo) == 112);
static_assert(offsetof(WGPUAdapterInfo, backendType) == 72);
static_assert(offsetof(WGPUSurfaceConfiguration, usage) == 24);
static_assert(offsetof(WGPUSurfaceConfiguration, alphaMode) == 56);
// The extent needs just 4-byte alignment, so it follows the 32-bit dimension at 32 directly, with
// no gap.
static_assert(offsetof(WGPUTextureDescriptor, size) == 36);
static_assert(offsetof(WGPUTextureDescriptor, viewFormatCount) == 64);
static_assert(offsetof(WGPUTextureViewDescriptor, usage) == 56);
static_assert(offsetof(WGPUSamplerDescriptor, maxAnisotropy) == 60);
// The 32-bit binding number ends at 12, and the 64-bit flags are moved up to 16.
static_assert(offsetof(WGPUBindGroupLayoutEntry, visibility) == 16);
static_assert(offsetof(WGPUBindGroupLayoutEntry, buffer) == 32);
static_assert(offsetof(WGPUBindGroupLayoutEntry, texture) == 72);
static_assert(offsetof(WGPUBindGroupEntry, buffer) == 16);
static_assert(offsetof(WGPUVertexAttribute, offset) == 16);
static_assert(offsetof(WGPUVertexBufferLayout, arrayStride) == 16);
static_assert(offsetof(WGPURenderPipelineDescriptor, vertex) == 32);
static_assert(offsetof(WGPURenderPipelineDescriptor, primitive) == 96);
// The depth pointer at 128 stands between the primitive state, which ends there, and the
// multisample state at 136.
static_assert(offsetof(WGPURenderPipelineDescriptor, multisample) == 136);
static_assert(offsetof(WGPURenderPipelineDescriptor, fragment) == 160);
static_assert(offsetof(WGPURenderPassColorAttachment, depthSlice) == 16);
// The two 32-bit operations at 32 and 36 fill the space exactly, so the four doubles start at 40
// and end at 72.
static_assert(offsetof(WGPURenderPassColorAttachment, clearValue) == 40);
static_assert(offsetof(WGPUTexelCopyTextureInfo, aspect) == 24);
