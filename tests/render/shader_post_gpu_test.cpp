// The post module on known HDR inputs: the bloom downsample (plain and with
// the Karis average), the tent upsample added onto its target, and the tone
// mapping with its four curves, bloom mix, vignette, sRGB encode and dither.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "display_colour.h"
#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

// ---- CPU references -------------------------------------------------------------------

double luminance(const Rgb& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

// Works on one channel at a time; a function that needs the whole colour, as Reinhard does,
// captures a value computed beforehand.
Rgb map(const Rgb& c, const std::function<double(double)>& f) { return {f(c[0]), f(c[1]), f(c[2])}; }

// A 3 x 3 matrix given by its columns, times v.
Rgb mul(const std::array<Rgb, 3>& columns, const Rgb& v) {
  Rgb r{};
  // Row i of the product gathers element i of each column. For white, the first row of the AgX
  // inset sums to 0.8425 + 0.0784 + 0.0792, about 1, so greys stay nearly grey.
  for (int i = 0; i < 3; ++i) r[i] = columns[0][i] * v[0] + columns[1][i] * v[1] + columns[2][i] * v[2];
  return r;
}

// Reference for the shader's tone mapping. Expects channels of 0 or more and returns linear values
// from 0 to 1, so the sRGB encode still has to follow. Code 1 is AgX, 2 Reinhard, 3 Uncharted 2,
// and any other code gets the ACES curve.
Rgb tone_map(Rgb c, int mapper) {
  auto clamp01 = [](double x) { return std::clamp(x, 0.0, 1.0); };
  switch (mapper) {
    case 1: {
      const std::array<Rgb, 3> inset = {Rgb{0.842479062253094, 0.0423282422610123, 0.0423756549057051},
                                        Rgb{0.0784335999999992, 0.878468636469772, 0.0784336},
                                        Rgb{0.0792237451477643, 0.0791661274605434, 0.879142973793104}};
      const std::array<Rgb, 3> outset = {Rgb{1.19687900512017, -0.0528968517574562, -0.0529716355144438},
                                         Rgb{-0.0980208811401368, 1.15190312990417, -0.0980434501171241},
                                         Rgb{-0.0990297440797205, -0.0989611768448433, 1.15107367264116}};
      // The floor keeps log2 finite for black.
      Rgb x = mul(inset, map(c, [](double v) { return std::max(v, 1e-10); }));
      x = map(x, [&](double v) {
        // Maps the range from -12.47393 to 4.026069 stops onto 0 to 1. An input of 1 has log2 0
        // and lands at 12.47393 / 16.5, about 0.756.
        v = clamp01((std::log2(v) + 12.47393) / (4.026069 + 12.47393));
        return 15.5 * std::pow(v, 6) - 40.14 * std::pow(v, 5) + 31.96 * std::pow(v, 4) - 6.868 * std::pow(v, 3) +
               0.4298 * v * v + 0.1191 * v - 0.00232;
      });
      // The outset matrix has negative entries, and a negative base with exponent 2.2 would give
      // NaN, so the clamp comes first. The power brings the curve's display-like result back to
      // linear for the later encode.
      return map(mul(outset, x), [&](double v) { return std::pow(clamp01(v), 2.2); });
    }
    case 2: {
      // One divisor for all channels keeps their ratios until the clamp acts. Blue (0, 0, 4) has
      // luminance 0.2888, so its 4 becomes about 3.1 and is cut to 1.
      const double l = luminance(c);
      return map(c, [&](double v) { return clamp01(v / (1.0 + l)); });
    }
    case 3: {
      auto f = [](double x) {
        return (x * (0.15 * x + 0.10 * 0.50) + 0.20 * 0.02) / (x * (0.15 * x + 0.50) + 0.20 * 0.30) - 0.02 / 0.30;
      };
      // f(0) is 0, so black stays black. Dividing by f(11.2) with inputs doubled makes 5.6 the
      // value that reaches white.
      return map(c, [&](double v) { return clamp01(f(2.0 * v) / f(11.2)); });
    }
    default: {
      // ACES filmic per channel, with no channel gaining more than the
      // brightest.
      auto curve = [&](double v) { return clamp01(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14)); };
      // The floor avoids 0 / 0 for black.
      const double top = std::max({c[0], c[1], c[2], 1e-10});
      // The brightest channel's gain limits the others. For (2, 0.5, 0) the curve gives 0.915 for
      // 2, a gain of 0.457; the second channel gets 0.229 instead of the curve's 0.616, and the
      // ratio of 4 to 1 survives. In dark colours the curve itself is the smaller value and is
      // used.
      const double gain = curve(top) / top;
      return map(c, [&](double v) { return std::min(curve(v), v * gain); });
    }
  }
}

