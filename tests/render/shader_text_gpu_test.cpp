// The text module: rings, rectangles and characters from the font atlas,
// premultiplied over a transparent target.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/font_atlas.h"
#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

// Side of the square target in pixels. The screen uniform carries it together with its reciprocal,
// and pixel (x, y) starts at float (y * SIZE + x) * 4 of what is read back, so a change here moves
// each hand-made index with it.
constexpr uint32_t SIZE = 96;

// The sRGB curve from linear light to display value, both 0..1: a straight piece near black, a
// power above it. For example 0.5 gives 1.055 * 0.749 - 0.055 = 0.735.
float encoded(float c) { return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// Reference ramp from 0 at e0 to 1 at e1, flat outside. The two edges must differ, or the division
// has no meaning. With edges 1 and 2, x = 1.5 gives t = 0.5 and 0.25 * 2 = 0.5.
double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Holds the compiled text module, its bind group layout and a pipeline for a linear RGBA8 target.
// Tests that need an sRGB target or another blend reuse module_ and layout_ and make their own
// pipeline.
class TextTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before gpu() is used.
    if (HasFatalFailure()) return;
    module_ = compile(gpu(), "text", module_text("text"));
    layout_ = text_layout(gpu());
    // The stride of 48 bytes is rect, glyph and color at four floats each; a field added to
    // GlyphInstance has to change both the stride and the attribute count.
    pipeline_ = make_pipeline(gpu(), module_, layout_,
                              {.label = "hud", .vertex_stride = 48, .attribute_count = 3,
                               .format = WGPUTextureFormat_RGBA8Unorm, .blend = PREMULTIPLIED});
  }

  // RGBA 0..255 of the glyphs drawn over a transparent SIZE x SIZE target,
  // reading `atlas` (the real font atlas unless given).
  std::vector<float> draw(const std::vector<GlyphInstance>& glyphs, std::span<const uint8_t> atlas = font_atlas()) {
    // An output.x of 0 goes with the RGBA8Unorm target made below: colours are stored as given.
    // Tests that draw to an sRGB format set it to 1.
    const TextUniform hud{.screen = {SIZE, SIZE, 1.0f / SIZE, 1.0f / SIZE},
                          .atlas = {FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT, FONT_CELL_WIDTH, FONT_CELL_HEIGHT},
                          .output = {0, 0, 0, 0}};
    const gpu::Buffer uniform = uniform_buffer(gpu(), hud);
    const gpu::Buffer atlas_buffer =
        gpu::create_buffer_with_data(gpu(), "font atlas", WGPUBufferUsage_Storage, std::as_bytes(atlas));
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform), gpu::bind(1, atlas_buffer)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "text bg", layout_, entries);
    const gpu::Buffer vertices = vertex_buffer(gpu(), glyphs);
    const Target target = make_target(gpu(), SIZE, SIZE, WGPUTextureFormat_RGBA8Unorm);
    // One instance a glyph, six vertices each: two triangles that make the quad. The transparent
    // clear makes an untouched pixel read 0 in all four channels, which the tests for empty output
    // count on.
    render(gpu(), target, TRANSPARENT,
           {{.pipeline = &pipeline_, .bind_group = &group, .vertices = &vertices, .vertex_count = 6,
             .instance_count = static_cast<uint32_t>(glyphs.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    return read_floats(gpu(), target);
  }

  // Coverage is read from the fourth channel. Nothing checks the position, so x and y must both be
  // below SIZE.
  static float alpha(const std::vector<float>& rgba, uint32_t x, uint32_t y) { return rgba[(y * SIZE + x) * 4 + 3]; }

  // A white character whose default size is one cell, which puts one atlas texel on each pixel at
  // whole positions. The cell is a float so that tests can also pass values that are no valid
  // cell, such as -0.4.
  static GlyphInstance character(float cell, float x, float y, float w = FONT_CELL_WIDTH, float h = FONT_CELL_HEIGHT) {
    return {.rect = {x, y, w, h}, .glyph = {cell, 0, 0, 0}, .color = {1, 1, 1, 1}};
  }

  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
};

TEST_F(TextTest, ColoursShowTheSameOnLinearAndSrgbSurfaces) {
  // The manual path (a linear surface, written as given) and an sRGB surface
  // (the GPU encodes on write) must store the same bytes for a HUD colour.
  auto stored = [&](WGPUTextureFormat format, bool target_encodes) {
    // A pipeline only draws to the colour format it was made for, so each format gets its own
    // instead of the fixture's pipeline_.
    const gpu::RenderPipeline pipeline =
        make_pipeline(gpu(), module_, layout_,
                      {.label = "hud", .vertex_stride = 48, .attribute_count = 3, .format = format,
                       .blend = PREMULTIPLIED});
    const TextUniform hud{.screen = {SIZE, SIZE, 1.0f / SIZE, 1.0f / SIZE},
                          .atlas = {FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT, FONT_CELL_WIDTH, FONT_CELL_HEIGHT},
                          .output = {target_encodes ? 1.0f : 0.0f, 0, 0, 0}};
    const gpu::Buffer uniform = uniform_buffer(gpu(), hud);
    const gpu::Buffer atlas_buffer = gpu::create_buffer_with_data(gpu(), "font atlas", WGPUBufferUsage_Storage,
                                                                  std::as_bytes(font_atlas()));
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform), gpu::bind(1, atlas_buffer)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "text bg", layout_, entries);
    // Glyph -1 is a filled rectangle. It covers the whole target at alpha 1, so premultiplying and
    // blending leave the colour as it is and only the encoding is under test.
    const std::vector<GlyphInstance> glyphs = {
        {.rect = {0, 0, SIZE, SIZE}, .glyph = {-1, 0, 0, 0}, .color = {0.5f, 0.25f, 0.75f, 1}}};
    const gpu::Buffer vertices = vertex_buffer(gpu(), glyphs);
    const Target target = make_target(gpu(), SIZE, SIZE, format);
    render(gpu(), target, TRANSPARENT,
           {{.pipeline = &pipeline, .bind_group = &group, .vertices = &vertices, .vertex_count = 6,
             .instance_count = 1}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    const std::vector<float> rgba = read_floats(gpu(), target);
    // Red, green and blue of pixel (40, 40), well inside the rectangle: the floats from (96 * 40 +
    // 40) * 4 = 15520 up to, but not including, 15523.
    return std::vector<float>(rgba.begin() + (SIZE * 40 + 40) * 4, rgba.begin() + (SIZE * 40 + 40) * 4 + 3);
  };
  const std::vector<float> linear = stored(WGPUTextureFormat_RGBA8Unorm, false);
  // 0.5 * 255 = 127.5 lies between two bytes, so a tolerance just over one half accepts rounding
  // either way.
  EXPECT_NEAR(linear[0], 127.5f, 0.51f);
  EXPECT_NEAR(linear[1], 63.75f, 0.51f);
  EXPECT_NEAR(linear[2], 191.25f, 0.51f);
  const std::vector<float> srgb = stored(WGPUTextureFormat_RGBA8UnormSrgb, true);
  // Compared with the bytes read from the linear target, not with the ideal value: both sides are
  // rounded, so they may differ by one whole step.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(srgb[i], linear[i], 1.01f) << "channel " << i;
}

TEST_F(TextTest, ABackingHoldsTheImageUnderItAtItsLevelOnEitherSurface) {
  // A backing over the left half of an image of one colour (as displayed):
  // the image keeps the darker of itself and the backing's level, eased
  // toward itself as the strength falls; the right half is untouched. A
  // target that encodes sRGB itself shows the same bytes.
  auto shown = [&](WGPUTextureFormat format, bool target_encodes, Float4 image, float strength) {
    // The DARKEST blend is what is tested here: it keeps the smaller of source and target in each
    // channel, so the fixture's premultiplied pipeline cannot be used.
    const gpu::RenderPipeline pipeline =
        make_pipeline(gpu(), module_, layout_,
                      {.label = "hud backing", .vertex_stride = 48, .attribute_count = 3, .format = format,
                       .blend = DARKEST});
    const TextUniform hud{.screen = {SIZE, SIZE, 1.0f / SIZE, 1.0f / SIZE},
                          .atlas = {FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT, FONT_CELL_WIDTH, FONT_CELL_HEIGHT},
                          .output = {target_encodes ? 1.0f : 0.0f, 0, 0, 0}};
    const gpu::Buffer uniform = uniform_buffer(gpu(), hud);
    const gpu::Buffer atlas_buffer = gpu::create_buffer_with_data(gpu(), "font atlas", WGPUBufferUsage_Storage,
                                                                  std::as_bytes(font_atlas()));
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform), gpu::bind(1, atlas_buffer)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "text bg", layout_, entries);
    // The colour holds the level, 0.25 or 63.75 of 255, and alpha holds the strength. The
    // rectangle ends at column 48, so the columns from there on keep the clear colour.
    const std::vector<GlyphInstance> glyphs = {
        {.rect = {0, 0, SIZE / 2, SIZE}, .glyph = {GLYPH_BACKING, 0, 0, 0}, .color = {0.25f, 0.25f, 0.25f, strength}}};
    const gpu::Buffer vertices = vertex_buffer(gpu(), glyphs);
    const Target target = make_target(gpu(), SIZE, SIZE, format);
    // The clear colour is linear: an encoding target gets the image decoded.
    auto clear = [&](double v) {
      // The inverse of the sRGB curve. An image value of 0.6 is cleared as about 0.319, which the
      // target encodes back to 0.6, or byte 153, so both formats start from the same displayed
      // image.
      return !target_encodes ? v : v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    render(gpu(), target, WGPUColor{clear(image.x), clear(image.y), clear(image.z), 1},
           {{.pipeline = &pipeline, .bind_group = &group, .vertices = &vertices, .vertex_count = 6,
             .instance_count = 1}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    const std::vector<float> rgba = read_floats(gpu(), target);
    // Both samples lie in row 40, at columns 10 and 86, far from the backing's edge at column 48.
    const float* under = &rgba[(SIZE * 40 + 10) * 4];
    const float* beside = &rgba[(SIZE * 40 + SIZE - 10) * 4];
    // The values are copied out because both pointers lead into rgba, which ends with this call.
    return std::array<std::array<float, 3>, 2>{{{under[0], under[1], under[2]}, {beside[0], beside[1], beside[2]}}};
  };
  struct Case {
    const char* name;
    Float4 image;
    float strength;
    // What the tables expect is 255 * min(image, level), where level = 1 - strength * (1 - 0.25).
    // At strength 0.5 the level is 0.625: a channel of 1 drops to 159.375, while 0.5 is already
    // darker and stays at 127.5. At strength 0 the level is 1 and nothing darkens.
    std::array<float, 3> under;  // 0..255
  } cases[] = {
      {"white", {1, 1, 1, 1}, 1, {63.75f, 63.75f, 63.75f}},
      {"the bulge's beige", {0.6f, 0.5f, 0.4f, 1}, 1, {63.75f, 63.75f, 63.75f}},
      {"darker than the level", {0.2f, 0.1f, 0.05f, 1}, 1, {51, 25.5f, 12.75f}},
      {"mixed", {0.9f, 0.15f, 0.6f, 1}, 1, {63.75f, 38.25f, 63.75f}},
      {"half strength: level 0.625", {1, 0.5f, 0.7f, 1}, 0.5f, {159.375f, 127.5f, 159.375f}},
      {"no strength", {1, 1, 1, 1}, 0, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool encodes : {false, true}) {
      SCOPED_TRACE(encodes ? "sRGB target" : "linear target");
      const auto [under, beside] = shown(encodes ? WGPUTextureFormat_RGBA8UnormSrgb : WGPUTextureFormat_RGBA8Unorm,
                                         encodes, c.image, c.strength);
      const float image[3] = {c.image.x, c.image.y, c.image.z};
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(under[k], c.under[k], 1.01f) << "channel " << k;
        EXPECT_NEAR(beside[k], 255 * image[k], 1.01f) << "channel " << k;
      }
    }
  }
}

TEST_F(TextTest, RingIsCentredWithItsThicknessAndASoftEdge) {
  // A 40 x 40 quad of thickness 2: radius 18, full coverage 17 to 19 px from
  // the centre, none at 16 or less or at 20 or more.
  const std::vector<float> rgba = draw({{.rect = {12, 12, 40, 40}, .glyph = {-2, 2, 0, 0}, .color = {1, 1, 1, 1}}});
  ASSERT_EQ(rgba.size(), size_t{SIZE} * SIZE * 4);
  for (uint32_t y = 0; y < SIZE; ++y) {
    for (uint32_t x = 0; x < SIZE; ++x) {
      // Kept as a double so that it can multiply the coverage: pixels outside the quad must be 0
      // whatever their distance.
      const double inside = x >= 12 && x < 52 && y >= 12 && y < 52;
      // Measured from the pixel's centre to the quad's centre at 12 + 40 / 2 = 32.
      const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
      // The distance from the ring's middle line at radius 18 decides: at r = 19.5 it is 1.5,
      // halfway down the ramp, so alpha is about 127.5.
      const double want = inside * (1.0 - smoothstep(1.0, 2.0, std::fabs(r - 18.0)));
      ASSERT_NEAR(alpha(rgba, x, y), 255.0 * want, 1.01) << "pixel " << x << ", " << y;
      // The tolerance above would let a nearly full or nearly empty byte pass, so the flat parts
      // of the profile are also checked for exact values.
      if (inside && std::fabs(r - 18.0) <= 1.0) {
        ASSERT_EQ(alpha(rgba, x, y), 255.0f);
      }
      if (r <= 16.0 || r >= 20.0) {
        ASSERT_EQ(alpha(rgba, x, y), 0.0f);
      }
      ASSERT_EQ(rgba[(y * SIZE + x) * 4], alpha(rgba, x, y)) << "white, premultiplied";
    }
  }
}

// The second glyph value, 7, is the thickness a ring would use, and a rectangle has to ignore it.
// Every channel is expected multiplied by alpha: green is 0.5 * 0.55 = 0.275, or 70.1 of 255.
TEST_F(TextTest, RectangleIsPremultipliedWhateverItsThickness) {
  const std::vector<float> rgba =
      draw({{.rect = {8, 8, 20, 10}, .glyph = {-1, 7, 0, 0}, .color = {1.0f, 0.5f, 0.2f, 0.55f}}});
  for (uint32_t y = 0; y < SIZE; ++y) {
    for (uint32_t x = 0; x < SIZE; ++x) {
      // Pixel centres decide coverage: columns 8 to 27 have centres from 8.5 to 27.5, inside the
      // edges at 8 and 28. The edges are sharp, with no partly covered pixels.
      const bool inside = x >= 8 && x < 28 && y >= 8 && y < 18;
      const float* px = &rgba[(y * SIZE + x) * 4];
      const float want[4] = {1.0f * 0.55f, 0.5f * 0.55f, 0.2f * 0.55f, 0.55f};
      for (int k = 0; k < 4; ++k) {
        ASSERT_NEAR(px[k], inside ? 255.0f * want[k] : 0.0f, 0.51f) << "pixel " << x << ", " << y << " channel " << k;
      }
    }
  }
}

TEST_F(TextTest, CharacterAtOneTexelPerPixelShowsItsCell) {
  for (const char32_t c : {U'A', U'g', U'\u2299'}) {
    const uint32_t cell = font_atlas_cell(c);
    SCOPED_TRACE(cell);
    const std::vector<float> rgba = draw({character(static_cast<float>(cell), 5, 10)});
    double ink = 0;
    for (uint32_t y = 0; y < SIZE; ++y) {
      for (uint32_t x = 0; x < SIZE; ++x) {
        const bool inside = x >= 5 && x < 5 + FONT_CELL_WIDTH && y >= 10 && y < 10 + FONT_CELL_HEIGHT;
        // The atlas is one byte a texel in rows of FONT_ATLAS_WIDTH. The subtraction of the
        // glyph's position (5, 10) is only reached for pixels inside the quad, which keeps the
        // unsigned index in range.
        const float coverage =
            inside ? font_atlas()[(font_cell_y(cell) + y - 10) * FONT_ATLAS_WIDTH + font_cell_x(cell) + x - 5] : 0.0f;
        // Over display values the coverage is taken to display values.
        const float want = 255.0f * encoded(coverage / 255.0f);
        ASSERT_NEAR(alpha(rgba, x, y), want, 1.01f) << "pixel " << x << ", " << y;
        ink += want;
      }
    }
    // A blank cell would match a blank drawing at each pixel, so the character must hold at least
    // the coverage of 20 full pixels.
    EXPECT_GT(ink, 255.0 * 20);
  }
}

TEST_F(TextTest, LightTextKeepsItsWeightOnEitherSurface) {
  // White characters, magnified, shrunk and at fractional positions so that
  // their edges are soft, over black: drawn over display values they show
  // the same bytes as blended in linear light on a target that encodes.
  auto shown = [&](WGPUTextureFormat format, bool target_encodes) {
    const gpu::RenderPipeline pipeline =
        make_pipeline(gpu(), module_, layout_,
                      {.label = "hud", .vertex_stride = 48, .attribute_count = 3, .format = format,
                       .blend = PREMULTIPLIED});
    const TextUniform hud{.screen = {SIZE, SIZE, 1.0f / SIZE, 1.0f / SIZE},
                          .atlas = {FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT, FONT_CELL_WIDTH, FONT_CELL_HEIGHT},
                          .output = {target_encodes ? 1.0f : 0.0f, 0, 0, 0}};
    const gpu::Buffer uniform = uniform_buffer(gpu(), hud);
    const gpu::Buffer atlas_buffer = gpu::create_buffer_with_data(gpu(), "font atlas", WGPUBufferUsage_Storage,
                                                                  std::as_bytes(font_atlas()));
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform), gpu::bind(1, atlas_buffer)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "text bg", layout_, entries);
    // Sizes and positions that do not match the texel grid make the sampler mix neighbouring
    // texels, which gives the partly covered pixels this test needs.
    const std::vector<GlyphInstance> glyphs = {character(33, 3.3f, 2.6f, 7.4f, 14), character(71, 14.5f, 2, 9, 17),
                                               character(33, 30, 20.5f, 27, 51)};
    const gpu::Buffer vertices = vertex_buffer(gpu(), glyphs);
    const Target target = make_target(gpu(), SIZE, SIZE, format);
    // The clear must be opaque black: the two targets blend in different spaces, and the match is
    // for white text over that background.
    render(gpu(), target, OPAQUE_BLACK,
           {{.pipeline = &pipeline, .bind_group = &group, .vertices = &vertices, .vertex_count = 6,
             .instance_count = static_cast<uint32_t>(glyphs.size())}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    return read_floats(gpu(), target);
  };
  const std::vector<float> display = shown(WGPUTextureFormat_RGBA8Unorm, false);
  const std::vector<float> linear = shown(WGPUTextureFormat_RGBA8UnormSrgb, true);
  ASSERT_EQ(display.size(), linear.size());
  int edges = 0;
  for (size_t i = 0; i < display.size(); i += 4) {
    // Pixels fully on or off agree in any blend space; only the middle values can tell a wrong
    // weight, so they are counted and the count is checked below.
    if (linear[i] > 20 && linear[i] < 235) ++edges;
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(display[i + k], linear[i + k], 1.01f) << "pixel " << i / 4;
  }
  EXPECT_GT(edges, 50);
}

TEST_F(TextTest, EmptyAndOutOfRangeCellsDrawNothing) {
  // Cells 0, 99 and 111 are inside the atlas but must show no ink; 112 and 200 are past its end.
  // -0.4 is negative yet no shape code such as -1 or -2, and must not turn into a rectangle or
  // ring.
  for (const float cell : {0.0f, 99.0f, 111.0f, 112.0f, 200.0f, -0.4f}) {
    SCOPED_TRACE(cell);
    const std::vector<float> rgba = draw({character(cell, 20, 20, 36, 68)});
    // The largest of all channels is 0, so neither colour nor alpha was written anywhere.
    EXPECT_EQ(*std::max_element(rgba.begin(), rgba.end()), 0.0f);
  }
}

TEST_F(TextTest, FilteringNeverReadsANeighbouringCellOrPastTheAtlas) {
  // A fixture atlas: every texel fully covered except cell 1, so any tap
  // outside cell 1 shows.
  std::vector<uint8_t> atlas(FONT_ATLAS_BYTES, 255);
  // Clears only cell 1. Its neighbours stay at 255, so a filter tap that strays by one texel adds
  // visible coverage.
  for (uint32_t y = 0; y < FONT_CELL_HEIGHT; ++y) {
    for (uint32_t x = 0; x < FONT_CELL_WIDTH; ++x) atlas[(font_cell_y(1) + y) * FONT_ATLAS_WIDTH + font_cell_x(1) + x] = 0;
  }
  // Magnified, shrunk, and at a fractional position.
  const std::vector<float> rgba =
      draw({character(1, 3, 3, 54, 88), character(1, 70.3f, 10.6f, 9, 17), character(1, 60, 40.5f, 25.5f, 47)}, atlas);
  EXPECT_EQ(*std::max_element(rgba.begin(), rgba.end()), 0.0f);
  // Cells from 112 lie below the atlas: nothing, even with every texel covered.
  const std::vector<float> below = draw({character(112, 10, 10, 36, 68), character(127, 50, 10, 36, 68)}, atlas);
  EXPECT_EQ(*std::max_element(below.begin(), below.end()), 0.0f);
  // And cell 2 of the same atlas is solid.
  const std::vector<float> solid = draw({character(2, 10, 10)}, atlas);
  // This shows that the fixture atlas really reaches the shader; without it the empty results
  // above could come from a draw that shows nothing at all. The two pixels lie near opposite
  // corners, so the edge texels must not fade either.
  EXPECT_EQ(alpha(solid, 10, 10), 255.0f);
  EXPECT_EQ(alpha(solid, 27, 43), 255.0f);
}

}  // namespace
}  // namespace kc::shader_test
