// The sky module reads the galaxy cube along each pixel's view direction. The
// cube faces are drawn the way the galaxy faces are (a 2-D view of one layer,
// the texel at clip position (u, v) looking along fwd + u right + v up, with
// the face vectors of the frame renderer), so this also proves that the
// galaxy faces and the sky agree on every face's orientation.

#include <array>
#include <vector>

#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

struct FaceVectors {
  Float4 right, up, fwd;
};
// Layer order +X, -X, +Y, -Y, +Z, -Z.
constexpr std::array<FaceVectors, 6> FACES = {{
    {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
    {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}},
    {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}},
    {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
    {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}},
}};

constexpr uint32_t FACE_SIZE = 8;

// Writes (layer + 1, texel x, texel y) into every texel of a face.
constexpr std::string_view FACE_FILL = R"(
@group(0) @binding(0) var<uniform> layer: vec4<f32>;

@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(fullscreen_pos(vi), 0.0, 1.0);
}

@fragment
fn fs_main(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<f32> {
  return vec4<f32>(layer.x + 1.0, floor(pos.x), floor(pos.y), 1.0);
}
)";

class SkyTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (HasFatalFailure()) return;
    cube_ = gpu::create_texture(gpu(), {.label = "galaxy cube", .width = FACE_SIZE, .height = FACE_SIZE, .layers = 6,
                                        .format = WGPUTextureFormat_RGBA16Float,
                                        .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment,
                                        .binding_view = WGPUTextureViewDimension_Cube});
    cube_view_ = gpu::create_view(
        cube_, {.label = "cube view", .dimension = WGPUTextureViewDimension_Cube, .base_layer = 0, .layer_count = 6});

    const gpu::ShaderModule fill = compile(gpu(), "face fill", scene_source(FACE_FILL));
    const gpu::BindGroupLayout fill_layout = galaxy_layout(gpu());
    const gpu::RenderPipeline fill_pipeline = make_pipeline(gpu(), fill, fill_layout, {.label = "face fill"});
    for (uint32_t layer = 0; layer < 6; ++layer) {
      const Float4 index{static_cast<float>(layer), 0, 0, 0};
      const gpu::Buffer uniform = uniform_buffer(gpu(), index);
      const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform)};
      const gpu::BindGroup group = gpu::create_bind_group(gpu(), "face bg", fill_layout, entries);
      Target face;
      face.width = face.height = FACE_SIZE;
      face.view = gpu::create_view(
          cube_, {.label = "cube face", .dimension = WGPUTextureViewDimension_2D, .base_layer = layer, .layer_count = 1});
      render(gpu(), face, OPAQUE_BLACK, {{.pipeline = &fill_pipeline, .bind_group = &group}});
    }

    module_ = compile(gpu(), "sky", scene_source(module_text("sky")));
    layout_ = sky_layout(gpu());
    pipeline_ = make_pipeline(gpu(), module_, layout_, {.label = "sky"});
    sampler_ = gpu::create_sampler(gpu(), {.label = "linear clamp"});
    ASSERT_TRUE(no_gpu_errors(gpu()));
  }

  // The sky of a 1 x 1 target whose one pixel looks along d.
  std::array<float, 4> look(const Float4& d, float gain) {
    GlobalsUniform g;
    // h = inv_view_proj x (0, 0, 0.5, 1) = (d, 1).
    g.inv_view_proj.columns = {Float4{}, Float4{}, Float4{}, Float4{d.x, d.y, d.z, 1}};
    g.params = {0, 1, gain, 1};
    const gpu::Buffer uniform = uniform_buffer(gpu(), g);
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform), gpu::bind(1, cube_view_), gpu::bind(2, sampler_)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "sky bg", layout_, entries);
    const Target target = make_target(gpu(), 1, 1, WGPUTextureFormat_RGBA16Float);
    render(gpu(), target, TRANSPARENT, {{.pipeline = &pipeline_, .bind_group = &group}});
    const std::vector<float> rgba = read_floats(gpu(), target);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
  }

  gpu::Texture cube_;
  gpu::TextureView cube_view_;
  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
  gpu::Sampler sampler_;
};

TEST_F(SkyTest, EachDirectionSeesTheFaceTexelThatLooksAlongIt) {
  const std::array<std::array<uint32_t, 2>, 4> texels = {{{0, 0}, {7, 0}, {3, 5}, {7, 7}}};
  for (uint32_t layer = 0; layer < 6; ++layer) {
    const FaceVectors& f = FACES[layer];
    for (const auto& [tx, ty] : texels) {
      SCOPED_TRACE(testing::Message() << "layer " << layer << " texel " << tx << ", " << ty);
      // The clip position of the texel's centre, y up.
      const float u = (tx + 0.5f) / FACE_SIZE * 2 - 1;
      const float v = 1 - (ty + 0.5f) / FACE_SIZE * 2;
      const Float4 d{f.fwd.x + u * f.right.x + v * f.up.x, f.fwd.y + u * f.right.y + v * f.up.y,
                     f.fwd.z + u * f.right.z + v * f.up.z, 0};
      const std::array<float, 4> seen = look(d, 1.0f);
      EXPECT_NEAR(seen[0], layer + 1.0f, 1e-3f);
      EXPECT_NEAR(seen[1], static_cast<float>(tx), 1e-3f);
      EXPECT_NEAR(seen[2], static_cast<float>(ty), 1e-3f);
      EXPECT_EQ(seen[3], 1.0f);
    }
  }
}

TEST_F(SkyTest, SkyGainScalesTheBackground) {
  const std::array<float, 4> seen = look({0.1f, 0.2f, -1, 0}, 0.25f);
  EXPECT_NEAR(seen[0], 6 * 0.25f, 1e-3f);
  EXPECT_EQ(seen[3], 1.0f) << "the sky replaces the target, alpha 1";
}

}  // namespace
}  // namespace kc::shader_test