// An RGBA16F image held as the floats its halves stand for.
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<float> rgba;

  Rgb at(int x, int y) const {
    // Clamping the indices repeats the border texels, which is what clamp-to-edge does for reads
    // outside the image.
    x = std::clamp(x, 0, static_cast<int>(width) - 1);
    y = std::clamp(y, 0, static_cast<int>(height) - 1);
    const float* p = &rgba[(size_t{static_cast<uint32_t>(y)} * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // Bilinear with clamp-to-edge, as the "linear clamp" sampler reads it.
  Rgb sample(double u, double v) const {
    // Texel centres lie at (i + 0.5) / width, so at width 16 a u of 9.5 / 16 gives x = 9 and
    // returns texel 9 unmixed.
    const double x = u * width - 0.5, y = v * height - 0.5;
    // floor and not a plain cast, which would round towards zero: u = 0 gives x = -0.5, and x0
    // must be -1 for fx to stay within 0 to 1.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto lerp = [](double a, double b, double t) { return a * (1 - t) + b * t; };
    Rgb r{};
    for (int c = 0; c < 3; ++c) {
      r[c] = lerp(lerp(at(x0, y0)[c], at(x0 + 1, y0)[c], fx), lerp(at(x0, y0 + 1)[c], at(x0 + 1, y0 + 1)[c], fx), fy);
    }
    return r;
  }
};

Rgb add(Rgb a, const Rgb& b, double k = 1.0) {
  // a is a copy, so the caller's colour is untouched and sums are built by assigning the result
  // back.
  for (int c = 0; c < 3; ++c) a[c] += k * b[c];
  return a;
}

Rgb bloom_down(const Image& src, double u, double v, bool first) {
  // Half a source texel. When halving the size, a target pixel's centre falls on the corner
  // between four source texels. Offsets of 0 and 2 therefore average 2 x 2 texels each, while the
  // offsets of 1 hit the centres of the four texels under the pixel.
  const double tx = 0.5 / src.width, ty = 0.5 / src.height;
  auto tap = [&](double dx, double dy) { return src.sample(u + tx * dx, v + ty * dy); };
  const Rgb a = tap(-2, -2), b = tap(0, -2), c = tap(2, -2), d = tap(-2, 0), e = tap(0, 0), f = tap(2, 0),
            g = tap(-2, 2), h = tap(0, 2), i = tap(2, 2), j = tap(-1, -1), k = tap(1, -1), l = tap(-1, 1),
            m = tap(1, 1);
  auto avg = [](const Rgb& p, const Rgb& q, const Rgb& r, const Rgb& s) {
    return map(add(add(add(p, q), r), s), [](double x) { return x * 0.25; });
  };
  Rgb out{};
  if (first) {
    // Four overlapping outer boxes and the inner one, whose taps cover the source texels right
    // under the pixel.
    const std::array<Rgb, 5> groups = {avg(a, b, d, e), avg(b, c, e, f), avg(d, e, g, h), avg(e, f, h, i),
                                       avg(j, k, l, m)};
    double weights = 0;
    for (int n = 0; n < 5; ++n) {
      // Brighter boxes weigh less. A box with luminance 1250 counts 1 / 1251 of its base weight,
      // so one extreme texel cannot dominate boxes of ordinary brightness.
      const double w = (n < 4 ? 0.125 : 0.5) / (1.0 + luminance(groups[n]));
      out = add(out, groups[n], w);
      weights += w;
    }
    // The weights no longer add up to 1, so the sum is divided by their total.
    out = map(out, [&](double x) { return x / weights; });
    const double top = std::max({out[0], out[1], out[2]});
    // Scales all channels together, which keeps the hue: (800, 400, 0) becomes (400, 200, 0).
    if (top > 400) out = map(out, [&](double x) { return x * 400 / top; });
  } else {
    // The five boxes multiplied out for equal box weighting. The centre tap is in four boxes, 4 *
    // 0.125 / 4 = 0.125; edge taps are in two, corners in one. Together the thirteen weights add
    // up to 1, so a flat image keeps its value.
    out = add(out, e, 0.125);
    for (const Rgb& t : {a, c, g, i}) out = add(out, t, 0.03125);
    for (const Rgb& t : {b, d, f, h}) out = add(out, t, 0.0625);
    for (const Rgb& t : {j, k, l, m}) out = add(out, t, 0.125);
  }
  return map(out, [](double x) { return std::max(x, 0.0); });
}

Rgb bloom_up(const Image& src, double u, double v) {
  // A whole source texel here, unlike the half texel in bloom_down; the uniforms passed by the
  // tests follow the same difference.
  const double tx = 1.0 / src.width, ty = 1.0 / src.height;
  // Tent weights of 4 for the centre, 2 for each side and 1 for each corner add up to the 16
  // divided out at the end.
  Rgb out = map(src.sample(u, v), [](double x) { return 4 * x; });
  for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) out = add(out, src.sample(u + tx * dx, v + ty * dy), 2);
  for (auto [dx, dy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) out = add(out, src.sample(u + tx * dx, v + ty * dy));
  return map(out, [](double x) { return x / 16; });
}

// ---- GPU side ---------------------------------------------------------------------------

class PostTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    // The base assertion leaves just its own function. Going on without a device would dereference
    // null in gpu().
    if (HasFatalFailure()) return;
    module_ = compile(gpu(), "post", module_text("post"));
    layout_ = post_layout(gpu());
    sampler_ = gpu::create_sampler(gpu(), {.label = "linear clamp"});
  }

  // An rgba16float texture holding `make(x, y)`; the image keeps the values
  // as the halves store them.
  std::pair<Target, Image> source(uint32_t width, uint32_t height, const std::function<Rgb(uint32_t, uint32_t)>& make,
                                  WGPUTextureUsage extra_usage = WGPUTextureUsage_TextureBinding) {
    // Keeps the values after rounding to half, not the ones from `make`, so the references start
    // from the same numbers the GPU samples.
    Image image{width, height, {}};
    std::vector<uint16_t> halves;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const Rgb c = make(x, y);
        for (int k = 0; k < 4; ++k) {
          // Input from 65520 up becomes infinity here, and alpha is 1 throughout.
          const uint16_t h = float_to_half(k < 3 ? static_cast<float>(c[k]) : 1.0f);
          halves.push_back(h);
          image.rgba.push_back(half_to_float(h));
        }
      }
    }
    Target t = make_target(gpu(), width, height, WGPUTextureFormat_RGBA16Float, extra_usage | WGPUTextureUsage_CopyDst);
    // Eight bytes per texel, packed tightly: a queue write has no 256-byte row rule, unlike the
    // copy in read_back.
    gpu::write_texture(gpu(), t.texture, width, height, width * 8, std::as_bytes(std::span(halves)));
    return {std::move(t), std::move(image)};
  }

  // One post step from `src` (and `second` at binding 3) into `target`.
  void run(std::string_view entry, const PostUniform& uniform, const Target& src, const Target& second,
           const Target& target, bool load, std::optional<WGPUBlendState> blend = std::nullopt) {
    // Built anew for each call because entry point, target format and blend state vary between
    // steps. `target` must not also be `src` or `second`, since WebGPU forbids sampling a texture
    // that the same pass renders to.
    const gpu::RenderPipeline pipeline = make_pipeline(
        gpu(), module_, layout_, {.label = entry, .fragment_entry = entry, .format = target.format, .blend = blend});
    const gpu::Buffer buffer = uniform_buffer(gpu(), uniform);
    // The layout is shared by all entry points, so binding 3 is filled even for steps with one
    // input; those callers pass `src` twice.
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, buffer), gpu::bind(1, src.view), gpu::bind(2, sampler_),
                                          gpu::bind(3, second.view)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "post bg", layout_, entries);
    // With `load` the pass keeps the target's contents, which the additive upsample needs;
    // otherwise it starts from opaque black.
    render(gpu(), target, load ? std::nullopt : std::optional(OPAQUE_BLACK),
           {{.pipeline = &pipeline, .bind_group = &group}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
  }

  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
};

