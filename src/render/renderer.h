#pragma once
// The renderer: all GPU state of the window, built once by create_renderer and
// driven by render_frame on every redraw.

#include "app/result.h"
#include "render/gpu/gpu.h"
#include "render/records.h"
#include "render/screenshot.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kc {

// The window to draw into, filled by the shell from SDL_GetWindowWMInfo.
struct WindowSurfaceSource {
  enum class Kind { Xlib, Wayland } kind = Kind::Xlib;
  void* display = nullptr;          // X11 Display* or wl_display*
  uint64_t x11_window = 0;          // Xlib Window
  void* wayland_surface = nullptr;  // wl_surface*
};

struct Renderer {
  // Device. `gpu` comes first so that it is released last.
  gpu::Context gpu;
  gpu::Surface surface;              // null for an off-screen renderer
  gpu::Texture offscreen_output;     // stands in for the surface texture when there is no window
  gpu::SurfaceConfig surface_config;
  std::vector<WGPUPresentMode> present_modes;  // as the surface offers them
  std::string adapter_text;                    // "{name} ({back end})"
  bool manual_srgb = false;                    // the output format is not sRGB: the tone mapper encodes
  bool bc_supported = false;
  uint32_t max_texture_size = 0;

  uint32_t surface_width() const { return surface_config.width; }
  uint32_t surface_height() const { return surface_config.height; }
};

// Opens the GPU, makes the window's surface and every long-lived GPU object.
// width and height: the window's inner size in physical pixels (0 counts as 1).
// Fails with "surface: {}", "No compatible GPU adapter found (Vulkan or DirectX
// 12 required)" or "device: {}".
Result<std::unique_ptr<Renderer>> create_renderer(const WindowSurfaceSource& window, uint32_t width, uint32_t height);

// The same renderer drawing into an off-screen rgba8unorm-srgb texture of the
// given size instead of a window (GPU tests).
Result<std::unique_ptr<Renderer>> create_offscreen_renderer(uint32_t width, uint32_t height);

// Reconfigures the surface to a new window size (0 counts as 1).
void resize_surface(Renderer& renderer, uint32_t width, uint32_t height);

// Draws one frame and presents it; returns the screenshot when one was asked for
// and the frame was drawn.
std::optional<ScreenshotImage> render_frame(Renderer& renderer, const FrameParams& frame);

}  // namespace kc
