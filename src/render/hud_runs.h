#pragma once
// The HUD's quads in drawing order, cut into runs that share a pipeline:
// backings ("hud backing") and everything else ("hud"). Free of the GPU.

#include <cstdint>
#include <span>
#include <vector>

#include "render/records.h"

namespace kc {

struct HudRun {
  uint32_t first = 0;
  uint32_t count = 0;
  bool backing = false;
  constexpr bool operator==(const HudRun&) const = default;
};

// Consecutive quads of one kind form one run; the runs cover the list in order.
std::vector<HudRun> hud_runs(std::span<const GlyphInstance> glyphs);

}  // namespace kc
