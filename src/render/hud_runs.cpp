/*
 * Walks the glyphs once, opening a run wherever the backing flag changes.
 */
#include "render/hud_runs.h"

namespace kc {

std::vector<HudRun> hud_runs(std::span<const GlyphInstance> glyphs) {
  std::vector<HudRun> runs;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const bool backing = glyphs[i].glyph.x == GLYPH_BACKING;
    if (runs.empty() || runs.back().backing != backing) {
      // The count starts at 0 because the increment below includes this quad.
      runs.push_back({static_cast<uint32_t>(i), 0, backing});
    }
    runs.back().count += 1;
  }
  return runs;
}

}  // namespace kc
