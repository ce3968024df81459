// The GPU layer's rules that need no device.

#include "render/gpu/gpu.h"

#include <gtest/gtest.h>

#include <vector>

namespace kc::gpu {
namespace {

TEST(GpuRules, DeviceTextureLimitFollowsTheAdapterUpTo16384) {
  EXPECT_EQ(device_texture_limit(4096), 4096u);
  EXPECT_EQ(device_texture_limit(8192), 8192u);
  EXPECT_EQ(device_texture_limit(10000), 10000u);
  EXPECT_EQ(device_texture_limit(16384), 16384u);
  EXPECT_EQ(device_texture_limit(32768), 16384u);
}

TEST(GpuRules, SurfaceFormatPrefersAnEightBitFormatWithoutEncoding) {
  // The HUD is blended over display values only on a format the GPU does not
  // encode; an sRGB format is taken only when no such format is offered.
  using F = std::vector<WGPUTextureFormat>;
  struct Case {
    const char* name;
    F offered;
    WGPUTextureFormat chosen;
  } cases[] = {
      {"linear then sRGB", {WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_BGRA8UnormSrgb},
       WGPUTextureFormat_BGRA8Unorm},
      {"sRGB then linear", {WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_RGBA8Unorm},
       WGPUTextureFormat_RGBA8Unorm},
      {"as under Xvfb", {WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb}, WGPUTextureFormat_RGBA8Unorm},
      {"the first linear one", {WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm,
                                WGPUTextureFormat_RGBA8Unorm},
       WGPUTextureFormat_BGRA8Unorm},
      {"sRGB only", {WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_RGBA8UnormSrgb},
       WGPUTextureFormat_BGRA8UnormSrgb},
      {"neither", {WGPUTextureFormat_RGBA16Float}, WGPUTextureFormat_RGBA16Float},
      {"none", {}, WGPUTextureFormat_Undefined},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preferred_surface_format(c.offered), c.chosen) << c.name;
  }
  EXPECT_FALSE(is_srgb(WGPUTextureFormat_BGRA8Unorm));  // so the tone mapper encodes sRGB itself
  EXPECT_TRUE(is_srgb(WGPUTextureFormat_RGBA8UnormSrgb));
}

TEST(GpuRules, StringViewsKeepTheirLength) {
  EXPECT_EQ(to_string(string_view("hud")), "hud");
  EXPECT_EQ(to_string({"abc", 2}), "ab");
  EXPECT_EQ(to_string({"abc", WGPU_STRLEN}), "abc");  // null-terminated
  EXPECT_EQ(to_string({nullptr, 0}), "");
}

}  // namespace
}  // namespace kc::gpu
