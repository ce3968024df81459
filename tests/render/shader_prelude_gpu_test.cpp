// The prelude's helpers on the GPU against CPU versions written from the same
// formulas: the hash bit for bit, the noise to float rounding.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

// ---- CPU references --------------------------------------------------------------

struct U3 {
  uint32_t x, y, z;
};
struct F3 {
  float x, y, z;
};

// PCG3D as the terrain code computes it (wrapping 32-bit arithmetic).
U3 pcg3d(U3 v) {
  // Each component goes through its own linear congruential step first, so input (0, 0, 0) still
  // enters the mixing as 1013904223 in all three.
  v.x = v.x * 1664525u + 1013904223u;
  v.y = v.y * 1664525u + 1013904223u;
  v.z = v.z * 1664525u + 1013904223u;
  // Order matters here: v.y is updated with the new v.x, and v.z with the new v.x and v.y.
  // Reordering these lines, or computing them from a saved copy, gives a different hash.
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  // Products carry changes only towards the high bits, so the high half is folded back into the
  // low half before the second round of mixing.
  v.x ^= v.x >> 16;
  v.y ^= v.y >> 16;
  v.z ^= v.z >> 16;
  v.x += v.y * v.z;
  v.y += v.z * v.x;
  v.z += v.x * v.y;
  return v;
}

// The casts wrap negative cells modulo 2^32, so -1 hashes as 4294967295 and cells on both sides of
// zero get distinct inputs.
F3 hash31i(int32_t x, int32_t y, int32_t z) {
  const U3 h = pcg3d({static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z)});
  // As a float this rounds to 2^-32, and a hash of 4294967295 rounds up to 2^32, so the largest
  // result is exactly 1.0: the range is closed, [0, 1].
  const float scale = static_cast<float>(1.0 / 4294967295.0);
  return {static_cast<float>(h.x) * scale, static_cast<float>(h.y) * scale, static_cast<float>(h.z) * scale};
}

// The two-product form returns exactly a at t = 0 and exactly b at t = 1, which a + (b - a) * t
// does not guarantee for b.
float mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// Gradient noise: blends, over the eight corners of the cell around p, the dot product of a hashed
// gradient with the offset from that corner. At a lattice point f and u are zero, so the one
// corner with any weight contributes zero.
float gnoise(F3 p) {
  // floor rather than truncation keeps f in the unit cell for negative input: -11.3 gives cell -12
  // and fraction 0.7, where a plain cast would give -11 and -0.3.
  const F3 i{std::floor(p.x), std::floor(p.y), std::floor(p.z)};
  const F3 f{p.x - i.x, p.y - i.y, p.z - i.z};
  // Quintic fade with zero first and second derivatives at 0 and 1, so neighbouring cells join
  // smoothly; fade(0.5) = 0.125 * 4 = 0.5.
  auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
  const F3 u{fade(f.x), fade(f.y), fade(f.z)};
  const int32_t cx = static_cast<int32_t>(i.x), cy = static_cast<int32_t>(i.y), cz = static_cast<int32_t>(i.z);
  // The hash is mapped from [0, 1] to [-1, 1] per component and used as the gradient without
  // normalising, so gradient lengths vary between corners.
  auto corner = [&](int ox, int oy, int oz) {
    const F3 g = hash31i(cx + ox, cy + oy, cz + oz);
    return (g.x * 2.0f - 1.0f) * (f.x - ox) + (g.y * 2.0f - 1.0f) * (f.y - oy) + (g.z * 2.0f - 1.0f) * (f.z - oz);
  };
  const float x00 = mix(corner(0, 0, 0), corner(1, 0, 0), u.x);
  const float x10 = mix(corner(0, 1, 0), corner(1, 1, 0), u.x);
  const float x01 = mix(corner(0, 0, 1), corner(1, 0, 1), u.x);
  const float x11 = mix(corner(0, 1, 1), corner(1, 1, 1), u.x);
  return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z) * 1.6f;
}

