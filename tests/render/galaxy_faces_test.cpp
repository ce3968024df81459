#include "render/galaxy_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kc {
namespace {

constexpr uint64_t UNLIMITED = UINT64_MAX;

SkyView view_at(float x, uint32_t size = 1024, float steps = 128.0f) {
  return {.camera = {x, 65, 26000, 150}, .steps = steps, .size = size};
}

// The faces a frame touched, as "cube:face" in drawing order, each once.
std::vector<std::string> faces_of(const SkyFrame& frame) {
  std::vector<std::string> out;
  for (const FaceTile& t : frame.tiles) {
    const std::string face = std::to_string(t.cube) + ":" + std::to_string(t.face);
    if (std::find(out.begin(), out.end(), face) == out.end()) out.push_back(face);
  }
  return out;
}

// Frames until nothing is left to draw; the cube shown after each frame.
std::vector<int> settle(SkySchedule& s, const SkyView& wanted, const SkyLimits& limits) {
  std::vector<int> shown;
  for (int frame = 0; frame < 10000 && !s.settled(); ++frame) {
    take_sky_frame(s, wanted, limits);
    shown.push_back(s.shown);
  }
  return shown;
}

TEST(GalaxyFaces, TilesCoverEveryFaceOnceInLayerOrderAndRowsFromTheTop) {
  // 600 px in tiles of 256: three rows of three a face, the last row and column 88 px.
  SkySchedule s;
  const SkyView wanted = view_at(0, 600);
  const SkyFrame frame = take_sky_frame(s, wanted, {.face_budget = 6, .work_budget = UNLIMITED, .coarse_size = 0});
  ASSERT_EQ(frame.tiles.size(), 54u);
  std::vector<int> covered(6 * 600 * 600, 0);
  for (size_t i = 0; i < frame.tiles.size(); ++i) {
    const FaceTile& t = frame.tiles[i];
    EXPECT_EQ(t.cube, 0);
    EXPECT_EQ(t.face, int(i / 9)) << i;
    EXPECT_EQ(t.starts_face, i % 9 == 0) << i;
    EXPECT_EQ(t.ends_face, i % 9 == 8) << i;
    EXPECT_EQ(t.x, 256 * (i % 3)) << i;
    EXPECT_EQ(t.y, 256 * (i % 9 / 3)) << i;
    EXPECT_EQ(t.view, wanted);
    for (uint32_t y = t.y; y < t.y + t.height; ++y)
      for (uint32_t x = t.x; x < t.x + t.width; ++x) covered[(t.face * 600 + y) * 600 + x] += 1;
  }
  EXPECT_EQ(frame.tiles[8].width, 88u);
  EXPECT_EQ(frame.tiles[8].height, 88u);
  EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), 6 * 600 * 600);
  EXPECT_EQ(frame.work, 6ull * 600 * 600 * 128);
  ASSERT_EQ(frame.finished.size(), 1u);
  EXPECT_EQ(s.shown, 0);
  EXPECT_EQ(s.shown_view, wanted);
  EXPECT_TRUE(s.settled());
  EXPECT_TRUE(take_sky_frame(s, wanted, {}).tiles.empty());
  EXPECT_EQ(tiles_per_side(512, 256), 2u);
  EXPECT_EQ(tiles_per_side(16, 256), 1u);
}

