// The GPU layer end to end on the real device: the program's own device path,
// a WGSL module, an instanced draw into rgba16float that reads a uniform, a
// storage buffer in the vertex stage and two vertex attributes, a second pass
// that samples it into rgba8unorm, and a padded copy into a mapped buffer.
// Wrong struct layouts show up here as errors or wrong pixels.

#include "render/gpu/gpu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kc::gpu {
namespace {

constexpr const char* SCENE_WGSL = R"(
struct Params { scale: vec4<f32> }
@group(0) @binding(0) var<uniform> params: Params;
@group(0) @binding(1) var<storage, read> offsets: array<vec4<f32>>;

struct QuadIn { @location(0) rect: vec4<f32>, @location(1) color: vec4<f32> }
struct VOut { @builtin(position) pos: vec4<f32>, @location(0) color: vec4<f32> }

@vertex fn vs_main(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32, q: QuadIn) -> VOut {
  var corners = array(vec2f(0, 0), vec2f(1, 0), vec2f(1, 1), vec2f(0, 0), vec2f(1, 1), vec2f(0, 1));
  var out: VOut;
  out.pos = vec4f(q.rect.xy + corners[vi] * q.rect.zw, 0.0, 1.0);
  out.color = q.color * params.scale + offsets[ii];
  return out;
}
@fragment fn fs_main(v: VOut) -> @location(0) vec4f { return v.color; }
)";

constexpr const char* RESOLVE_WGSL = R"(
@group(0) @binding(0) var src: texture_2d<f32>;
@group(0) @binding(1) var smp: sampler;

@vertex fn vs_main(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4f {
  let x = f32((vi << 1u) & 2u) * 2.0 - 1.0;
  let y = f32(vi & 2u) * 2.0 - 1.0;
  return vec4f(x, y, 0.0, 1.0);
}
@fragment fn fs_main(@builtin(position) p: vec4f) -> @location(0) vec4f {
  let size = vec2f(textureDimensions(src));
  let c = textureSampleLevel(src, smp, p.xy / size, 0.0);
  return vec4f(c.rgb * 0.5, 1.0);
}
)";

struct Quad {
  float rect[4];
  float color[4];
};
static_assert(sizeof(Quad) == 32);

// 48 texels of 4 bytes make 192-byte rows, which the copy pads to 256.
constexpr uint32_t WIDTH = 48;
constexpr uint32_t HEIGHT = 32;
constexpr uint32_t ROW_PITCH = 256;

Result<Context> open_test_device() {
  auto instance = create_instance();
  if (!instance) return instance.error();
  auto adapter = request_adapter(*instance, nullptr);
  if (!adapter) return adapter.error();
  AdapterFacts facts = describe_adapter(adapter->get());
  return open_device(std::move(*instance), std::move(*adapter), facts, "smoke device");
}

TEST(GpuSmoke, DeviceReportsPlausibleFacts) {
  auto gpu = open_test_device();
  ASSERT_TRUE(gpu) << gpu.message();
  const AdapterFacts& facts = gpu->adapter_facts();
  EXPECT_FALSE(facts.name.empty());
  EXPECT_TRUE(facts.backend == WGPUBackendType_Vulkan || facts.backend == WGPUBackendType_OpenGLES ||
              facts.backend == WGPUBackendType_OpenGL)
      << facts.backend;
  EXPECT_GE(facts.max_texture_2d, 4096u);
  // Fields on both sides of the padding in the limits record read sensibly.
  const WGPULimits& limits = gpu->limits();
  EXPECT_EQ(limits.maxTextureDimension2D, device_texture_limit(facts.max_texture_2d));
  EXPECT_GE(limits.maxBindGroups, 4u);
  EXPECT_GE(limits.maxUniformBufferBindingSize, 16384u);
  EXPECT_GE(limits.maxVertexBuffers, 8u);
  EXPECT_GE(limits.maxBufferSize, uint64_t{1} << 28);
  EXPECT_GE(limits.maxColorAttachments, 4u);
  EXPECT_LE(limits.maxColorAttachments, 8u);
  EXPECT_GE(limits.maxComputeWorkgroupsPerDimension, 65535u);
  if (facts.level == WGPUFeatureLevel_Compatibility) {
    EXPECT_GE(facts.storage_buffers_vertex, 1u);
    EXPECT_GE(facts.storage_buffers_fragment, 1u);
  }
}