// Value noise: blends only the x component of each corner's hash. The weights are non-negative and
// sum to 1, so the result stays within [0, 1] up to rounding.
float vnoise(F3 p) {
  const F3 i{std::floor(p.x), std::floor(p.y), std::floor(p.z)};
  const F3 f{p.x - i.x, p.y - i.y, p.z - i.z};
  // Cubic fade, not gnoise's quintic one: the slope is zero at both ends but the second derivative
  // is not. The two must not be swapped or shared.
  auto fade = [](float t) { return t * t * (3.0f - 2.0f * t); };
  const F3 u{fade(f.x), fade(f.y), fade(f.z)};
  const int32_t cx = static_cast<int32_t>(i.x), cy = static_cast<int32_t>(i.y), cz = static_cast<int32_t>(i.z);
  auto corner = [&](int ox, int oy, int oz) { return hash31i(cx + ox, cy + oy, cz + oz).x; };
  const float x00 = mix(corner(0, 0, 0), corner(1, 0, 0), u.x);
  const float x10 = mix(corner(0, 1, 0), corner(1, 1, 0), u.x);
  const float x01 = mix(corner(0, 0, 1), corner(1, 0, 1), u.x);
  const float x11 = mix(corner(0, 1, 1), corner(1, 1, 1), u.x);
  return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z);
}

F3 step(F3 p, float scale, F3 offset) { return {p.x * scale + offset.x, p.y * scale + offset.y, p.z * scale + offset.z}; }

// The amplitudes 0.5, 0.25, ... are not divided out, unlike in vfbm and ridged; four octaves sum
// to a weight of 0.9375.
float fbm(F3 p, int octaves) {
  float a = 0.5f, s = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    s += a * gnoise(p);
    // The offset moves each octave to another part of the lattice. Without it p = (0, 0, 0) would
    // stay put and every octave would be zero there; with it the second octave samples (17.1,
    // -3.7, 9.2).
    p = step(p, 2.03f, {17.1f, -3.7f, 9.2f});
    a *= 0.5f;
  }
  return s;
}

// Dividing by the summed amplitudes keeps the range of vnoise. With one octave this is 0.5 * v /
// 0.5 = v, which NoiseMatchesTheCpuFormulas relies on. octaves must be at least 1, since zero
// would divide 0 by 0.
float vfbm(F3 p, int octaves) {
  float a = 0.5f, s = 0.0f, n = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    s += a * vnoise(p);
    n += a;
    p = step(p, 2.07f, {5.3f, 1.7f, -8.1f});
    a *= 0.5f;
  }
  return s / n;
}

float ridged(F3 p, int octaves) {
  float a = 0.5f, s = 0.0f, w = 1.0f, n = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    // k peaks at 1 where the noise crosses zero, which forms the ridges. Should |gnoise| exceed 1,
    // k turns negative, but squaring it keeps r non-negative.
    const float k = 1.0f - std::fabs(gnoise(p));
    const float r = k * k;
    s += a * r * w;
    n += a;
    // Set after s has used the old weight, so each octave is damped by the one before it: r = 0.5
    // gives 0.8, and r of 0.625 or more gives the full 1. n ignores w, so damping lowers the
    // result instead of being normalised away.
    w = std::clamp(1.6f * r, 0.0f, 1.0f);
    p = step(p, 2.11f, {-7.3f, 4.1f, 2.9f});
    a *= 0.5f;
  }
  return s / n;
}

// ---- GPU side ------------------------------------------------------------------------

// Test entry points appended to the prelude; each writes raw bits per pixel.
constexpr std::string_view PROBES = R"(
@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  return vec4<f32>(fullscreen_pos(vi), 0.0, 1.0);
}

fn hash_input(px: vec2<u32>) -> vec3<u32> {
  return vec3<u32>(px.x * 0x9E3779B9u, px.y * 0x85EBCA6Bu + px.x, (px.x ^ (px.y << 7u)) * 0xC2B2AE35u);
}

fn lattice(px: vec2<u32>) -> vec3<i32> {
  return vec3<i32>(i32(px.x) - 32, i32(px.y) - 32, i32(px.x) - i32(px.y));
}

fn noise_point(px: vec2<u32>) -> vec3<f32> {
  let x = f32(px.x);
  let y = f32(px.y);
  return vec3<f32>(x * 0.37 - 11.3, y * 0.53 - 17.1, (x + y) * 0.11 + 0.25);
}

