// Orbit lines add their premultiplied colour onto the scene and are clipped
// where they pass behind the camera.

#include <vector>

#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

constexpr uint32_t SIZE = 64;

class OrbitTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (HasFatalFailure()) return;
    module_ = compile(gpu(), "orbit", scene_source(module_text("orbit")));
    layout_ = globals_layout(gpu());
    pipeline_ = make_pipeline(gpu(), module_, layout_,
                              {.label = "orbits", .vertex_stride = 32, .step = WGPUVertexStepMode_Vertex,
                               .attribute_count = 2, .topology = WGPUPrimitiveTopology_LineList, .blend = ADDITIVE});
  }

  std::vector<float> draw(const std::vector<LineVertex>& vertices) {
    const GlobalsUniform g = looking_down_minus_z(SIZE, SIZE);
    const gpu::Buffer uniform = uniform_buffer(gpu(), g);
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "globals bg", layout_, entries);
    const gpu::Buffer buffer = vertex_buffer(gpu(), vertices);
    const Target target = make_target(gpu(), SIZE, SIZE, WGPUTextureFormat_RGBA16Float);
    render(gpu(), target, OPAQUE_BLACK,
           {{.pipeline = &pipeline_, .bind_group = &group, .vertices = &buffer,
             .vertex_count = static_cast<uint32_t>(vertices.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    return read_floats(gpu(), target);
  }

  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
};

// Half a pixel off the centre lines, so each line covers one row or column.
constexpr float HALF_PIXEL = 1.0f / SIZE;

TEST_F(OrbitTest, LineAddsItsColourAndKeepsTheAlpha) {
  const Float4 colour{0.2f, 0.4f, 0.6f, 0.5f};
  const std::vector<float> rgba = draw({{{-0.5f, HALF_PIXEL, -1, 0}, colour}, {{0.5f, HALF_PIXEL, -1, 0}, colour}});
  ASSERT_EQ(rgba.size(), size_t{SIZE} * SIZE * 4);
  // NDC y = 1/64 is the centre of row 31; x from -0.5 to 0.5 is columns 16 to 47.
  for (uint32_t y = 0; y < SIZE; ++y) {
    for (uint32_t x = 0; x < SIZE; ++x) {
      const float* px = &rgba[(y * SIZE + x) * 4];
      ASSERT_EQ(px[3], 1.0f) << "alpha untouched at " << x << ", " << y;
      if (y == 31 && x >= 17 && x <= 46) {
        ASSERT_NEAR(px[0], 0.2f, 1e-3f);
        ASSERT_NEAR(px[1], 0.4f, 1e-3f);
        ASSERT_NEAR(px[2], 0.6f, 1e-3f);
      } else if (y != 31 || x < 15 || x > 48) {
        ASSERT_EQ(px[0] + px[1] + px[2], 0.0f) << "pixel " << x << ", " << y;
      }
    }
  }
}

TEST_F(OrbitTest, LineThroughTheCameraPlaneIsClipped) {
  // From 1 ahead (0.5 above the axis) to 1 behind: the visible part runs
  // from row 16 up off the top of the screen, inside column 32 (its x stays a
  // 64th of its y); nothing of it may wrap into the lower half.
  const Float4 colour{1, 1, 1, 1};
  const float x = 0.5f / 64;
  const std::vector<float> rgba = draw({{{x, 0.5f, -1, 0}, colour}, {{x, 0.5f, 1, 0}, colour}});
  ASSERT_EQ(rgba.size(), size_t{SIZE} * SIZE * 4);
  for (uint32_t y = 0; y < SIZE; ++y) {
    const float v = rgba[(y * SIZE + 32) * 4];
    if (y <= 14) {
      EXPECT_NEAR(v, 1.0f, 2e-3f) << "row " << y;
    } else if (y >= 17) {
      EXPECT_EQ(v, 0.0f) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace kc::shader_test
