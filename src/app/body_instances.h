#pragma once
// The frame's BodyInstance records: every star, planet, moon and black hole of
// the current system that shows on screen, lit, with its eclipse occluders and
// planet-map slot, in drawing order (farthest first). Computed in 64-bit
// floats and handed over as 32-bit floats.

#include <cstdint>
#include <functional>
#include <vector>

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
  double sky_gain = 1;
  double star_brightness = 1;
  double pixel_angle = 1e-3;           // radians per pixel of the render target
  bool clouds = true;
  bool city_lights = true;
  bool eclipses = true;
  uint32_t lensing_quality = 2;
  const DataPackInfo* pack = nullptr;  // the chosen data pack, if any
  // Whether the renderer holds the loaded maps of a slot; only then does a
  // body use them (a slot still loading or failed keeps the drawn surface).
  std::function<bool(uint32_t)> maps_loaded;
};

// Clears `out` and fills it with the scene's bodies, farthest first.
void build_body_instances(const BodyScene& scene, std::vector<BodyInstance>& out);

// The App's body list for this frame, after the frame parameters.
void prepare_body_instances(App& app);

}  // namespace kc