@fragment
fn fs_pcg(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<u32> {
  return vec4<u32>(pcg3d(hash_input(vec2<u32>(pos.xy))), 0u);
}

@fragment
fn fs_hash(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<u32> {
  return vec4<u32>(bitcast<vec3<u32>>(hash31i(lattice(vec2<u32>(pos.xy)))), 0u);
}

@fragment
fn fs_noise(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<u32> {
  let p = noise_point(vec2<u32>(pos.xy));
  return bitcast<vec4<u32>>(vec4<f32>(gnoise(p), vnoise(p), fbm(p, 4), ridged(p, 5)));
}

@fragment
fn fs_noise2(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<u32> {
  let px = vec2<u32>(pos.xy);
  let p = noise_point(px);
  let on_lattice = gnoise(vec3<f32>(lattice(px)));
  return bitcast<vec4<u32>>(vec4<f32>(vfbm(p, 3), vfbm(p, 1) - vnoise(p), on_lattice, 0.0));
}

@fragment
fn fs_geometry(@builtin(position) pos: vec4<f32>) -> @location(0) vec4<u32> {
  let i = u32(pos.x);
  var r = vec2<f32>(0.0);
  switch i {
    case 0u: { r = ray_sphere(vec3<f32>(0.2, 0.1, -0.3), vec3<f32>(0.0, 0.0, 1.0), 1.0); }
    case 1u: { r = ray_sphere(vec3<f32>(0.0, 2.0, -3.0), vec3<f32>(0.0, 0.0, 1.0), 1.0); }
    case 2u: { r = ray_sphere_c(vec3<f32>(0.0, 0.0, 1.0), vec3<f32>(0.0, 0.0, -1.0), 0.0); }
    case 3u: { r = ray_sphere_c(vec3<f32>(0.0, 0.0, 1.0), vec3<f32>(0.0, 0.0, 1.0), 0.0); }
    case 4u: { r = ray_sphere_c(vec3<f32>(0.0, 0.0, 1.0001), vec3<f32>(0.0, 0.0, -1.0), 2.00010001e-4); }
    case 5u: { r = ray_sphere_c(vec3<f32>(0.0, 3.0, 0.0), vec3<f32>(1.0, 0.0, 0.0), 8.0); }
    case 6u, 7u, 8u, 9u, 10u, 11u: { r = quad_corner(i - 6u); }
    case 12u, 13u, 14u: { r = fullscreen_pos(i - 12u); }
    default: {}
  }
  return vec4<u32>(bitcast<vec2<u32>>(r), 0u, 0u);
}
)";

// Googletest builds a new fixture for each test, so module_ is shared only between probe calls
// within one test.
class PreludeTest : public ShaderTest {
 protected:
  // Renders one probe entry point over a size x size (or size x 1) target.
  std::vector<uint32_t> probe(std::string_view entry, uint32_t width, uint32_t height) {
    // Compiled on the first call and kept, so a test that draws two entry points compiles the
    // probes once.
    if (!module_) module_ = compile(gpu(), "prelude probes", scene_source(PROBES));
    const gpu::BindGroupLayout layout = globals_layout(gpu());
    // An unsigned integer target stores the shader's words unchanged; a float or normalised format
    // could convert them and spoil the bitwise comparison.
    const gpu::RenderPipeline pipeline =
        make_pipeline(gpu(), module_, layout, {.label = "probe", .fragment_entry = entry, .format = RGBA32_UINT});
    // Zeroed globals only fill the binding that the layout expects; the probe entry points take
    // their input from the pixel position.
    const GlobalsUniform globals{};
    const gpu::Buffer uniform = uniform_buffer(gpu(), globals);
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "probe bg", layout, entries);
    const Target target = make_target(gpu(), width, height, RGBA32_UINT);
    render(gpu(), target, TRANSPARENT, {{.pipeline = &pipeline, .bind_group = &group}});
    // A GPU error is recorded but does not stop the test, so callers check the word count before
    // indexing.
    EXPECT_TRUE(no_gpu_errors(gpu()));
    return read_words(gpu(), target);
  }

  // Undoes the bitcast to u32 that the float probes apply before writing.
  static float f(uint32_t bits) { return std::bit_cast<float>(bits); }

  gpu::ShaderModule module_;
};

// Centred by the shader's offset of 32, this covers lattice x and y from -32 to 31 and z = x - y
// from -63 to 63, so both signs are tested.
constexpr uint32_t N = 64;

// Must stay identical to hash_input in PROBES, wrapping included. Pixel (1, 0) gives (0x9E3779B9,
// 1, 0xC2B2AE35). As x is below 128, x ^ (y << 7) differs for every pixel.
U3 hash_input(uint32_t x, uint32_t y) {
  return {x * 0x9E3779B9u, y * 0x85EBCA6Bu + x, (x ^ (y << 7)) * 0xC2B2AE35u};
}

// Must match noise_point in PROBES. Pixel (10, 20) gives (-7.6, -6.5, 3.55); over the grid x and y
// run through zero, which exercises floor on negative input.
F3 noise_point(uint32_t x, uint32_t y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return {fx * 0.37f - 11.3f, fy * 0.53f - 17.1f, (fx + fy) * 0.11f + 0.25f};
}

TEST_F(PreludeTest, Pcg3dMatchesTheCpuBitForBit) {
  const std::vector<uint32_t> words = probe("fs_pcg", N, N);
  ASSERT_EQ(words.size(), N * N * 4);
  int mismatches = 0;
  for (uint32_t y = 0; y < N; ++y) {
    for (uint32_t x = 0; x < N; ++x) {
      const U3 want = pcg3d(hash_input(x, y));
      const uint32_t* got = &words[(y * N + x) * 4];
      if (got[0] != want.x || got[1] != want.y || got[2] != want.z) {
        // Only the first five mismatches are printed, while the count goes on over the whole
        // image.
        if (++mismatches <= 5) ADD_FAILURE() << "pcg3d differs at pixel " << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Pixel (0, 0) hashes (0, 0, 0).
  EXPECT_EQ(words[0], pcg3d({0, 0, 0}).x);
}

TEST_F(PreludeTest, Hash31iScalesThePcg3dOfTheTwosComplementPattern) {
  const std::vector<uint32_t> words = probe("fs_hash", N, N);
  ASSERT_EQ(words.size(), N * N * 4);
  for (uint32_t y = 0; y < N; ++y) {
    for (uint32_t x = 0; x < N; ++x) {
      const int32_t cx = static_cast<int32_t>(x) - 32, cy = static_cast<int32_t>(y) - 32;
      const F3 want = hash31i(cx, cy, cx - cy);
      const uint32_t* got = &words[(y * N + x) * 4];
      const float want_c[3] = {want.x, want.y, want.z};
      for (int c = 0; c < 3; ++c) {
        // The u32-to-float conversion may round either way on the GPU.
        const int64_t ulps = static_cast<int64_t>(got[c]) - static_cast<int64_t>(std::bit_cast<uint32_t>(want_c[c]));
        // For non-negative floats the bit patterns sort like the values, so their difference
        // counts representable steps. Widening to 64 bits first keeps the unsigned subtraction
        // from wrapping.
        ASSERT_LE(std::abs(ulps), 1) << "hash31i(" << cx << ", " << cy << ", " << cx - cy << ")[" << c << "]";
        ASSERT_GE(f(got[c]), 0.0f);
        ASSERT_LE(f(got[c]), 1.0f);
      }
    }
  }
  // (32, 32) is the lattice point (0, 0, 0).
  const uint32_t* origin = &words[(32 * N + 32) * 4];
  // The divisor rounds to 2^32 as a float, so this agrees with multiplying by the scale in
  // hash31i.
  EXPECT_NEAR(f(origin[0]), static_cast<float>(pcg3d({0, 0, 0}).x) / 4294967295.0f, 1e-7f);
}

TEST_F(PreludeTest, NoiseMatchesTheCpuFormulas) {
  // A pixel holds four words, so the noise functions and the two identities are spread over two
  // draws of the same points.
  const std::vector<uint32_t> first = probe("fs_noise", N, N);
  const std::vector<uint32_t> second = probe("fs_noise2", N, N);
  ASSERT_EQ(first.size(), N * N * 4);
  ASSERT_EQ(second.size(), N * N * 4);
  // Started at the opposite ends so that ordinary samples replace both.
  float g_min = 1, g_max = -1;
  for (uint32_t y = 0; y < N; ++y) {
    for (uint32_t x = 0; x < N; ++x) {
      const F3 p = noise_point(x, y);
      const uint32_t* a = &first[(y * N + x) * 4];
      const uint32_t* b = &second[(y * N + x) * 4];
      ASSERT_NEAR(f(a[0]), gnoise(p), 2e-5f) << "gnoise at pixel " << x << ", " << y;
      ASSERT_NEAR(f(a[1]), vnoise(p), 2e-5f) << "vnoise at pixel " << x << ", " << y;
      // The octave sums get a wider tolerance because each step multiplies the rounding error in p
      // by about 2, besides adding terms.
      ASSERT_NEAR(f(a[2]), fbm(p, 4), 5e-5f) << "fbm at pixel " << x << ", " << y;
      ASSERT_NEAR(f(a[3]), ridged(p, 5), 5e-5f) << "ridged at pixel " << x << ", " << y;
      ASSERT_NEAR(f(b[0]), vfbm(p, 3), 5e-5f) << "vfbm at pixel " << x << ", " << y;
      ASSERT_NEAR(f(b[1]), 0.0f, 1e-6f) << "vfbm of one octave is vnoise";
      // Exact equality holds because every weighted term is a zero; a negative zero also compares
      // equal.
      ASSERT_EQ(f(b[2]), 0.0f) << "gradient noise vanishes on the lattice";
      ASSERT_GE(f(a[1]), 0.0f);
      ASSERT_LE(f(a[1]), 1.0f);
      g_min = std::min(g_min, f(a[0]));
      g_max = std::max(g_max, f(a[0]));
    }
  }
  // Roughly [-1, 1] and not degenerate.
  EXPECT_LT(g_min, -0.3f);
  EXPECT_GT(g_max, 0.3f);
  EXPECT_GT(g_min, -1.3f);
  EXPECT_LT(g_max, 1.3f);
}

TEST_F(PreludeTest, RaySphereAndVertexHelpers) {
  const std::vector<uint32_t> words = probe("fs_geometry", 16, 1);
  ASSERT_EQ(words.size(), 16u * 4);
  // Pixel i holds its pair in words 4i and 4i + 1. A miss is reported as (1, -1), with near beyond
  // far, so the interval is empty.
  auto result = [&](int i) { return std::pair{f(words[i * 4]), f(words[i * 4 + 1])}; };

  // Origin inside the sphere: t_near < 0 < t_far (roots of t² - 0.6 t - 0.86).
  auto [near0, far0] = result(0);
  // With b = -0.3 and c = 0.14 - 1 = -0.86 the roots are 0.3 ± sqrt(0.09 + 0.86), about -0.675 and
  // 1.275.
  EXPECT_NEAR(near0, 0.3f - std::sqrt(0.95f), 1e-6f);
  EXPECT_NEAR(far0, 0.3f + std::sqrt(0.95f), 1e-6f);
  EXPECT_LT(near0, 0.0f);
  EXPECT_GT(far0, 0.0f);
  // A miss.
  EXPECT_EQ(result(1), std::pair(1.0f, -1.0f));
  // On the surface going in: the near root is exactly 0, the far one the chord.
  EXPECT_EQ(result(2), std::pair(0.0f, 2.0f));
  // On the surface going out: the sphere lies behind the origin.
  EXPECT_EQ(result(3), std::pair(-2.0f, 0.0f));
  // Just outside the surface going in: the near root from c / t_far keeps
  // its precision (exactly 1e-4 in double precision).
  auto [near4, far4] = result(4);
  // Floats just above 1 are about 1.2e-7 apart, so a near root formed by subtraction could miss
  // this tolerance; 2.0001e-4 / 2.0001 does not lose those digits.
  EXPECT_NEAR(near4, 1e-4f, 1e-9f);
  EXPECT_NEAR(far4, 2.0001f, 1e-5f);
  // A miss with c given.
  EXPECT_EQ(result(5), std::pair(1.0f, -1.0f));

  // Two counter-clockwise triangles sharing the diagonal from (-1, -1) to (1, 1).
  const std::pair<float, float> corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (int v = 0; v < 6; ++v) EXPECT_EQ(result(6 + v), corners[v]) << "quad_corner(" << v << ")";
  // One oversized triangle whose long edge passes through (1, 1), so it covers the whole clip
  // square without an inner seam.
  const std::pair<float, float> triangle[] = {{-1, -1}, {3, -1}, {-1, 3}};
  for (int v = 0; v < 3; ++v) EXPECT_EQ(result(12 + v), triangle[v]) << "fullscreen_pos(" << v << ")";
}

}  // namespace
}  // namespace kc::shader_test
