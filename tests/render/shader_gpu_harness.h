/*
 * Gives shader tests the path from WGSL text to numbers on the CPU. Module text is compiled,
 * joined with a bind group layout into a pipeline, drawn by render into an offscreen Target, and
 * copied back as floats or words. The ShaderTest fixture lends out the device, which lives in a
 * function-local static along with the count of errors already reported, so tests in one process
 * share both. Helpers that return a value report failures without stopping, so a caller can
 * receive an empty object and has to check sizes or handles itself.
 */
#pragma once
// A small harness for the shader tests: one headless device per test process,
// modules and pipelines built the way the renderer builds them, small render
// targets and their read-back. Every step is followed by a check that the
// GPU reported no uncaptured (validation) error.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/gpu/gpu.h"
#include "render/records.h"
#include "render/shader_sources.h"

namespace kc::shader_test {

// Formats the renderer does not use, for exact read-back of test outputs.
inline constexpr auto RGBA32_UINT = static_cast<WGPUTextureFormat>(0x24);

// ---- Device ---------------------------------------------------------------------

inline gpu::Context* open_test_device() {
  static std::optional<gpu::Context> context;
  // Set before the first attempt, so a failed start is not retried. The first call then records
  // why it failed, and later calls return null without a message; the assertion in
  // ShaderTest::SetUp still fails those tests.
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto instance = gpu::create_instance();
    if (!instance) {
      ADD_FAILURE() << "instance: " << instance.message();
      return nullptr;
    }
    auto adapter = gpu::request_adapter(*instance, nullptr);
    if (!adapter) {
      ADD_FAILURE() << "adapter: " << adapter.message();
      return nullptr;
    }
    // The facts must be read before open_device, which is handed both the adapter and the instance
    // by move.
    const gpu::AdapterFacts facts = gpu::describe_adapter(adapter->get());
    auto device = gpu::open_device(std::move(*instance), std::move(*adapter), facts, "shader test device");
    if (!device) {
      ADD_FAILURE() << "device: " << device.message();
      return nullptr;
    }
    context.emplace(std::move(*device));
  }
  // Points into the static optional, so callers borrow the device and must not free it.
  return context ? &*context : nullptr;
}

// Waits for the GPU, then fails on any uncaptured error since the last check.
inline ::testing::AssertionResult no_gpu_errors(const gpu::Context& gpu) {
  // The device's error count only needs comparing with this one because the process has a single
  // test device. If the count goes from 2 to 5, the check reports 3 new errors, and the next check
  // passes while the count stays at 5.
  static uint32_t reported = 0;
  if (auto idle = gpu::wait_idle(gpu); !idle) return ::testing::AssertionFailure() << "wait: " << idle.message();
  const uint32_t errors = gpu.events().error_count.load();
  if (errors != reported) {
    const uint32_t fresh = errors - reported;
    reported = errors;
    // The text belongs to the first error the device ever saw, so after several failures it may
    // describe an older error than the ones counted here.
    return ::testing::AssertionFailure() << fresh << " GPU error(s); the device's first: "
                                         << gpu.events().first_error_text();
  }
  if (gpu.events().lost.load()) return ::testing::AssertionFailure() << "device lost";
  return ::testing::AssertionSuccess();
}

// Base fixture that borrows the shared device. A derived SetUp must call this one first and return
// if HasFatalFailure() is true, because an ASSERT leaves just the function it stands in and gpu()
// would then dereference null.
class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu_ = open_test_device();
    ASSERT_NE(gpu_, nullptr) << "no GPU device";
    // Errors raised after the previous test's last check land here. They stop this test before its
    // body runs, but the check has marked them as reported, so the following test starts from a
    // fresh count.
    ASSERT_TRUE(no_gpu_errors(*gpu_)) << "errors left by an earlier test";
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the device may be missing
    // here.
    if (gpu_ != nullptr) {
      EXPECT_TRUE(no_gpu_errors(*gpu_));
    }
  }
  const gpu::Context& gpu() const { return *gpu_; }

 private:
  // Borrowed from open_test_device and null until SetUp has succeeded.
  gpu::Context* gpu_ = nullptr;
};

// ---- Sources and modules ------------------------------------------------------------

inline std::string module_text(std::string_view name) {
  // An empty text counts as an unknown name. The failure is not fatal, so the caller goes on with
  // an empty string.
  const std::string_view text = shader_source(name);
  EXPECT_FALSE(text.empty()) << "no shader module " << name;
  return std::string(text);
}