TEST(GalaxyFaces, ARefreshIsDrawnIntoTheCubeNotShownAndShownWhenDone) {
  // A device that keeps up: a jump draws the whole sky in one frame, a
  // refresh two faces a frame into the other cube, shown after its third frame.
  const SkyLimits fast{.work_budget = UNLIMITED};
  const SkyLimits jump{.face_budget = FACE_BUDGET_ALL, .work_budget = UNLIMITED};
  SkySchedule s;
  const SkyFrame first = take_sky_frame(s, view_at(0), jump);
  EXPECT_EQ(faces_of(first), (std::vector<std::string>{"0:0", "0:1", "0:2", "0:3", "0:4", "0:5"}));
  EXPECT_EQ(s.shown, 0);

  s.due = true;
  const SkyView b = view_at(1);
  EXPECT_EQ(faces_of(take_sky_frame(s, b, fast)), (std::vector<std::string>{"1:0", "1:1"}));
  EXPECT_EQ(s.shown, 0);
  // The scene moves on meanwhile: the sky in progress is finished for its own
  // camera first, then the newest one is drawn into the cube freed.
  s.due = true;
  const SkyView c = view_at(2);
  EXPECT_EQ(faces_of(take_sky_frame(s, c, fast)), (std::vector<std::string>{"1:2", "1:3"}));
  EXPECT_EQ(s.shown, 0);
  const SkyFrame third = take_sky_frame(s, c, fast);
  EXPECT_EQ(faces_of(third), (std::vector<std::string>{"1:4", "1:5"}));
  ASSERT_EQ(third.finished.size(), 1u);
  EXPECT_EQ(third.finished[0].view, b);
  EXPECT_EQ(third.finished[0].frames, 3u);
  EXPECT_EQ(s.shown, 1);
  EXPECT_EQ(faces_of(take_sky_frame(s, c, fast)), (std::vector<std::string>{"0:0", "0:1"}));
  EXPECT_EQ(settle(s, c, fast), (std::vector<int>{1, 0}));
  EXPECT_EQ(s.shown_view, c);
}

TEST(GalaxyFaces, OnASlowDeviceACoarseSkyStandsInFirstAndTheFullOneFollows) {
  // One full tile of work a frame: the coarse sky (a tile of 3/8 of that
  // work a face) takes three frames of two faces, the full one (four tiles a
  // face) twenty-four frames of one tile.
  const SkyView wanted = view_at(0, 512, 128.0f);
  const SkyLimits slow{.work_budget = 256 * 256 * 128};
  SkySchedule s;
  const std::vector<int> shown = settle(s, wanted, slow);
  ASSERT_EQ(shown.size(), 3u + 24u);
  const int blank = SKY_CUBES - 1;
  for (size_t frame = 0; frame < shown.size(); ++frame) {
    const int expected = frame < 2 ? blank : frame < 26 ? FIRST_COARSE_CUBE : 0;
    EXPECT_EQ(shown[frame], expected) << "frame " << frame;
  }
  EXPECT_EQ(s.shown_view, wanted);

  // Each frame draws what fits: with six faces allowed, two coarse faces.
  // The coarse sky has faces of 256 px marched with the fewest steps.
  SkySchedule t;
  const SkyFrame frame = take_sky_frame(t, wanted, {.face_budget = 6, .work_budget = 256 * 256 * 128});
  EXPECT_EQ(faces_of(frame), (std::vector<std::string>{"2:0", "2:1"}));
  EXPECT_EQ(frame.tiles[0].view.size, 256u);
  EXPECT_EQ(frame.tiles[0].view.steps, COARSE_SKY_STEPS);
  // But at least one tile, whatever the budget.
  EXPECT_EQ(take_sky_frame(t, wanted, {.work_budget = 1}).tiles.size(), 1u);
}

TEST(GalaxyFaces, WhileTheSceneMovesOnASlowDeviceCoarseSkiesFollowIt) {
  const SkyLimits slow{.work_budget = 256 * 256 * 128};
  SkySchedule s;
  settle(s, view_at(0, 512), slow);
  ASSERT_EQ(s.shown, 0);

  // One refresh: the exact sky stays shown while the new one is drawn.
  s.due = true;
  EXPECT_EQ(faces_of(take_sky_frame(s, view_at(1, 512), slow)), (std::vector<std::string>{"1:0"}));
  // A second one while that has 23 tiles to go: a coarse sky of the newest
  // scene stands in and, once shown, ends the full sky of the older one.
  s.due = true;
  const SkyView c = view_at(2, 512);
  std::vector<std::string> drawn;
  std::vector<SkyView> finished;
  for (int frame = 0; frame < 3; ++frame) {
    const SkyFrame f = take_sky_frame(s, c, slow);
    for (const std::string& face : faces_of(f)) drawn.push_back(face);
    for (const SkyPass& p : f.finished) finished.push_back(p.view);
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"2:0", "2:1", "2:2", "2:3", "2:4", "2:5"}));
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(same_scene(finished[0], c));
  EXPECT_EQ(finished[0].size, 256u);
  EXPECT_EQ(s.shown, FIRST_COARSE_CUBE);
  EXPECT_FALSE(s.full.active());
  // The full sky of the newest scene follows, into a full cube.
  const SkyFrame next = take_sky_frame(s, c, slow);
  ASSERT_EQ(next.tiles.size(), 1u);
  EXPECT_EQ(next.tiles[0].view, c);
  EXPECT_FALSE(is_coarse_cube(next.tiles[0].cube));
  // The next coarse sky goes into the other coarse cube, never the one shown.
  s.due = true;
  const SkyFrame moved = take_sky_frame(s, view_at(3, 512), slow);
  EXPECT_EQ(faces_of(moved), (std::vector<std::string>{"3:0", "3:1"}));
  EXPECT_EQ(s.shown, FIRST_COARSE_CUBE);
}

