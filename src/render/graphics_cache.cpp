/*
 * Folds each frame's parameters into the cached copy and passes on what changed. Changes that
 * alter the drawn sky set cache.sky.due, while render scale and V-Sync changes go back to the
 * caller as SettingsEffects. The cached galaxy camera moves only on a refresh, so wanted_sky can
 * describe an older viewpoint than the frame's.
 */
#include "render/graphics_cache.h"

#include <cmath>

namespace kc {

SkyView wanted_sky(const GraphicsCache& cache) {
  return {.camera = cache.galaxy_camera,
          .brightness = cache.galaxy_brightness,
          .steps = cache.galaxy_steps,
          .distant_galaxies = cache.distant_galaxies,
          .real_deep_sky = cache.real_deep_sky,
          .size = cache.sky_resolution};
}

SettingsEffects update_settings(GraphicsCache& cache, const FrameParams& frame) {
  SettingsEffects effects;
  const bool unchanged = frame.render_scale == cache.render_scale && frame.sky_resolution == cache.sky_resolution &&
                         frame.galaxy_steps == cache.galaxy_steps && frame.tonemapper == cache.tonemapper &&
                         frame.vignette == cache.vignette && frame.vsync == cache.vsync &&
                         frame.distant_galaxies == cache.distant_galaxies;
  if (unchanged) return effects;

  // Saved before the copies below, because the comparisons after them need the previous values.
  const GraphicsCache old = cache;
  cache.render_scale = frame.render_scale;
  cache.sky_resolution = frame.sky_resolution;
  cache.galaxy_steps = frame.galaxy_steps;
  cache.tonemapper = frame.tonemapper;
  cache.vignette = frame.vignette;
  cache.vsync = frame.vsync;
  cache.distant_galaxies = frame.distant_galaxies;

  effects.choose_present_mode = frame.vsync != old.vsync;
  // A smaller change only updates the cached value.
  effects.resize_targets = std::abs(frame.render_scale - old.render_scale) > 0.0001f;
  // Steps going from 128 to 128.4 are cached without making a sky due; 128 to 129 makes one due.
  if (frame.sky_resolution != old.sky_resolution || std::abs(frame.galaxy_steps - old.galaxy_steps) > 0.5f ||
      frame.distant_galaxies != old.distant_galaxies) {
    cache.sky.due = true;
  }
  return effects;
}

void update_sky(GraphicsCache& cache, const FrameParams& frame) {
  if (frame.sky_refresh_all || frame.sky_refresh) {
    cache.galaxy_camera = frame.galaxy_camera;
    cache.galaxy_brightness = frame.galaxy_brightness;
    cache.sky.due = true;
    if (frame.sky_refresh_all) jump_sky(cache.sky);
  } else if (frame.galaxy_brightness != cache.galaxy_brightness) {
    // Without a refresh the cached camera stays, so the new sky keeps the old viewpoint and
    // changes only in brightness.
    cache.galaxy_brightness = frame.galaxy_brightness;
    cache.sky.due = true;
  }
}

void update_real_deep_sky(GraphicsCache& cache, const FrameParams& frame) {
  if (frame.real_deep_sky == cache.real_deep_sky) return;
  cache.real_deep_sky = frame.real_deep_sky;
  cache.sky.due = true;
}

}  // namespace kc