// A scene module: the prelude, one line feed, then the module's own text.
inline std::string scene_source(std::string_view own_text) {
  // The line feed keeps the texts apart even if the prelude ends without one, where a trailing
  // line comment would swallow the module's first line. Line numbers in compile messages count the
  // prelude's lines too.
  return module_text("prelude") + "\n" + std::string(own_text);
}

inline gpu::ShaderModule compile(const gpu::Context& gpu, std::string_view label, std::string_view wgsl) {
  gpu::ShaderModule module = gpu::create_shader_module(gpu, label, wgsl);
  // WebGPU can return a handle for WGSL that does not validate, so a valid handle proves little.
  // The error check after it is what catches bad source.
  EXPECT_TRUE(module) << label;
  EXPECT_TRUE(no_gpu_errors(gpu)) << "compiling " << label;
  return module;
}

// ---- Layouts and pipelines as the renderer builds them --------------------------------

inline gpu::BindGroupLayout globals_layout(const gpu::Context& gpu) {
  // Binding numbers, types and stages must agree with the shader's group 0 declarations; a
  // mismatch shows up as a validation error in make_pipeline.
  const WGPUBindGroupLayoutEntry entries[] = {gpu::uniform_entry(0, gpu::VERTEX | gpu::FRAGMENT)};
  return gpu::create_bind_group_layout(gpu, "globals bgl", entries);
}

inline gpu::BindGroupLayout sky_layout(const gpu::Context& gpu) {
  // The background is a cube texture, so the view bound at 1 must have the cube dimension, not 2D.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu::uniform_entry(0, gpu::VERTEX | gpu::FRAGMENT),
      gpu::texture_entry(1, gpu::FRAGMENT, WGPUTextureViewDimension_Cube),
      gpu::sampler_entry(2, gpu::FRAGMENT),
  };
  return gpu::create_bind_group_layout(gpu, "sky bgl", entries);
}

inline gpu::BindGroupLayout galaxy_layout(const gpu::Context& gpu) {
  // Visible to the fragment stage alone: a vertex shader that read this uniform would fail
  // pipeline validation.
  const WGPUBindGroupLayoutEntry entries[] = {gpu::uniform_entry(0, gpu::FRAGMENT)};
  return gpu::create_bind_group_layout(gpu, "galaxy bgl", entries);
}

inline gpu::BindGroupLayout post_layout(const gpu::Context& gpu) {
  // A bind group must fill all four entries, even for a pass with a single input; such callers
  // bind the same texture at 1 and 3.
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu::uniform_entry(0, gpu::FRAGMENT),
      gpu::texture_entry(1, gpu::FRAGMENT, WGPUTextureViewDimension_2D),
      gpu::sampler_entry(2, gpu::FRAGMENT),
      gpu::texture_entry(3, gpu::FRAGMENT, WGPUTextureViewDimension_2D),
  };
  return gpu::create_bind_group_layout(gpu, "post bgl", entries);
}

inline gpu::BindGroupLayout text_layout(const gpu::Context& gpu) {
  const WGPUBindGroupLayoutEntry entries[] = {
      gpu::uniform_entry(0, gpu::VERTEX | gpu::FRAGMENT),
      gpu::read_only_storage_entry(1, gpu::FRAGMENT),
  };
  return gpu::create_bind_group_layout(gpu, "text bgl", entries);
}

// Colour is source plus target, and the source's alpha is ignored. Drawing (0.2, 0.4, 0.6, 0.5)
// onto opaque black leaves (0.2, 0.4, 0.6, 1).
inline constexpr WGPUBlendState ADDITIVE = {
    .color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One},
    .alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One},
};
// The source colour already contains its alpha, hence the factor One. A channel of 0.3 with alpha
// 0.5 over 0.8 gives 0.3 + 0.8 * 0.5 = 0.7.
inline constexpr WGPUBlendState PREMULTIPLIED = {
    .color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha},
    .alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha},
};
// The darker of source and target per channel; the target's alpha stays.
inline constexpr WGPUBlendState DARKEST = {
    .color = {WGPUBlendOperation_Min, WGPUBlendFactor_One, WGPUBlendFactor_One},
    .alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One},
};

// Float32x4 attributes at offsets 0, 16, 32, ... and locations 0, 1, 2, ...
inline std::vector<WGPUVertexAttribute> vec4_attributes(uint32_t count) {
  // The vertex stride has to cover the attributes: two of them end at byte 32, three at byte 48.
  std::vector<WGPUVertexAttribute> attributes;
  for (uint32_t i = 0; i < count; ++i) {
    attributes.push_back({.nextInChain = nullptr, .format = WGPUVertexFormat_Float32x4, .offset = 16u * i,
                          .shaderLocation = i});
  }
  return attributes;
}

