#pragma once
// The renderer's copy of the graphics settings and galaxy state, and the rules
// by which each frame's parameters update it, free of the GPU. The frame
// renderer rebuilds what a change affects (see SettingsEffects) and draws the
// skies made due here.

#include "render/font_atlas.h"
#include "render/galaxy_faces.h"
#include "render/records.h"

#include <cstdint>

namespace kc {

struct GraphicsCache {
  float render_scale = 1.0f;
  uint32_t sky_resolution = 1024;
  float galaxy_steps = 128.0f;  // the step count of galaxy quality 2
  uint32_t tonemapper = 0;
  float vignette = 0.35f;
  uint32_t vsync = 1;
  bool distant_galaxies = true;
  bool real_deep_sky = false;
  // atlas width and height, cell width and height (texels)
  Float4 hud_atlas{FONT_ATLAS_WIDTH, FONT_ATLAS_HEIGHT, FONT_CELL_WIDTH, FONT_CELL_HEIGHT};
  uint32_t face_counter = 1;           // full galaxy faces drawn
  Float4 galaxy_camera{0, 0, 0, 100};  // for the sky drawn next
  float galaxy_brightness = 1.0f;      // for the sky drawn next
  float time = 0.0f;
  uint32_t planet_map_quality = 1;
  uint64_t frame = 0;  // frames rendered
  // The skies being drawn into the galaxy cubes and the one shown.
  SkySchedule sky;
  uint32_t sky_tile_size = SKY_TILE_SIZE;
  uint32_t coarse_sky_size = COARSE_SKY_SIZE;  // 0: no coarse sky stands in
  // Face pixels times march steps drawn per frame; follows the device's speed.
  uint64_t sky_work_budget = SKY_FIRST_WORK_BUDGET;
};

// What a change of the graphics settings asks of the renderer.
struct SettingsEffects {
  bool choose_present_mode = false;  // V-Sync changed: pick the mode and reconfigure
  bool resize_targets = false;       // the render scale changed by more than 0.0001
};

// The sky the cache asks for: its galaxy camera and brightness and the
// settings the faces depend on.
SkyView wanted_sky(const GraphicsCache& cache);

// The settings step: copies render scale, sky resolution, galaxy steps, tone
// mapper, vignette, V-Sync and distant galaxies into the cache when any
// differs, and makes a new sky due for a new sky resolution, a change of the
// galaxy steps by more than 0.5 or of distant galaxies.
SettingsEffects update_settings(GraphicsCache& cache, const FrameParams& frame);

// The sky-refresh step: a refresh takes the frame's galaxy camera and
// brightness and makes a new sky due; a refresh of all faces is a jump. A
// changed galaxy brightness makes a new sky due too, since the faces bake it in.
void update_sky(GraphicsCache& cache, const FrameParams& frame);

// Real deep-sky data on or off changes what the faces draw.
void update_real_deep_sky(GraphicsCache& cache, const FrameParams& frame);

}  // namespace kc
