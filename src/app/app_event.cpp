/*
 * Turns the window loop's events into changes to the App, on the main thread. Input events go to
 * handle_input_event first, which records them in app.input, edits the search box or runs key
 * bindings. The remaining events create the display, draw a frame, resize or end the loop. A
 * redraw runs in a fixed order: input snapshot, update, pending click, frame parameters,
 * rendering, then the renderer's word on the arriving star list for the next update. Requests such
 * as a sky refresh or a screenshot wait as flags until assemble_frame_params copies them into one
 * frame and clears them.
 */
#include "app/app_event.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "app/commands.h"
#include "app/frame_update.h"
#include "app/key_bindings.h"
#include "app/planet_map_table.h"
#include "app/screenshot_save.h"
#include "app/window_icon.h"
#include "base/log.h"
#include "data/release.h"
#include "render/renderer.h"
#include "sim/units.h"

namespace kc {
namespace {

// The steps per galaxy quality level 0..3.
constexpr float GALAXY_STEPS[4] = {48, 80, 128, 200};

// The window or the renderer could not be made: the loop ends and run
// reports the text.
void stop_at_startup(App& app, EventLoop& loop, std::string text) {
  app.startup_error = std::move(text);
  loop.exit();
}

void on_resumed(App& app, EventLoop& loop) {
  // A later resume finds the renderer in place and keeps the window and everything built with it.
  if (app.display.renderer) return;
  // Static because the attributes carry only a pointer to the pixels, which must stay valid while
  // the window is made.
  static const WindowIcon icon = make_window_icon();
  WindowAttributes attributes{
      .title = fmt::format("Korvane Cosmos {}", APP_VERSION),
      .width = 1600,
      .height = 900,
      .min_width = 800,
      .min_height = 500,
      .icon_rgba = icon.data(),
      .icon_size = WINDOW_ICON_SIZE,
  };
  Result<std::unique_ptr<Window>> window = loop.create_window(attributes);
  if (!window) return stop_at_startup(app, loop, "window: " + window.message());
  app.display.window = std::move(window.value());
  Result<WindowSurfaceSource> source = app.display.window->surface_source();
  if (!source) return stop_at_startup(app, loop, "surface: " + source.message());
  uint32_t width = 0, height = 0;
  app.display.window->inner_size(width, height);
  Result<std::unique_ptr<Renderer>> renderer = create_renderer(source.value(), width, height);
  if (!renderer) return stop_at_startup(app, loop, renderer.message());
  // Copied out while the result still owns the renderer; the move below leaves it empty.
  app.display.adapter_text = renderer.value()->adapter_text;
  loop.request_redraw();
  app.display.renderer = std::move(renderer.value());
  // Set only once a renderer exists to report on uploads. Any earlier, an arriving batch would
  // wait for an answer that on_redraw, returning early without a renderer, does not give.
  app.stream.upload_to_gpu = true;
  // Restarts the frame clock, so that the first frame's elapsed time leaves out the making of the
  // window and renderer.
  app.input.last_redraw = MonoClock::now();
}

void on_redraw(App& app, EventLoop& loop) {
  MonoInstant now = MonoClock::now();
  double elapsed = std::chrono::duration<double>(now - app.input.last_redraw).count();
  // Updated before the renderer check, so that redraws without a renderer don't add up to one long
  // frame later.
  app.input.last_redraw = now;
  InputSnapshot snapshot = take_input_snapshot(app.input);
  if (!app.display.renderer) return;

  // At least 1 in each direction, so that dividing by the render size stays finite.
  app.display.render_size[0] = std::max<double>(app.display.renderer->scene_width(), 1);
  app.display.render_size[1] = std::max<double>(app.display.renderer->scene_height(), 1);
  float scale_factor = static_cast<float>(app.display.window->scale_factor());
  update_with_input(app, snapshot, app.display.renderer->surface_width(), app.display.renderer->surface_height(),
                    measure_frame_time(elapsed), scale_factor);

  // The setting is only the wish; fullscreen_applied remembers what the window was last told, so
  // the window is called on a change and not on every frame. Standing after the update, this also
  // catches a change made in this frame.
  if (app.settings.fullscreen != app.input.fullscreen_applied) {
    app.input.fullscreen_applied = app.settings.fullscreen;
    app.display.window->set_fullscreen(app.settings.fullscreen);
  }

  FrameParams params = assemble_frame_params(app);
  if (std::optional<ScreenshotImage> shot = render_frame(*app.display.renderer, params)) {
    save_screenshot(app, std::move(*shot));
  }
  // Asked after render_frame, which was handed the upload, so that the next update can swap the
  // batch in as soon as its sprites are whole.
  app.stream.arriving_uploaded = holds_star_list(*app.display.renderer, app.stream.arriving_list);

  if (app.flags.quit_requested) loop.exit();
  if (app.flags.restart_requested) {
    // Written before the relaunch, so that the new program reads the current settings.
    save_settings(app);
    // The window closes before the new program opens its own.
    app.display = DisplayState{};
    relaunch();
  }

  // Counts the work since the redraw began, so the sleep only fills up what the limit leaves. The
  // sleep itself shows up in the next frame's elapsed time, which runs from start to start.
  double frame_seconds = std::chrono::duration<double>(MonoClock::now() - now).count();
  double sleep = frame_limit_sleep(app.settings.fps_limit, frame_seconds);
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
  // Tested again because a restart has just emptied the display.
  if (app.display.renderer) loop.request_redraw();
}

}  // namespace

void update_with_input(App& app, const InputSnapshot& snapshot, uint32_t width, uint32_t height, const FrameTime& time,
                       float scale_factor) {
  // Taken before the update, so that the widgets built there see this frame's pointer state.
  app.ui.ui_input = take_ui_input(app.input);
  update_frame(app, snapshot, width, height, time, scale_factor);
  // Picked after the update, against the camera and bodies as this frame has them. The click is a
  // copy, so the pending one can be cleared before the command runs and is picked once.
  if (std::optional<PendingClick> click = app.input.pending_click) {
    app.input.pending_click.reset();
    run_command(app, Command{Command::Pick, click->double_click, click->x, click->y});
  }
}

void end_on_lost_display(App& app) {
  if (app.save_timer > 0) save_settings(app);
  app.display_lost = true;
}

FrameParams assemble_frame_params(App& app) {
  FrameParams p{};
  // The galaxy camera moves only with a refresh. In between, the place of the last one is passed
  // again, so that it keeps matching the sky drawn from there. Its w is the star stream's radius.
  if (app.flags.sky_refresh_all || app.flags.sky_refresh) {
    Vec3 ly = universe_pos_to_ly(app.camera.position);
    app.block.galaxy_camera = {static_cast<float>(ly.x), static_cast<float>(ly.y), static_cast<float>(ly.z),
                               static_cast<float>(app.stream.stream_radius)};
  }
  p.galaxy_camera = app.block.galaxy_camera;
  p.sky_refresh_all = app.flags.sky_refresh_all;
  p.sky_refresh = app.flags.sky_refresh;
  app.flags.sky_refresh_all = false;
  app.flags.sky_refresh = false;

  p.star_list = app.stream.shown_list;
  // Offered on each frame while a batch is arriving; id 0 means the batch has no sprites to
  // upload. The callback holds the star list and centre by value, not through app.stream, and
  // takes a first index so that the list can be written in pieces.
  if (app.stream.arriving && app.stream.arriving_list != 0) {
    const StreamedStars& arriving = *app.stream.arriving;
    p.star_upload = FrameParams::StarUpload{
        app.stream.arriving_list, static_cast<uint32_t>(arriving.stars->size()),
        [stars = arriving.stars, origin = arriving.centre](uint32_t first, std::span<StarInstance> out) {
          write_star_instances(*stars, first, origin, out);
        }};
  }
  // Passed only on the frame after a change; otherwise the field keeps its default. The span
  // points into app.lists, so that list must stay untouched until the frame is rendered.
  if (app.flags.deep_sky_changed) {
    p.deep_sky_instances = std::span<const DsoInstance>(app.lists.deep_sky_instances);
    app.flags.deep_sky_changed = false;
  }
  const Settings& s = app.settings;
  // Seed 0 alone shows the real deep sky; with any other seed the deep-sky uniform below is left
  // blank too.
  p.real_deep_sky = s.universe_seed == 0 && s.deep_sky && !app.lists.deep_sky_instances.empty();
  p.take_screenshot = app.flags.screenshot_requested;
  app.flags.screenshot_requested = false;
  p.render_scale = static_cast<float>(s.render_scale);
  p.sky_resolution = s.cube_res;
  // A quality above 3 uses the last entry: 7 gives 200 steps.
  p.galaxy_steps = GALAXY_STEPS[std::min<uint32_t>(s.galaxy_quality, 3)];
  p.tonemapper = s.tonemapper;
  p.vignette = static_cast<float>(s.vignette);
  p.vsync = s.vsync;
  p.distant_galaxies = s.distant_galaxies;
  p.planet_map_quality = s.texture_quality;
  p.bloom = static_cast<float>(s.bloom);
  p.galaxy_brightness = static_cast<float>(app.block.galaxy_brightness_factor);
  // Wrapped into 0 to 1000 s before narrowing, since a float holding a large clock time would
  // advance in coarse jumps. fmod keeps the sign, hence the correction: -250.5 becomes 749.5, and
  // 1234567.25 becomes 567.25.
  double wrapped = std::fmod(app.clock.time, 1000.0);
  if (wrapped < 0) wrapped += 1000.0;
  p.time = static_cast<float>(wrapped);
  p.globals = app.block.globals;
  p.deep_sky_uniform = s.universe_seed == 0 ? app.block.deep_sky_uniform : DsoUniform{};
  p.body_instances = app.lists.body_instances;
  p.mapped_body_instances = app.lists.mapped_body_instances;
  p.line_vertices = app.lists.line_vertices;
  p.glyph_instances = app.lists.glyphs.instances;
  p.planet_map_files = planet_map_files(app.planet_maps, data_pack_info());
  return p;
}

bool handle_input_event(App& app, const AppEvent& event) {
  // Where the pointer is now: a move that came before this event in the same
  // frame is already in pointer_pos.
  const PointerGate gate =
      pointer_gate(app.flags.menu_open, app.ui.interface_area, app.input.pointer_pos[0], app.input.pointer_pos[1]);
  return std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Focus>) {
          if (!e.gained) input_focus_lost(app.input);
        } else if constexpr (std::is_same_v<E, event::Modifiers>) {
          input_modifiers(app.input, e.control);
        } else if constexpr (std::is_same_v<E, event::Key>) {
          // Whether the search box is open is read before the binding runs, so a key that opens or
          // closes it is judged by the state it was pressed in.
          KeyOutcome outcome = input_key(app.input, e.key, app.ui.search_query.has_value());
          if (outcome.binding) run_key_binding(app, *outcome.binding);
          for (uint32_t code : outcome.search_input) search_box_input(app, code);
        } else if constexpr (std::is_same_v<E, event::Text>) {
          for (uint32_t code : input_text(e.text, app.ui.search_query.has_value())) search_box_input(app, code);
        } else if constexpr (std::is_same_v<E, event::PointerMoved>) {
          input_pointer_moved(app.input, e.x, e.y);
        } else if constexpr (std::is_same_v<E, event::Wheel>) {
          if (e.in_pixels) {
            input_wheel_pixels(app.input, e.vertical);
          } else {
            input_wheel_lines(app.input, e.vertical);
          }
        } else if constexpr (std::is_same_v<E, event::Button>) {
          // Other buttons do nothing but still count as handled input.
          if (e.which == event::Button::Which::Left) {
            input_left_button(app.input, e.pressed, gate, MonoClock::now());
          } else if (e.which == event::Button::Which::Right) {
            input_right_button(app.input, e.pressed, gate);
          }
        } else {
          return false;
        }
        return true;
      },
      event);
}

void handle_app_event(App& app, const AppEvent& event, EventLoop& loop) {
  if (handle_input_event(app, event)) return;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Resumed>) {
          on_resumed(app, loop);
        } else if constexpr (std::is_same_v<E, event::AboutToWait>) {
          if (app.display.renderer) loop.request_redraw();
        } else if constexpr (std::is_same_v<E, event::RedrawRequested>) {
          on_redraw(app, loop);
        } else if constexpr (std::is_same_v<E, event::Resized>) {
          // A zero size, as a minimised window may report, keeps the old surface. A resize before
          // the renderer exists needs no work, since on_resumed reads the window's size itself.
          if (!app.display.renderer || e.width == 0 || e.height == 0) return;
          // The surface goes first: resize_renderer is given no size of its own.
          resize_surface(*app.display.renderer, e.width, e.height);
          resize_renderer(*app.display.renderer);
        } else if constexpr (std::is_same_v<E, event::CloseRequested>) {
          // Saves even with no change pending, unlike the lost-display path.
          save_settings(app);
          loop.exit();
        } else if constexpr (std::is_same_v<E, event::DisplayLost>) {
          end_on_lost_display(app);
          loop.exit();
        }
      },
      event);
}

}  // namespace kc
