#include "render/hud_runs.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kc {
namespace {

// A list written as one letter per quad: b a backing, r a rectangle, g a
// character, o a ring.
std::vector<GlyphInstance> quads(std::string_view kinds) {
  std::vector<GlyphInstance> out;
  for (char k : kinds) {
    const float code = k == 'b' ? GLYPH_BACKING : k == 'r' ? -1.0f : k == 'o' ? -2.0f : 33.0f;
    out.push_back({{0, 0, 10, 10}, {code, 0, 0, 0}, {1, 1, 1, 1}});
  }
  return out;
}

TEST(HudRuns, BackingsAreCutOutInDrawingOrder) {
  struct Case {
    std::string_view kinds;
    std::vector<HudRun> runs;
  } cases[] = {
      {"", {}},
      {"rgggo", {{0, 5, false}}},
      {"b", {{0, 1, true}}},
      // A panel: its fill, its backing, its text; then a backed line.
      {"rbggggbgg", {{0, 1, false}, {1, 1, true}, {2, 4, false}, {6, 1, true}, {7, 2, false}}},
      {"bbrgbb", {{0, 2, true}, {2, 2, false}, {4, 2, true}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hud_runs(quads(c.kinds)), c.runs) << c.kinds;
  }
}

}  // namespace
}  // namespace kc