// A field of moderate values with structure in both directions.
Rgb field(uint32_t x, uint32_t y) {
  // Each channel varies differently with x and y, so swapped axes or shifted taps change the
  // result.
  return {0.5 + 0.25 * std::sin(0.9 * x + 0.3 * y), 1.0 + 0.1 * x, 0.2 + 0.15 * y};
}

TEST_F(PostTest, DownsampleMatchesThirteenTapsWithAndWithoutKaris) {
  struct Case {
    const char* name;
    bool first;
    // Infinity stands for a texel that overflowed the half range; float_to_half stores it as such.
    float firefly;  // one texel set to this on all channels; 0 for none
    bool exact;      // else only finite and capped
  };
  const Case cases[] = {
      {"plain step", false, 0, true},
      {"Karis step", true, 0, true},
      {"Karis step with a firefly", true, 5000, true},
      {"Karis step with an overflowed texel", true, INFINITY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [src, image] = source(16, 16, [&](uint32_t x, uint32_t y) {
      return x == 9 && y == 6 && c.firefly != 0 ? Rgb{c.firefly, c.firefly, c.firefly} : field(x, y);
    });
    const Target target = make_target(gpu(), 8, 8, WGPUTextureFormat_RGBA16Float);
    // texel.xy is half a source texel, as in bloom_down, and texel.w turns on the Karis average.
    run("fs_down", {.texel = {0.5f / 16, 0.5f / 16, 0, c.first ? 1.0f : 0.0f}, .params = {}}, src, src, target, false);
    const std::vector<float> got = read_floats(gpu(), target);
    ASSERT_EQ(got.size(), 8u * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        // Samples at the centre of the target pixel, the same coordinate the shader receives from
        // interpolation.
        const Rgb want = bloom_down(image, (x + 0.5) / 8, (y + 0.5) / 8, c.first);
        for (int k = 0; k < 3; ++k) {
          const float v = got[(y * 8 + x) * 4 + k];
          ASSERT_TRUE(std::isfinite(v)) << "pixel " << x << ", " << y;
          ASSERT_LE(v, 400.0f);
          // With an infinite texel the reference itself turns into NaN through infinity times 0,
          // so just the finite and cap checks above apply.
          if (!c.exact) continue;
          // Neighbouring halves differ by up to about 0.1 percent, so the relative part allows for
          // storage rounding and the small constant covers values near 0.
          ASSERT_NEAR(v, want[k], 2e-3 * std::fabs(want[k]) + 1e-4) << "pixel " << x << ", " << y << " channel " << k;
        }
        ASSERT_EQ(got[(y * 8 + x) * 4 + 3], 1.0f);
      }
    }
  }
}

