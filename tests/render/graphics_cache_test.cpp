#include "render/graphics_cache.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

// A cache whose sky is drawn, so that the tests see what makes a new one due.
GraphicsCache settled() {
  GraphicsCache cache;
  cache.sky.due = false;
  cache.sky.jumped = false;
  return cache;
}

TEST(GraphicsCache, TheDefaultFrameChangesNothing) {
  GraphicsCache cache = settled();
  const SettingsEffects effects = update_settings(cache, FrameParams{});
  EXPECT_FALSE(effects.choose_present_mode || effects.resize_targets);
  update_sky(cache, FrameParams{});
  update_real_deep_sky(cache, FrameParams{});
  EXPECT_FALSE(cache.sky.due);
}

TEST(GraphicsCache, EachSettingAsksForItsRebuild) {
  struct Case {
    const char* name;
    void (*change)(FrameParams&);
    bool present_mode, resize, sky_due;
  };
  const Case cases[] = {
      {"vsync", [](FrameParams& f) { f.vsync = 0; }, true, false, false},
      {"render scale", [](FrameParams& f) { f.render_scale = 0.75f; }, false, true, false},
      {"tiny render scale", [](FrameParams& f) { f.render_scale = 1.00005f; }, false, false, false},
      {"sky resolution", [](FrameParams& f) { f.sky_resolution = 512; }, false, false, true},
      {"galaxy steps", [](FrameParams& f) { f.galaxy_steps = 200.0f; }, false, false, true},
      {"half a galaxy step", [](FrameParams& f) { f.galaxy_steps = 128.5f; }, false, false, false},
      {"distant galaxies", [](FrameParams& f) { f.distant_galaxies = false; }, false, false, true},
      {"tone mapper", [](FrameParams& f) { f.tonemapper = 2; }, false, false, false},
      {"vignette", [](FrameParams& f) { f.vignette = 0.0f; }, false, false, false},
  };
  for (const Case& c : cases) {
    GraphicsCache cache = settled();
    FrameParams frame;
    c.change(frame);
    const SettingsEffects effects = update_settings(cache, frame);
    EXPECT_EQ(effects.choose_present_mode, c.present_mode) << c.name;
    EXPECT_EQ(effects.resize_targets, c.resize) << c.name;
    EXPECT_EQ(cache.sky.due, c.sky_due) << c.name;
    EXPECT_FALSE(cache.sky.jumped) << c.name;  // the sky shown stays until the new one is done
    // Whatever changed is cached, so the same frame again changes nothing.
    cache.sky.due = false;
    const SettingsEffects again = update_settings(cache, frame);
    EXPECT_FALSE(again.choose_present_mode || again.resize_targets || cache.sky.due) << c.name;
  }
}

TEST(GraphicsCache, SmallScaleStepsAreCachedUntilOneExceedsTheThreshold) {
  GraphicsCache cache = settled();
  FrameParams frame;
  frame.render_scale = 1.00008f;
  EXPECT_FALSE(update_settings(cache, frame).resize_targets);
  EXPECT_EQ(cache.render_scale, 1.00008f);
  frame.render_scale = 1.0003f;
  EXPECT_TRUE(update_settings(cache, frame).resize_targets);
}

TEST(GraphicsCache, ARefreshTakesTheGalaxyCameraAndBrightness) {
  GraphicsCache cache = settled();
  FrameParams frame;
  frame.galaxy_camera = {10, 65, 26000, 150};
  update_sky(cache, frame);  // a moved camera alone waits for a refresh
  EXPECT_FALSE(cache.sky.due);
  EXPECT_EQ(cache.galaxy_camera, (Float4{0, 0, 0, 100}));

  frame.sky_refresh = true;
  frame.galaxy_brightness = 0.003f;
  update_sky(cache, frame);
  EXPECT_TRUE(cache.sky.due);
  EXPECT_FALSE(cache.sky.jumped);
  EXPECT_EQ(cache.galaxy_camera, frame.galaxy_camera);
  EXPECT_EQ(cache.galaxy_brightness, 0.003f);
  EXPECT_EQ(wanted_sky(cache).camera, frame.galaxy_camera);
  EXPECT_EQ(wanted_sky(cache).brightness, 0.003f);
}

TEST(GraphicsCache, ARefreshOfAllFacesIsAJumpThatEndsTheSkiesInProgress) {
  GraphicsCache cache = settled();
  cache.sky.full = {.cube = 1, .view = {}, .face = 3};
  cache.sky.coarse = {.cube = 2, .view = {}};
  FrameParams frame;
  frame.sky_refresh_all = true;
  frame.galaxy_camera = {-8000, 20, 0, 40};
  update_sky(cache, frame);
  EXPECT_TRUE(cache.sky.due);
  EXPECT_TRUE(cache.sky.jumped);
  EXPECT_FALSE(cache.sky.full.active());
  EXPECT_FALSE(cache.sky.coarse.active());
  EXPECT_EQ(cache.galaxy_camera, frame.galaxy_camera);
}

TEST(GraphicsCache, ABrightnessChangeAloneRedrawsTheSky) {
  GraphicsCache cache = settled();
  FrameParams frame;
  frame.galaxy_brightness = 0.5f;
  frame.galaxy_camera = {10, 65, 26000, 150};
  update_sky(cache, frame);
  EXPECT_TRUE(cache.sky.due);
  EXPECT_EQ(cache.galaxy_brightness, 0.5f);
  EXPECT_EQ(cache.galaxy_camera, (Float4{0, 0, 0, 100}));  // the camera still waits for a refresh
}

TEST(GraphicsCache, RealDeepSkyTogglesRedrawTheSky) {
  GraphicsCache cache = settled();
  FrameParams frame;
  frame.real_deep_sky = true;
  update_real_deep_sky(cache, frame);
  EXPECT_TRUE(cache.sky.due);
  EXPECT_TRUE(wanted_sky(cache).real_deep_sky);
  cache.sky.due = false;
  update_real_deep_sky(cache, frame);
  EXPECT_FALSE(cache.sky.due);
}

}  // namespace
}  // namespace kc
