// Every shader module compiles as the renderer assembles it, and every
// pipeline built from it matches its bind-group layout and vertex layout,
// with no validation error.

#include <string>

#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

// Adds nothing to the base fixture but a suite name of its own; the checks sit inside compile and
// make_pipeline.
class ShaderModulesTest : public ShaderTest {};

// The compiled modules are dropped at once, since the expectations inside compile are the whole
// test.
TEST_F(ShaderModulesTest, SceneModulesCompileAfterThePrelude) {
  for (const char* name : {"sky", "stars", "orbit", "galaxy"}) {
    SCOPED_TRACE(name);
    compile(gpu(), name, scene_source(module_text(name)));
  }
  // The prelude declares helpers only; it is a valid module by itself.
  compile(gpu(), "prelude", module_text("prelude"));
}

TEST_F(ShaderModulesTest, PostAndTextModulesStandAlone) {
  for (const char* name : {"post", "text"}) {
    SCOPED_TRACE(name);
    const std::string text = module_text(name);
    // Compiled without the prelude, so the text must bring whatever it uses. The search confirms
    // that it does not define pcg3d.
    EXPECT_EQ(text.find("fn pcg3d"), std::string::npos);
    compile(gpu(), name, text);
  }
}

// Each pipeline pairs a module with the layout it is drawn with, so a binding that differs in
// type, number or visibility raises a validation error. The pipelines themselves are thrown away.
TEST_F(ShaderModulesTest, PipelinesOfTheSceneModules) {
  const gpu::BindGroupLayout globals = globals_layout(gpu());
  const gpu::BindGroupLayout sky = sky_layout(gpu());
  const gpu::BindGroupLayout galaxy = galaxy_layout(gpu());

  const gpu::ShaderModule sky_module = compile(gpu(), "sky", scene_source(module_text("sky")));
  make_pipeline(gpu(), sky_module, sky, {.label = "sky"});

  const gpu::ShaderModule stars = compile(gpu(), "stars", scene_source(module_text("stars")));
  // Two vec4 attributes fill the 32-byte stride, stepping once per instance by default.
  make_pipeline(gpu(), stars, globals,
                {.label = "stars", .vertex_stride = 32, .attribute_count = 2, .blend = ADDITIVE});

  const gpu::ShaderModule orbit = compile(gpu(), "orbit", scene_source(module_text("orbit")));
  // Same record size as the stars, but each line end is a record of its own, so the buffer steps
  // per vertex.
  make_pipeline(gpu(), orbit, globals,
                {.label = "orbits", .vertex_stride = 32, .step = WGPUVertexStepMode_Vertex, .attribute_count = 2,
                 .topology = WGPUPrimitiveTopology_LineList, .blend = ADDITIVE});

  const gpu::ShaderModule galaxy_module = compile(gpu(), "galaxy", scene_source(module_text("galaxy")));
  make_pipeline(gpu(), galaxy_module, galaxy, {.label = "galaxy"});
}

TEST_F(ShaderModulesTest, PipelinesOfThePostAndTextModules) {
  const gpu::BindGroupLayout post = post_layout(gpu());
  const gpu::BindGroupLayout text = text_layout(gpu());
  const gpu::ShaderModule post_module = compile(gpu(), "post", module_text("post"));
  const gpu::ShaderModule text_module = compile(gpu(), "text", module_text("text"));

  // One module serves three fragment entry points. The bloom steps keep the default rgba16float
  // target, while tone mapping writes 8-bit formats.
  make_pipeline(gpu(), post_module, post, {.label = "bloom down", .fragment_entry = "fs_down"});
  make_pipeline(gpu(), post_module, post, {.label = "bloom up", .fragment_entry = "fs_up", .blend = ADDITIVE});
  make_pipeline(gpu(), post_module, post,
                {.label = "tonemap screenshot", .fragment_entry = "fs_tonemap", .format = WGPUTextureFormat_RGBA8Unorm});
  // Surface formats (bgra8unorm-srgb does not exist in compatibility mode).
  for (WGPUTextureFormat format :
       {WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm}) {
    // Names the format in a failure, since the labels are the same in each round.
    SCOPED_TRACE(static_cast<int>(format));
    make_pipeline(gpu(), post_module, post, {.label = "tonemap", .fragment_entry = "fs_tonemap", .format = format});
    // Three vec4 attributes make up the 48-byte stride.
    make_pipeline(gpu(), text_module, text,
                  {.label = "hud", .vertex_stride = 48, .attribute_count = 3, .format = format, .blend = PREMULTIPLIED});
  }
}

}  // namespace
}  // namespace kc::shader_test