// What a test wants to differ from a plain pass that has no vertex buffer, writes rgba16float and
// does not blend. Callers use designated initialisers, so the fields must be named in this order.
// The two names are views and must outlive the make_pipeline call.
struct TestPipeline {
  std::string_view label;
  std::string_view fragment_entry = "fs_main";
  uint64_t vertex_stride = 0;  // 0: no vertex buffer
  // Has an effect only with a vertex stride other than 0, as does attribute_count.
  WGPUVertexStepMode step = WGPUVertexStepMode_Instance;
  uint32_t attribute_count = 0;
  WGPUPrimitiveTopology topology = WGPUPrimitiveTopology_TriangleList;
  // Must equal the format of the target drawn to, or the pass fails validation.
  WGPUTextureFormat format = WGPUTextureFormat_RGBA16Float;
  std::optional<WGPUBlendState> blend = std::nullopt;
};

inline gpu::RenderPipeline make_pipeline(const gpu::Context& gpu, const gpu::ShaderModule& module,
                                         const gpu::BindGroupLayout& layout, const TestPipeline& want) {
  const gpu::PipelineLayout pipeline_layout = gpu::create_pipeline_layout(gpu, "test layout", layout);
  const std::vector<WGPUVertexAttribute> attributes = vec4_attributes(want.attribute_count);
  // The descriptor points at the layout and the module, so both must stay alive until the pipeline
  // has been created.
  gpu::RenderPipelineDesc desc{
      .label = want.label,
      .layout = &pipeline_layout,
      .module = &module,
      .fragment_entry = want.fragment_entry,
      .topology = want.topology,
      .target_format = want.format,
      .blend = want.blend,
  };
  if (want.vertex_stride != 0) {
    desc.vertex_buffer = gpu::VertexBufferDesc{.stride = want.vertex_stride, .step = want.step, .attributes = attributes};
  }
  gpu::RenderPipeline pipeline = gpu::create_render_pipeline(gpu, desc);
  EXPECT_TRUE(pipeline) << want.label;
  // A layout or vertex format that does not fit the shader is reported here, under the pipeline's
  // label.
  EXPECT_TRUE(no_gpu_errors(gpu)) << "pipeline " << want.label;
  return pipeline;
}

// ---- Buffers -----------------------------------------------------------------------------

template <typename T>
gpu::Buffer uniform_buffer(const gpu::Context& gpu, const T& value) {
  // T has to be laid out in memory as the shader's uniform struct expects, padding included.
  return gpu::create_buffer_with_data(gpu, "test uniform", WGPUBufferUsage_Uniform, gpu::bytes_of(value));
}

template <typename T>
gpu::Buffer vertex_buffer(const gpu::Context& gpu, const std::vector<T>& records) {
  // Records are uploaded back to back, so sizeof(T) must equal the pipeline's vertex stride.
  return gpu::create_buffer_with_data(gpu, "test vertices", WGPUBufferUsage_Vertex,
                                      std::as_bytes(std::span<const T>(records)));
}

// ---- The per-frame uniform block --------------------------------------------------

// A camera at the origin looking along -z with a 90-degree field of view on a
// square target: clip = (x, y, near, -z), reversed depth with near 0.001.
inline GlobalsUniform looking_down_minus_z(uint32_t width, uint32_t height) {
  GlobalsUniform g;
  // Columns, not rows. The point (0.5, 0, -1) becomes clip (0.5, 0, 0.001, 1) and lands halfway to
  // the right edge; depth is 0.001 / -z, so it falls towards 0 with distance. The inverse matrix
  // is not filled in here.
  g.view_proj.columns = {Float4{1, 0, 0, 0}, Float4{0, 1, 0, 0}, Float4{0, 0, 0, -1}, Float4{0, 0, 0.001f, 0}};
  g.screen = {static_cast<float>(width), static_cast<float>(height), 1.0f / width, 1.0f / height};
  g.cam_stars = {0, 0, 0, -1};
  g.params = {0, 1, 1, 1};
  g.params2 = {8, 0, 1, 0};
  return g;
}