TEST(GpuSmoke, TwoPassesAndAPaddedReadBack) {
  auto opened = open_test_device();
  ASSERT_TRUE(opened) << opened.message();
  const Context& gpu = *opened;

  // Pass 1: two instanced quads, left and right half, into rgba16float. Values
  // above 1 must survive: pass 2 halves them.
  ShaderModule scene_module = create_shader_module(gpu, "smoke scene", SCENE_WGSL);
  const WGPUBindGroupLayoutEntry scene_entries[] = {uniform_entry(0, VERTEX | FRAGMENT),
                                                    read_only_storage_entry(1, VERTEX | FRAGMENT)};
  BindGroupLayout scene_bgl = create_bind_group_layout(gpu, "smoke scene bgl", scene_entries);
  PipelineLayout scene_layout = create_pipeline_layout(gpu, "smoke scene layout", scene_bgl);
  const WGPUVertexAttribute attributes[] = {
      {.format = WGPUVertexFormat_Float32x4, .offset = 0, .shaderLocation = 0},
      {.format = WGPUVertexFormat_Float32x4, .offset = 16, .shaderLocation = 1}};
  RenderPipeline scene_pipeline = create_render_pipeline(
      gpu, {.label = "smoke scene",
            .layout = &scene_layout,
            .module = &scene_module,
            .vertex_buffer = VertexBufferDesc{.stride = 32, .step = WGPUVertexStepMode_Instance, .attributes = attributes},
            .target_format = WGPUTextureFormat_RGBA16Float});

  const float scale[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  Buffer params = create_buffer(gpu, {.label = "smoke params", .size = 16,
                                      .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst});
  write_buffer(gpu, params, 0, std::as_bytes(std::span(scale)));
  const float offsets[8] = {0.0f, 0.0f, 0.4f, 0.0f, 1.2f, -1.2f, 0.0f, 0.0f};
  Buffer offset_buffer =
      create_buffer_with_data(gpu, "smoke offsets", WGPUBufferUsage_Storage, std::as_bytes(std::span(offsets)));
  const Quad quads[2] = {{{-1, -1, 1, 2}, {3.2f, 0.8f, 0.0f, 1.0f}}, {{0, -1, 1, 2}, {0.0f, 4.8f, 1.6f, 1.0f}}};
  Buffer quad_buffer =
      create_buffer_with_data(gpu, "smoke quads", WGPUBufferUsage_Vertex, std::as_bytes(std::span(quads)));
  const WGPUBindGroupEntry scene_bindings[] = {bind(0, params), bind(1, offset_buffer)};
  BindGroup scene_group = create_bind_group(gpu, "smoke scene bg", scene_bgl, scene_bindings);

  Texture hdr = create_texture(gpu, {.label = "smoke hdr", .width = WIDTH, .height = HEIGHT,
                                     .format = WGPUTextureFormat_RGBA16Float,
                                     .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding});
  TextureView hdr_view = create_view(hdr, {.label = "smoke hdr"});

  // Pass 2: sample it into rgba8unorm.
  ShaderModule resolve_module = create_shader_module(gpu, "smoke resolve", RESOLVE_WGSL);
  const WGPUBindGroupLayoutEntry resolve_entries[] = {
      texture_entry(0, FRAGMENT, WGPUTextureViewDimension_2D), sampler_entry(1, FRAGMENT)};
  BindGroupLayout resolve_bgl = create_bind_group_layout(gpu, "smoke resolve bgl", resolve_entries);
  PipelineLayout resolve_layout = create_pipeline_layout(gpu, "smoke resolve layout", resolve_bgl);
  RenderPipeline resolve_pipeline = create_render_pipeline(gpu, {.label = "smoke resolve",
                                                                 .layout = &resolve_layout,
                                                                 .module = &resolve_module,
                                                                 .target_format = WGPUTextureFormat_RGBA8Unorm});
  Sampler sampler = create_sampler(gpu, {.label = "smoke sampler"});
  const WGPUBindGroupEntry resolve_bindings[] = {bind(0, hdr_view), bind(1, sampler)};
  BindGroup resolve_group = create_bind_group(gpu, "smoke resolve bg", resolve_bgl, resolve_bindings);

  Texture ldr = create_texture(gpu, {.label = "smoke ldr", .width = WIDTH, .height = HEIGHT,
                                     .format = WGPUTextureFormat_RGBA8Unorm,
                                     .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc});
  TextureView ldr_view = create_view(ldr, {.label = "smoke ldr"});
  Buffer readback = create_buffer(gpu, {.label = "smoke readback", .size = ROW_PITCH * HEIGHT,
                                        .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst});

  {
    CommandEncoder encoder(gpu, "smoke frame");
    {
      RenderPass pass = encoder.begin_render_pass("smoke scene", hdr_view, WGPUColor{0, 0, 0, 1});
      pass.set_pipeline(scene_pipeline);
      pass.set_bind_group(0, scene_group);
      pass.set_vertex_buffer(0, quad_buffer);
      pass.draw(6, 2);
    }
    {
      RenderPass pass = encoder.begin_render_pass("smoke resolve", ldr_view, WGPUColor{0, 0, 0, 1});
      pass.set_pipeline(resolve_pipeline);
      pass.set_bind_group(0, resolve_group);
      pass.draw(3);
    }
    encoder.copy_texture_to_buffer(ldr, WIDTH, HEIGHT, readback, ROW_PITCH);
    submit(gpu, encoder.finish());
  }

  auto mapped = map_read(gpu, readback, ROW_PITCH * HEIGHT);
  ASSERT_TRUE(mapped) << mapped.message();
  std::span<const std::byte> bytes = mapped_bytes(readback, ROW_PITCH * HEIGHT);
  ASSERT_EQ(bytes.size(), size_t{ROW_PITCH * HEIGHT});
  auto pixel = [&](uint32_t x, uint32_t y) {
    std::array<int, 4> p{};
    for (int c = 0; c < 4; ++c) p[c] = std::to_integer<int>(bytes[y * ROW_PITCH + x * 4 + c]);
    return p;
  };
  const std::array<int, 4> left{204, 51, 51, 255};
  const std::array<int, 4> right{153, 153, 102, 255};
  for (uint32_t y : {0u, HEIGHT / 2, HEIGHT - 1}) {
    for (uint32_t x : {0u, WIDTH / 2 - 1, WIDTH / 2, WIDTH - 1}) {
      const std::array<int, 4> want = x < WIDTH / 2 ? left : right;
      const std::array<int, 4> got = pixel(x, y);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << "pixel " << x << "," << y << " channel " << c;
    }
  }
  unmap(readback);
  EXPECT_EQ(gpu.events().error_count.load(), 0u) << gpu.events().first_error_text();
}

}  // namespace
}  // namespace kc::gpu
