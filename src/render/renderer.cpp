#include "render/renderer.h"

#include "app/log.h"

#include <algorithm>

namespace kc {

namespace {

constexpr const char* NO_ADAPTER = "No compatible GPU adapter found (Vulkan or DirectX 12 required)";

// The off-screen stand-in for the window's surface texture.
gpu::Texture create_offscreen_output(const gpu::Context& gpu, const gpu::SurfaceConfig& config) {
  return gpu::create_texture(gpu, {.label = "offscreen output",
                                   .width = config.width,
                                   .height = config.height,
                                   .format = config.format,
                                   .usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc});
}

// Step 7: the first sRGB format offered, else the first; Fifo; the first alpha mode.
Result<void> configure_window_surface(Renderer& r, uint32_t width, uint32_t height) {
  auto caps = gpu::surface_capabilities(r.surface, r.gpu.adapter());
  if (!caps) return make_error("surface: {}", caps.message());
  if (caps->formats.empty() || caps->alpha_modes.empty()) {
    return make_error("surface: the window's surface offers no texture format for this GPU");
  }
  auto srgb = std::find_if(caps->formats.begin(), caps->formats.end(), gpu::is_srgb);
  r.surface_config = {.usage = WGPUTextureUsage_RenderAttachment,
                      .format = srgb != caps->formats.end() ? *srgb : caps->formats.front(),
                      .width = std::max(width, 1u),
                      .height = std::max(height, 1u),
                      .present_mode = WGPUPresentMode_Fifo,
                      .alpha_mode = caps->alpha_modes.front()};
  r.present_modes = caps->present_modes;
  gpu::configure_surface(r.gpu, r.surface, r.surface_config);
  return {};
}

Result<std::unique_ptr<Renderer>> build_renderer(const WindowSurfaceSource* window, uint32_t width,
                                                 uint32_t height) {
  // 1. The instance with every back end of the build.
  auto instance = gpu::create_instance();
  if (!instance) {
    KC_WARN(target::RENDER, "GPU instance: {}", instance.message());
    return Error{NO_ADAPTER};
  }

  // 2. The window's surface.
  gpu::Surface surface;
  if (window != nullptr) {
    auto made = window->kind == WindowSurfaceSource::Kind::Wayland
                    ? gpu::create_surface(*instance, gpu::WaylandWindow{window->display, window->wayland_surface})
                    : gpu::create_surface(*instance, gpu::XlibWindow{window->display, window->x11_window});
    if (!made) return make_error("surface: {}", made.message());
    surface = std::move(*made);
  }

  // 3. A high-performance adapter that can draw into the surface.
  auto adapter = gpu::request_adapter(*instance, surface.get());
  if (!adapter) {
    KC_WARN(target::RENDER, "No adapter: {}", adapter.message());
    return Error{NO_ADAPTER};
  }

  // 4. and 5. What the adapter is and offers.
  const gpu::AdapterFacts facts = gpu::describe_adapter(adapter->get());
  auto r = std::make_unique<Renderer>();
  r->adapter_text = fmt::format("{} ({})", facts.name, gpu::backend_name(facts.backend));
  KC_INFO(target::RENDER, "Using adapter {}", r->adapter_text);
  r->bc_supported = facts.bc;
  r->max_texture_size = std::min<uint32_t>(facts.max_texture_2d, 16384);

  // 6. The device.
  auto device = gpu::open_device(std::move(*instance), std::move(*adapter), facts, "korvane device");
  if (!device) return make_error("device: {}", device.message());
  r->gpu = std::move(*device);
  r->surface = std::move(surface);

  // 7. The surface configuration (an off-screen texture without a window).
  if (r->surface) {
    if (auto configured = configure_window_surface(*r, width, height); !configured) return configured.error();
  } else {
    r->surface_config = {.format = WGPUTextureFormat_RGBA8UnormSrgb,
                         .width = std::max(width, 1u),
                         .height = std::max(height, 1u)};
    r->offscreen_output = create_offscreen_output(r->gpu, r->surface_config);
  }
  r->manual_srgb = !gpu::is_srgb(r->surface_config.format);
  return r;
}

// The texture this frame is drawn into; none when the frame is skipped.
struct FrameTarget {
  gpu::Texture surface_texture;  // held until presented
  gpu::TextureView view;
};

std::optional<FrameTarget> acquire_frame_target(Renderer& r) {
  if (!r.surface) return FrameTarget{{}, gpu::create_view(r.offscreen_output, {.label = "offscreen output"})};
  gpu::SurfaceFrame frame = gpu::acquire_surface_texture(r.surface);
  switch (frame.status) {
    case WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal:
    case WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal: {
      gpu::TextureView view = gpu::create_view(frame.texture, {.label = "surface texture"});
      return FrameTarget{std::move(frame.texture), std::move(view)};
    }
    case WGPUSurfaceGetCurrentTextureStatus_Outdated:
    case WGPUSurfaceGetCurrentTextureStatus_Lost:
      gpu::configure_surface(r.gpu, r.surface, r.surface_config);
      return std::nullopt;
    default:
      KC_WARN(target::RENDER, "surface error: {}", gpu::surface_status_text(frame.status));
      return std::nullopt;
  }
}

}  // namespace

Result<std::unique_ptr<Renderer>> create_renderer(const WindowSurfaceSource& window, uint32_t width,
                                                  uint32_t height) {
  return build_renderer(&window, width, height);
}

Result<std::unique_ptr<Renderer>> create_offscreen_renderer(uint32_t width, uint32_t height) {
  return build_renderer(nullptr, width, height);
}

void resize_surface(Renderer& r, uint32_t width, uint32_t height) {
  r.surface_config.width = std::max(width, 1u);
  r.surface_config.height = std::max(height, 1u);
  if (r.surface) {
    gpu::configure_surface(r.gpu, r.surface, r.surface_config);
  } else {
    r.offscreen_output = create_offscreen_output(r.gpu, r.surface_config);
  }
}

std::optional<ScreenshotImage> render_frame(Renderer& r, const FrameParams&) {
  std::optional<FrameTarget> target = acquire_frame_target(r);
  if (!target) return std::nullopt;
  gpu::CommandEncoder encoder(r.gpu, "frame");
  encoder.begin_render_pass("output", target->view, WGPUColor{0, 0, 0, 1});
  gpu::submit(r.gpu, encoder.finish());
  if (r.surface) gpu::present(r.surface);
  return std::nullopt;
}

}  // namespace kc