// A camera at the origin looking along -z with tan(fov / 2) = tan_half on a
// size x size target, with its inverse and the pixel angle the body shader
// reads; sky_gain 0 gives a black sky.
inline GlobalsUniform camera_along_minus_z(double tan_half, uint32_t size, float sky_gain) {
  // The scale that puts the edge of the view at NDC 1. With tan_half 0.5 it is 2, so a point at x
  // = 0.5, z = -1 sits on the right edge. tan_half must be above 0.
  const float f = static_cast<float>(1.0 / tan_half);
  GlobalsUniform g;
  g.view_proj.columns = {Float4{f, 0, 0, 0}, Float4{0, f, 0, 0}, Float4{0, 0, 0, -1}, Float4{0, 0, 0.001f, 0}};
  // Takes clip (x, y, z, w) back to (x / f, y / f, -w, 1000 z). The 1000 is 1 / 0.001, so a change
  // to the near value above must be made here as well.
  g.inv_view_proj.columns = {Float4{1 / f, 0, 0, 0}, Float4{0, 1 / f, 0, 0}, Float4{0, 0, 0, 1000},
                             Float4{0, 0, -1, 0}};
  g.screen = {float(size), float(size), 1.0f / size, 1.0f / size};
  g.cam_stars = {0, 0, 0, -1};
  g.params = {0, 1, sky_gain, 1};
  // The second value is the width of one pixel at distance 1: tan_half 0.5 over 100 pixels gives
  // 0.01.
  g.params2 = {8, float(2 * tan_half / size), float(tan_half), 0};
  return g;
}

// ---- Half floats ------------------------------------------------------------------------

inline float half_to_float(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1;
  const uint32_t exponent = (h >> 10) & 0x1F;
  const uint32_t mantissa = h & 0x3FF;
  float value;
  if (exponent == 0) {
    // Zero and the subnormals, which have no implicit leading bit and count in steps of 2^-24.
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    value = mantissa == 0 ? INFINITY : NAN;
  } else {
    // Restores the implicit bit, making the mantissa a whole number from 1024 to 2047. For 0x3C00
    // that is 1024 * 2^(15 - 25) = 1.
    value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
  }
  return sign ? -value : value;
}

// Round to nearest; values beyond the half range become infinite.
inline uint16_t float_to_half(float f) {
  // NaNs collapse to one pattern; sign and payload are dropped.
  if (std::isnan(f)) return 0x7E00;
  const uint16_t sign = std::signbit(f) ? 0x8000 : 0;
  const float a = std::fabs(f);
  // 65520 lies midway between the largest half, 65504, and 65536. The tie rounds away to infinity.
  if (a >= 65520.0f) return sign | 0x7C00;
  // Subnormal results count steps of 2^-24. Rounding up to 1024 needs no special case, since
  // 0x0400 is already the bit pattern of the smallest normal half.
  if (a < std::ldexp(1.0f, -14)) return sign | static_cast<uint16_t>(std::lrint(a * std::ldexp(1.0f, 24)));
  int exponent = 0;
  const float m = std::frexp(a, &exponent);  // a = m * 2^exponent, m in [0.5, 1)
  long bits = std::lrint(m * 2048.0f);       // 11 significant bits
  // Rounding can carry into the next power of two. For 1.9999, m * 2048 rounds to 2048, so the
  // bits restart at 1024 with exponent 2 and the result is 0x4000, exactly 2.
  if (bits == 2048) {
    bits = 1024;
    ++exponent;
  }
  // frexp's exponent is one above the usual one, hence 14 and not the bias 15: 1.0 is 0.5 * 2^1,
  // giving 15 << 10 = 0x3C00.
  return sign | static_cast<uint16_t>(((exponent + 14) << 10) | (bits - 1024));
}

// ---- Render targets and read-back -----------------------------------------------------------

struct Target {
  // The target owns its texture and view. Size and format are kept beside them because read_back
  // works out its row lengths from these fields.
  gpu::Texture texture;
  gpu::TextureView view;
  uint32_t width = 0;
  uint32_t height = 0;
  WGPUTextureFormat format = WGPUTextureFormat_RGBA16Float;
};

inline uint32_t texel_bytes(WGPUTextureFormat format) {
  if (format == WGPUTextureFormat_RGBA16Float) return 8;
  if (format == RGBA32_UINT) return 16;
  // Fits the formats with four 8-bit channels. Another format with a different texel size needs
  // its own case, or read_back would size its rows wrongly.
  return 4;
}

inline Target make_target(const gpu::Context& gpu, uint32_t width, uint32_t height, WGPUTextureFormat format,
                          WGPUTextureUsage extra_usage = 0) {
  Target t;
  t.width = width;
  t.height = height;
  t.format = format;
  // CopySrc is what lets read_back copy the texture out. Targets that are also sampled or written
  // to pass those usages in extra_usage.
  t.texture = gpu::create_texture(
      gpu, {.label = "test target", .width = width, .height = height, .format = format,
            .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | extra_usage});
  t.view = gpu::create_view(t.texture, {.label = "test target view"});
  return t;
}

