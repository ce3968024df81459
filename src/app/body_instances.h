#pragma once
// The frame's BodyInstance records: every star, planet, moon and black hole of
// the current system that shows on screen, lit, with its eclipse occluders and
// planet-map slot, in drawing order (farthest first). Computed in 64-bit
// floats and handed over as 32-bit floats.

#include <cstdint>
#include <vector>

#include "app/body_light.h"
#include "data/data_pack.h"
#include "render/records.h"
#include "sim/system.h"
#include "base/math/vec3.h"

namespace kc {

struct App;

// Steps of the black-hole light march per lensing quality 0..3.
inline constexpr uint32_t LENSING_STEPS[4] = {160, 280, 450, 800};

// What the body records are computed from.
struct BodyScene {
  const StarSystem* system = nullptr;  // none: no records
  Vec3 camera;                         // metres from the system's origin
  Vec3 forward{0, 0, -1};              // the camera's forward axis
  double time = 0;                     // simulated seconds
  double exposure = 1;                 // 2^exposure_bias x the adapted exposure
  bool adapting = false;               // the exposure follows the eye (auto exposure)
  double sky_gain = 1;
  double star_brightness = 1;
  double bloom = 0.045;                // the bloom's strength
  double pixel_angle = 1e-3;           // radians per pixel of the render target
  bool clouds = true;
  bool city_lights = true;
  bool eclipses = true;
  uint32_t lensing_quality = 2;
  const DataPackInfo* pack = nullptr;  // the chosen data pack, if any
};

// Clears `out` and fills it with the scene's bodies, farthest first, each as
// drawn without planet maps. `mapped`, when given, gets the same bodies in the
// same order as drawn with the maps of their slot: the renderer, which alone
// knows whether a slot's maps are loaded at drawing time, picks one of the two.
// `lights`, when given, gets the light each record is drawn with, in the same
// order.
void build_body_instances(const BodyScene& scene, std::vector<BodyInstance>& out,
                          std::vector<BodyInstance>* mapped = nullptr, std::vector<BodyLight>* lights = nullptr);

// The black hole whose bending of light the star sprites follow, as the
// globals carry it: the vector from the camera to the hole in horizon radii
// and the radius of its lensing sphere; all 0 when the system's star is no
// black hole or its lensing sphere is under a pixel (the hole is then a dot).
Float4 black_hole_lens(const BodyScene& scene);

// The scene of the App's camera and settings, after the frame parameters,
// with the data pack `pack` (none: null).
BodyScene body_scene(const App& app, const DataPackInfo* pack);

// The App's body list for this frame, after the frame parameters, and the
// lens in the frame's globals.
void prepare_body_instances(App& app);

}  // namespace kc
