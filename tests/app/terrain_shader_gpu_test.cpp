// The body shader's terrain height against the CPU ground height: both sides
// must draw and clamp the camera to the same ground. The shader's functions are
// driven by a small probe appended to the body module.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "../render/shader_gpu_harness.h"
#include "sim/terrain.h"

namespace kc::shader_test {
namespace {

using TerrainShaderTest = ShaderTest;

// Must equal the 32u written out in the probe's fs_cases, which turns a pixel position back into a
// case index. The target is this many pixels on each side, so one draw evaluates 32 * 32 = 1024
// cases.
constexpr uint32_t CASE_WIDTH = 32;

// Appended to the body module: one terrain height per pixel, as raw bits.
constexpr std::string_view TERRAIN_PROBE = R"(
struct TerrainCase {
  dir: vec4<f32>,     // unit direction; w: octaves
  params: vec4<f32>,  // kind, seed, sea level, craters
};
@group(0) @binding(9) var<storage, read> cases: array<TerrainCase>;

@vertex
fn vs_cases(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(fullscreen_pos(vi), 0.0, 1.0);
}

@fragment
fn fs_cases(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<u32> {
  let c = cases[u32(pos.y) * 32u + u32(pos.x)];
  t_kind = i32(c.params.x + 0.5);
  t_seed = c.params.y;
  t_sea_level = c.params.z;
  t_craters = c.params.w;
  let oct = i32(c.dir.w + 0.5);
  return vec4<u32>(bitcast<u32>(terrain(c.dir.xyz, oct)), bitcast<u32>(terrain_raw(c.dir.xyz, oct)), 0u, 1u);
}
)";

TEST_F(TerrainShaderTest, TerrainHeightMatchesTheCpuGroundHeight) {
  // Uploaded byte for byte as the probe's TerrainCase, so the field order and the two four-float
  // vectors must match the WGSL struct.
  struct Case {
    Float4 dir, params;
  };
  const TerrainParams sets[] = {
      {1, 1, 12.3f, 0.0f, 1.0f},    // barren, cratered
      {1, 3, 0.48f, 0.56f, 0.0f},   // terra with a sea
      {1, 4, 55.5f, 0.9f, 0.0f},    // ocean world: mostly sea floor
      {1, 6, 77.7f, 0.4f, 0.3f},    // lava world with craters
      {1, 5, 93.1f, 0.0f, 0.6f},    // ice world
  };
  const int octaves[] = {2, 7, 11};
  std::vector<Case> cases;
  // Kept parallel to cases, so that the CPU side gets the original parameters and integer octave
  // count for the same index.
  std::vector<TerrainParams> case_params;
  std::vector<int> case_octaves;
  uint32_t k = 0;
  while (cases.size() < CASE_WIDTH * CASE_WIDTH) {
    // Directions spread over the sphere by the golden angle.
    const uint32_t j = k % 200;
    // Heights z step evenly from 0.995 down to -0.995, so r never reaches zero and no direction
    // falls exactly on a pole.
    const double z = 1 - 2 * (j + 0.5) / 200.0, r = std::sqrt(1 - z * z), a = 2.39996323 * j;
    const Float3 dir{float(r * std::cos(a)), float(z), float(r * std::sin(a))};
    // The set changes every 200 cases while the octaves change with each one. Cases 1000 to 1023
    // return to the first set and its first 24 directions with other octaves: direction 0 had 2 in
    // case 0 and has 7 in case 1000.
    const TerrainParams& p = sets[(k / 200) % std::size(sets)];
    const int oct = octaves[k % std::size(octaves)];
    cases.push_back({{dir.x, dir.y, dir.z, float(oct)}, {float(p.kind), p.seed, p.sea_level, p.craters}});
    case_params.push_back(p);
    case_octaves.push_back(oct);
    ++k;
  }

  const gpu::ShaderModule probe =
      compile(gpu(), "terrain probe", scene_source(module_text("body") + std::string(TERRAIN_PROBE)));
  // Slot 9 has to agree with the probe's @binding(9) and with the bind group entry below.
  const WGPUBindGroupLayoutEntry entries[] = {gpu::read_only_storage_entry(9, gpu::FRAGMENT)};
  const gpu::BindGroupLayout layout = gpu::create_bind_group_layout(gpu(), "terrain probe bgl", entries);
  const gpu::PipelineLayout pipeline_layout = gpu::create_pipeline_layout(gpu(), "terrain probe layout", layout);
  // An unsigned integer target carries the float bits through unchanged, with no blending or
  // rounding.
  const gpu::RenderPipeline pipeline = gpu::create_render_pipeline(
      gpu(), {.label = "terrain probe", .layout = &pipeline_layout, .module = &probe, .vertex_entry = "vs_cases",
              .fragment_entry = "fs_cases", .target_format = RGBA32_UINT});
  // Stops here on a shader or pipeline error, which would otherwise show up as wrong heights.
  ASSERT_TRUE(no_gpu_errors(gpu()));
  const gpu::Buffer buffer = gpu::create_buffer_with_data(gpu(), "terrain cases", WGPUBufferUsage_Storage,
                                                          std::as_bytes(std::span(cases)));
  const WGPUBindGroupEntry bind[] = {gpu::bind(9, buffer)};
  const gpu::BindGroup group = gpu::create_bind_group(gpu(), "terrain probe bg", layout, bind);
  const Target target = make_target(gpu(), CASE_WIDTH, CASE_WIDTH, RGBA32_UINT);
  render(gpu(), target, TRANSPARENT, {{.pipeline = &pipeline, .bind_group = &group}});
  const std::vector<uint32_t> words = read_words(gpu(), target);
  ASSERT_EQ(words.size(), cases.size() * 4);

  double worst = 0;
  size_t worst_case = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Rebuilt from the uploaded floats, so both sides start from the same rounded direction.
    const Float3 dir{cases[i].dir.x, cases[i].dir.y, cases[i].dir.z};
    float height, raw;
    // Four words per pixel in row order, the first two holding terrain and terrain_raw. Case 37 is
    // pixel (5, 1), read from words 148 and 149.
    std::memcpy(&height, &words[i * 4], 4);
    std::memcpy(&raw, &words[i * 4 + 1], 4);
    const double cpu_height = terrain_height(case_params[i], dir, case_octaves[i]);
    const double cpu_raw = terrain_raw(case_params[i], dir, case_octaves[i]);
    const double diff = std::max(std::abs(height - cpu_height), std::abs(raw - cpu_raw));
    if (diff > worst) {
      worst = diff;
      worst_case = i;
    }
  }
  std::cout << "largest terrain difference " << worst << " (case " << worst_case << ")\n";
  // An absolute limit on the larger of the two differences over all cases.
  EXPECT_LE(worst, 1e-5);
}

}  // namespace
}  // namespace kc::shader_test