// Raw texel bytes, rows packed tightly.
inline std::vector<std::byte> read_back(const gpu::Context& gpu, const Target& target) {
  const uint32_t row = target.width * texel_bytes(target.format);
  // WebGPU wants each row of a texture-to-buffer copy to start at a multiple of 256 bytes. A row
  // of 65 rgba16float texels has 520 bytes and takes up 768.
  const uint32_t padded = (row + 255) / 256 * 256;
  const size_t size = size_t{padded} * target.height;
  gpu::Buffer buffer =
      gpu::create_buffer(gpu, {.label = "test readback", .size = size, .usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst});
  {
    gpu::CommandEncoder encoder(gpu, "test readback");
    encoder.copy_texture_to_buffer(target.texture, target.width, target.height, buffer, padded);
    gpu::submit(gpu, encoder.finish());
  }
  std::vector<std::byte> out;
  // On failure the result is empty, so tests that assert its size before indexing stop there.
  if (auto mapped = gpu::map_read(gpu, buffer, size); !mapped) {
    ADD_FAILURE() << "map: " << mapped.message();
    return out;
  }
  const std::span<const std::byte> bytes = gpu::mapped_bytes(buffer, size);
  for (uint32_t y = 0; y < target.height; ++y) {
    // Copies the texels of a row and skips its padding. This has to happen before unmap, which
    // ends access to the mapped bytes.
    out.insert(out.end(), bytes.begin() + size_t{y} * padded, bytes.begin() + size_t{y} * padded + row);
  }
  gpu::unmap(buffer);
  return out;
}

// RGBA per texel as floats: rgba16float and rgba8unorm (as 0..255) targets.
inline std::vector<float> read_floats(const gpu::Context& gpu, const Target& target) {
  const std::vector<std::byte> bytes = read_back(gpu, target);
  std::vector<float> out;
  if (target.format == WGPUTextureFormat_RGBA16Float) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      uint16_t h;
      // memcpy avoids an unaligned or aliased read. An empty read-back skips the loop altogether.
      std::memcpy(&h, bytes.data() + i, 2);
      out.push_back(half_to_float(h));
    }
  } else {
    // Other formats come out one float per byte in memory order, so this does not suit 32-bit
    // integer targets; read_words does.
    for (std::byte b : bytes) out.push_back(static_cast<float>(std::to_integer<uint8_t>(b)));
  }
  return out;
}

inline std::vector<uint32_t> read_words(const gpu::Context& gpu, const Target& target) {
  const std::vector<std::byte> bytes = read_back(gpu, target);
  // One word per 8-bit RGBA texel, four per RGBA32_UINT texel, in the host's byte order.
  std::vector<uint32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// One pass on `target`, cleared to `clear`: binds group 0, an optional vertex
// buffer, and draws.
struct Draw {
  // The pointers are borrowed and must stay valid until render returns. Without vertices the
  // shader has to derive positions from the vertex index; the default count of 3 is one triangle.
  const gpu::RenderPipeline* pipeline = nullptr;
  const gpu::BindGroup* bind_group = nullptr;
  const gpu::Buffer* vertices = nullptr;
  uint32_t vertex_count = 3;
  uint32_t instance_count = 1;
};

inline void render(const gpu::Context& gpu, const Target& target, std::optional<WGPUColor> clear,
                   std::initializer_list<Draw> draws) {
  gpu::CommandEncoder encoder(gpu, "test frame");
  {
    // The draws share this pass in list order, so blended ones build on each other. Without a
    // clear value the pass starts from what the target already holds. The inner block ends the
    // pass object's life before finish(), as WebGPU does not accept an encoder with an open pass.
    gpu::RenderPass pass = encoder.begin_render_pass("test pass", target.view, clear);
    for (const Draw& d : draws) {
      pass.set_pipeline(*d.pipeline);
      pass.set_bind_group(0, *d.bind_group);
      if (d.vertices != nullptr) pass.set_vertex_buffer(0, *d.vertices);
      pass.draw(d.vertex_count, d.instance_count);
    }
  }
  gpu::submit(gpu, encoder.finish());
}

// Alpha starts at 1, which lets tests see whether a blend state leaves the target's alpha alone.
inline constexpr WGPUColor OPAQUE_BLACK = {0.0, 0.0, 0.0, 1.0};
inline constexpr WGPUColor TRANSPARENT = {0.0, 0.0, 0.0, 0.0};

}  // namespace kc::shader_test