TEST(GalaxyFaces, AJumpEndsThePassesInProgress) {
  const SkyLimits slow{.work_budget = 256 * 256 * 128};
  SkySchedule s;
  settle(s, view_at(0, 512), slow);
  s.due = true;
  take_sky_frame(s, view_at(1, 512), slow);
  ASSERT_TRUE(s.full.active());

  // Slow: the coarse sky of the new place comes first; the full sky of the
  // place left is never shown.
  jump_sky(s);
  const SkyView there = view_at(5000, 512);
  std::vector<SkyView> finished;
  for (int frame = 0; frame < 100 && !s.settled(); ++frame) {
    for (const SkyPass& p : take_sky_frame(s, there, slow).finished) finished.push_back(p.view);
  }
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].size, 256u);
  EXPECT_TRUE(same_scene(finished[0], there));
  EXPECT_EQ(finished[1], there);

  // Fast: the whole sky of the new place in the jump's frame.
  s.due = true;
  take_sky_frame(s, view_at(6000, 512), {.work_budget = UNLIMITED});
  jump_sky(s);
  const SkyFrame f = take_sky_frame(s, view_at(7000, 512), {.face_budget = FACE_BUDGET_ALL, .work_budget = UNLIMITED});
  ASSERT_EQ(f.finished.size(), 1u);
  EXPECT_EQ(f.finished[0].view, view_at(7000, 512));
  EXPECT_TRUE(s.settled());
}

TEST(GalaxyFaces, NoCoarseSkyReplacesAnExactSkyOfTheSameScene) {
  const SkyLimits slow{.work_budget = 256 * 256 * 128};
  SkySchedule s;
  const SkyView low = view_at(0, 512, 48.0f);
  settle(s, low, slow);
  // Asked again for the sky shown: nothing to draw.
  s.due = true;
  EXPECT_TRUE(take_sky_frame(s, low, slow).tiles.empty());
  EXPECT_TRUE(s.settled());
  // A higher quality changed twice, or a jump to the same place: the exact
  // sky stays shown until the new full one is done.
  for (int change = 0; change < 3; ++change) {
    if (change == 2) {
      jump_sky(s);
    } else {
      s.due = true;
    }
    const SkyFrame f = take_sky_frame(s, view_at(0, 1024, 128.0f + float(change)), slow);
    ASSERT_EQ(f.tiles.size(), 1u) << change;
    EXPECT_FALSE(is_coarse_cube(f.tiles[0].cube)) << change;
  }
  EXPECT_EQ(s.shown_view, low);
}