TEST_F(PostTest, KarisAverageKeepsAFireflyOutOfItsNeighbours) {
  // Texel (9, 6) of the source lies under target pixel (4, 3).
  auto firefly = [](uint32_t x, uint32_t y) { return x == 9 && y == 6 ? Rgb{5000, 5000, 5000} : Rgb{0.1, 0.1, 0.1}; };
  auto [src, image] = source(16, 16, firefly);
  // Index 0 is the plain step, 1 the Karis step.
  double peak[2] = {0, 0};
  double neighbours[2] = {0, 0};
  for (int first = 0; first < 2; ++first) {
    const Target target = make_target(gpu(), 8, 8, WGPUTextureFormat_RGBA16Float);
    run("fs_down", {.texel = {0.5f / 16, 0.5f / 16, 0, static_cast<float>(first)}, .params = {}}, src, src, target,
        false);
    const std::vector<float> got = read_floats(gpu(), target);
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        // Reading red is enough, as the three channels are equal. The choice on the next line
        // picks which running maximum this pixel updates.
        const double v = got[(y * 8 + x) * 4];
        (x == 4 && y == 3 ? peak[first] : neighbours[first]) = std::max(v, x == 4 && y == 3 ? peak[first] : neighbours[first]);
      }
    }
  }
  // In pixel (5, 3) a corner tap and an edge tap each read 1250, which adds 1250 * (0.03125 +
  // 0.0625), about 117.
  EXPECT_GT(neighbours[0], 20.0) << "the plain step spreads the firefly";
  // In that same pixel two boxes contain the firefly, but their small weights hold the result near
  // 0.47.
  EXPECT_LT(neighbours[1], 1.0) << "the Karis step keeps it in its own pixel";
  // Before the cap this pixel would come to about 770, because all five of its boxes contain the
  // firefly.
  EXPECT_EQ(peak[1], 400.0) << "and caps that pixel";
}

