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

TEST(GpuRules, SurfaceFormatPrefersTheFirstSrgbFormat) {
  using F = std::vector<WGPUTextureFormat>;
  EXPECT_EQ(preferred_surface_format(F{WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_BGRA8UnormSrgb}),
            WGPUTextureFormat_BGRA8UnormSrgb);
  EXPECT_EQ(preferred_surface_format(F{WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_RGBA8UnormSrgb,
                                       WGPUTextureFormat_BGRA8UnormSrgb}),
            WGPUTextureFormat_RGBA8UnormSrgb);
  EXPECT_EQ(preferred_surface_format(F{WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_RGBA8Unorm}),
            WGPUTextureFormat_BGRA8Unorm);
  EXPECT_FALSE(is_srgb(WGPUTextureFormat_BGRA8Unorm));  // so the tone mapper encodes sRGB itself
  EXPECT_EQ(preferred_surface_format(F{}), WGPUTextureFormat_Undefined);
}

TEST(GpuRules, StringViewsKeepTheirLength) {
  EXPECT_EQ(to_string(string_view("hud")), "hud");
  EXPECT_EQ(to_string({"abc", 2}), "ab");
  EXPECT_EQ(to_string({"abc", WGPU_STRLEN}), "abc");  // null-terminated
  EXPECT_EQ(to_string({nullptr, 0}), "");
}

}  // namespace
}  // namespace kc::gpu