TEST(GalaxyFaces, ACoarseSkyIsCheaperOrNone) {
  struct Case {
    uint32_t size;
    float steps;
    uint32_t coarse_size;
    bool coarse;
    uint32_t expected_size;
    float expected_steps;
  };
  const Case cases[] = {
      {1024, 128, COARSE_SKY_SIZE, true, 256, 48},
      {512, 48, COARSE_SKY_SIZE, true, 256, 48},
      {256, 200, COARSE_SKY_SIZE, true, 256, 48},
      {2048, 200, 16, true, 16, 48},
      {256, 48, COARSE_SKY_SIZE, false, 0, 0},
      {16, 4, COARSE_SKY_SIZE, false, 0, 0},
      {256, 48.5f, COARSE_SKY_SIZE, false, 0, 0},  // the shader marches 48 steps either way
      {1024, 128, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const SkyView full = view_at(0, c.size, c.steps);
    const std::optional<SkyView> coarse = coarse_view(full, c.coarse_size);
    ASSERT_EQ(coarse.has_value(), c.coarse) << c.size << " " << c.steps;
    if (!coarse) continue;
    EXPECT_EQ(coarse->size, c.expected_size);
    EXPECT_EQ(coarse->steps, c.expected_steps);
    EXPECT_TRUE(same_scene(*coarse, full));
  }
  SkyView other = view_at(0);
  other.brightness = 0.5f;
  EXPECT_FALSE(same_scene(other, view_at(0)));
  EXPECT_FALSE(same_scene(view_at(1), view_at(0)));
}

TEST(GalaxyFaces, WorkLeftCountsTheTilesStillToDraw) {
  SkyPass pass{.cube = 0, .view = view_at(0, 600, 10.0f)};
  EXPECT_EQ(pass_work_left(pass, 256), 6ull * 600 * 600 * 10);
  pass.face = 5;
  pass.next_tile = 4;  // the first row and one tile of the second done
  EXPECT_EQ(pass_work_left(pass, 256), (600ull * 600 - 600 * 256 - 256 * 256) * 10);
  EXPECT_EQ(pass_work_left(SkyPass{}, 256), 0u);
}

TEST(GalaxyFaces, WorkBudgetFollowsTheFrameTime) {
  const uint64_t tile = 256 * 256 * 128;
  struct Case {
    const char* name;
    uint64_t budget, drawn;
    double seconds;
    uint64_t expected;
  };
  const Case cases[] = {
      {"no faces drawn: kept", 4 * tile, 0, 5.0, 4 * tile},
      {"on target: kept", 4 * tile, 4 * tile, SKY_FRAME_TARGET_SECONDS, 4 * tile},
      {"twice the target: halved", 4 * tile, 4 * tile, 2 * SKY_FRAME_TARGET_SECONDS, 2 * tile},
      {"far too slow: no more than halved", 8 * tile, 8 * tile, 100.0, 4 * tile},
      {"slow with one tile: one tile", tile, tile, 100.0, tile},
      {"fast and used up: at most doubled", 4 * tile, 4 * tile, 0.001, 8 * tile},
      {"fast, a bit under the target", 4 * tile, 4 * tile, SKY_FRAME_TARGET_SECONDS * 0.8, 5 * tile},
      {"fast but not used up: kept", 8 * tile, 2 * tile, 0.001, 8 * tile},
      {"never past the largest sky", SKY_MAX_WORK_BUDGET, SKY_MAX_WORK_BUDGET, 0.001, SKY_MAX_WORK_BUDGET},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_sky_work_budget(c.budget, c.drawn, c.seconds, tile), c.expected) << c.name;
  }
}

TEST(GalaxyFaces, FacesShareOneHandednessAndLookAlongTheirAxis) {
  for (int face = 0; face < 6; ++face) {
    const CubeFace& f = CUBE_FACES[face];
    // right x up = fwd on every face, the cube-map convention the sky samples with.
    const std::array<float, 3> c = {f.right[1] * f.up[2] - f.right[2] * f.up[1],
                                    f.right[2] * f.up[0] - f.right[0] * f.up[2],
                                    f.right[0] * f.up[1] - f.right[1] * f.up[0]};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], f.fwd[i]) << "face " << face;
    // Layer order +X, -X, +Y, -Y, +Z, -Z.
    EXPECT_EQ(f.fwd[face / 2], face % 2 == 0 ? 1.0f : -1.0f) << "face " << face;
  }
}

TEST(GalaxyFaces, UniformCarriesTheFlagsCameraAndSeed) {
  SkyView view{.camera = {0, 65, 26000, 150}, .brightness = 0.003f, .steps = 128.0f};
  const FaceUniform u = face_uniform(2, view, 1000);
  EXPECT_EQ(u.right, (Float4{1, 0, 0, 1}));
  EXPECT_EQ(u.up, (Float4{0, 0, -1, 0}));
  EXPECT_EQ(u.fwd, (Float4{0, 1, 0, 0}));
  EXPECT_EQ(u.cam, view.camera);
  EXPECT_EQ(u.params, (Float4{0.003f, 1.0f, 128.0f, 3.0f}));  // 1000 mod 997
  view = {.brightness = 1.0f, .steps = 48.0f, .distant_galaxies = false, .real_deep_sky = true};
  const FaceUniform v = face_uniform(5, view, 5);
  EXPECT_EQ(v.right.w, 0.0f);
  EXPECT_EQ(v.up.w, 1.0f);
  EXPECT_EQ(v.params.w, 5.0f);
}

}  // namespace
}  // namespace kc