TEST_F(PostTest, UpsampleAddsTheTentOntoTheTarget) {
  auto [small, small_image] = source(4, 4, field);
  // The target starts with known, uneven contents, so a pass that cleared or replaced them would
  // be noticed.
  auto [target, before] = source(8, 8, [](uint32_t x, uint32_t y) { return Rgb{0.01 * x, 0.02 * y, 1.0}; },
                                 WGPUTextureUsage_TextureBinding);
  // Loading the target and blending additively belong together here: the shader outputs the tent
  // alone and the blend adds it. texel.xy is one full source texel, 1 / 4.
  run("fs_up", {.texel = {1.0f / 4, 1.0f / 4, 0, 0}, .params = {}}, small, small, target, true, ADDITIVE);
  const std::vector<float> got = read_floats(gpu(), target);
  ASSERT_EQ(got.size(), 8u * 8 * 4);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const Rgb want = add(before.at(x, y), bloom_up(small_image, (x + 0.5) / 8, (y + 0.5) / 8));
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(got[(y * 8 + x) * 4 + k], want[k], 2e-3 * want[k] + 1e-4) << "pixel " << x << ", " << y;
      }
      ASSERT_EQ(got[(y * 8 + x) * 4 + 3], 1.0f) << "the target's alpha stays";
    }
  }
}

TEST_F(PostTest, ToneMappingCurvesBloomVignetteAndEncoding) {
  struct Case {
    const char* name;
    int mapper;
    bool encode;
    double vignette, bloom;
  };
  const Case cases[] = {
      {"ACES filmic", 0, false, 0, 0},       {"AgX", 1, false, 0, 0},
      {"Reinhard", 2, false, 0, 0},          {"Uncharted 2", 3, false, 0, 0},
      {"unknown code is ACES", 7, false, 0, 0},
      {"sRGB, vignette and a little bloom", 2, true, 0.35, 0.05},
      {"bloom strength 1 shows bloom alone", 1, true, 0, 1},
  };
  constexpr uint32_t W = 64, H = 4;
  // Exposures from 0.001 to about 30 along x, a different colour per row.
  auto [hdr, hdr_image] = source(W, H, [](uint32_t x, uint32_t y) {
    // Geometric steps spread the samples evenly over the dark, middle and bright parts of each
    // curve.
    const double v = 0.001 * std::pow(1.18, x);
    return Rgb{v, v * (0.3 + 0.2 * y), v * (1.0 - 0.2 * y)};
  });
  auto [bloom, bloom_image] = source(W, H, [](uint32_t x, uint32_t y) { return Rgb{0.02 * (W - x), 0.5, 0.1 * y}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Target target = make_target(gpu(), W, H, WGPUTextureFormat_RGBA8Unorm);
    // texel.z carries the bloom strength. The params are encode, vignette, dither seed and mapper
    // code, in that order.
    const PostUniform uniform{.texel = {1.0f / W, 1.0f / H, static_cast<float>(c.bloom), 0},
                              .params = {c.encode ? 1.0f : 0.0f, static_cast<float>(c.vignette), 0.37f,
                                         static_cast<float>(c.mapper)}};
    run("fs_tonemap", uniform, hdr, bloom, target, false);
    const std::vector<float> got = read_floats(gpu(), target);
    ASSERT_EQ(got.size(), size_t{W} * H * 4);
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x) {
        // A blend between scene and bloom, not a sum: at strength 0.05 the scene keeps 0.95 of its
        // value, at 1 it vanishes.
        const Rgb mixed = add(map(hdr_image.at(x, y), [&](double v) { return v * (1 - c.bloom); }),
                              bloom_image.at(x, y), c.bloom);
        // The order matters because the curves are not linear: mix, clamp, tone map, then
        // vignette, and the sRGB encode last.
        Rgb want = tone_map(map(mixed, [](double v) { return std::max(v, 0.0); }), c.mapper);
        // Offsets from the centre in texture coordinates, whatever the aspect ratio. Their squares
        // add up to just under 0.5 in a corner, so a vignette of 0.35 darkens by at most about 17
        // percent.
        const double dx = (x + 0.5) / W - 0.5, dy = (y + 0.5) / H - 0.5;
        want = map(want, [&](double v) { return v * (1 - c.vignette * (dx * dx + dy * dy)); });
        if (c.encode) want = map(want, [](double v) { return srgb_encode(v); });
        // Up to half a step from the dither and half from rounding make 1; the 0.02 leaves room
        // for float precision.
        for (int k = 0; k < 3; ++k) {
          // The dither moves a value by at most half a step before rounding.
          ASSERT_NEAR(got[(y * W + x) * 4 + k], 255.0 * want[k], 1.02) << "pixel " << x << ", " << y << " channel " << k;
        }
        ASSERT_EQ(got[(y * W + x) * 4 + 3], 255.0f);
      }
    }
  }
}

TEST_F(PostTest, DefaultMapperKeepsTheHueOfBrightColoursUpToWhiteAndBeyond) {
  // Linear colours with the brightest channel 1: a red-orange and an orange
  // star, a blue one, and two planets' albedos scaled up.
  const Rgb colours[] = {{1, 0.42, 0.012}, {1, 0.578, 0.19}, {0.345, 0.51, 1}, {0.705, 0.955, 1}, {1, 0.516, 0.258}};
  // BRIGHT columns are checked for hue and saturation, DIM ones against the plain curve channel by
  // channel.
  enum Range { BRIGHT, DIM };
  struct Column {
    double exposure;
    Range range;
  };
  // The shoulder, where the plain curve washes a colour out, and light far
  // beyond white, which the plain curve turns white; colours whose brightest
  // channel stays below 0.2.
  const Column columns[] = {{0.5, BRIGHT}, {1, BRIGHT},   {2, BRIGHT},  {3.5, BRIGHT},
                            {40, BRIGHT},  {500, BRIGHT}, {5e4, BRIGHT}, {0.005, DIM},
                            {0.03, DIM},   {0.1, DIM},    {0.2, DIM}};
  constexpr uint32_t W = std::size(columns), H = std::size(colours);
  auto [hdr, image] = source(W, H, [&](uint32_t x, uint32_t y) {
    // Even the largest exposure, 50000, stays below the half limit of 65504, so no texel becomes
    // infinite.
    return map(colours[y], [&](double v) { return v * columns[x].exposure; });
  });
  const Target target = make_target(gpu(), W, H, WGPUTextureFormat_RGBA8Unorm);
  // Encoding is on, vignette and bloom are off, and mapper 0 selects the default curve. With bloom
  // strength 0 the second texture has no weight, so the scene is bound again.
  run("fs_tonemap", {.texel = {1.0f / W, 1.0f / H, 0, 0}, .params = {1, 0, 0.37f, 0}}, hdr, hdr, target, false);
  const std::vector<float> got = read_floats(gpu(), target);
  // The plain curve without the gain limit that tone_map adds in its default case.
  auto curve = [](double v) { return std::clamp(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14), 0.0, 1.0); };
  for (uint32_t y = 0; y < H; ++y) {
    // Hue and saturation to expect, taken from the encoded colour at exposure 1, before any tone
    // mapping.
    const Hsv want = hsv_of(srgb_encode(colours[y]));
    for (uint32_t x = 0; x < W; ++x) {
      SCOPED_TRACE(::testing::Message() << "colour " << y << " at exposure " << columns[x].exposure);
      const float* p = &got[(y * W + x) * 4];
      const Rgb shown{p[0], p[1], p[2]};
      // The stored half values, so that rounding on upload does not count as an error.
      const Rgb input = image.at(x, y);
      // The brightest channel always follows the curve.
      EXPECT_NEAR(std::max({shown[0], shown[1], shown[2]}),
                  255 * srgb_encode(curve(std::max({input[0], input[1], input[2]}))), 1.02);
      if (columns[x].range == BRIGHT) {
        const Hsv hsv = hsv_of(shown);
        EXPECT_LT(hue_distance(hsv.hue, want.hue), 3.0) << hsv.hue << " against " << want.hue;
        // Saturation may rise but may lose no more than 5 percent, which catches bright colours
        // washing out to white.
        EXPECT_GT(hsv.saturation, 0.95 * want.saturation) << hsv.saturation << " against " << want.saturation;
      } else {
        // Dim colours as the plain curve maps them.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(shown[k], 255 * srgb_encode(curve(input[k])), 1.02) << "channel " << k;
      }
    }
  }
}

TEST_F(PostTest, DitherVariesWithPixelAndSeed) {
  // A flat grey that maps halfway between two 8-bit steps: the dither must
  // round some pixels up and some down, differently for another seed.
  auto [hdr, image] = source(64, 64, [](uint32_t, uint32_t) { return Rgb{0.504425, 0.504425, 0.504425}; });
  // One frame per seed, 0 and 0.5, drawn from the same input so that differences between them come
  // from the dither.
  std::array<std::vector<float>, 2> frames;
  for (int seed = 0; seed < 2; ++seed) {
    const Target target = make_target(gpu(), 64, 64, WGPUTextureFormat_RGBA8Unorm);
    // Reinhard of a grey c is c / (1 + c): here 85.5 of 255.
    run("fs_tonemap", {.texel = {1.0f / 64, 1.0f / 64, 0, 0}, .params = {0, 0, seed * 0.5f, 2}}, hdr, hdr, target,
        false);
    frames[seed] = read_floats(gpu(), target);
  }
  std::array<int, 2> above{};
  int changed = 0;
  for (size_t i = 0; i < frames[0].size(); i += 4) {
    for (int s = 0; s < 2; ++s) {
      // Half a step around 85.5 rounds to 85 or 86; 84 is allowed as slack for precision.
      ASSERT_GE(frames[s][i], 84.0f);
      ASSERT_LE(frames[s][i], 86.0f);
      // Counts the pixels that were rounded up to 86. Red alone is read, as the input is grey.
      above[s] += frames[s][i] > 85.0f;
    }
    changed += frames[0][i] != frames[1][i];
  }
  for (int s = 0; s < 2; ++s) {
    // Between 512 and 3584 of the 4096 pixels must round up, so neither direction may dominate.
    // The bounds are wide because the exact share depends on the noise.
    EXPECT_GT(above[s], 64 * 64 / 8);
    EXPECT_LT(above[s], 64 * 64 * 7 / 8);
  }
  // At least an eighth of the pixels must change with the seed; a pattern that ignored it would
  // give 0.
  EXPECT_GT(changed, 64 * 64 / 8);
}

}  // namespace
}  // namespace kc::shader_test
