#include "render/galaxy_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kc {
namespace {

std::vector<int> due_from(uint8_t& dirty, int& next_face, int budget) {
  DueFaces d = take_dirty_faces(dirty, next_face, budget);
  return {d.faces.begin(), d.faces.begin() + d.count};
}

// A search from face 0, as on the first frame.
std::vector<int> due(uint8_t& dirty, int budget) {
  int next_face = 0;
  return due_from(dirty, next_face, budget);
}

TEST(GalaxyFaces, ARefreshReachesTheWholeSkyInThreeFramesOrOne) {
  uint8_t dirty = ALL_FACES;
  EXPECT_EQ(due(dirty, FACE_BUDGET), (std::vector<int>{0, 1}));
  EXPECT_EQ(due(dirty, FACE_BUDGET), (std::vector<int>{2, 3}));
  EXPECT_EQ(due(dirty, FACE_BUDGET), (std::vector<int>{4, 5}));
  EXPECT_EQ(dirty, 0);
  EXPECT_TRUE(due(dirty, FACE_BUDGET).empty());

  dirty = ALL_FACES;
  EXPECT_EQ(due(dirty, FACE_BUDGET_ALL), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(dirty, 0);

  dirty = 0b100100;  // the lowest dirty faces go first
  EXPECT_EQ(due(dirty, FACE_BUDGET), (std::vector<int>{2, 5}));
}

TEST(GalaxyFaces, ARefreshEveryFrameStillRedrawsEveryFaceInTurn) {
  // While flying the whole sky is marked dirty again every frame; the search
  // goes on after the last face drawn, so no face waits more than three frames.
  int next_face = 0;
  std::vector<int> drawn;
  for (int frame = 0; frame < 3; ++frame) {
    uint8_t dirty = ALL_FACES;
    for (int face : due_from(dirty, next_face, FACE_BUDGET)) drawn.push_back(face);
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  // The cursor wraps and skips clean faces.
  next_face = 5;
  uint8_t dirty = 0b000101;
  EXPECT_EQ(due_from(dirty, next_face, FACE_BUDGET), (std::vector<int>{0, 2}));
  EXPECT_EQ(next_face, 3);
}

// Takes one frame's tiles and renders them as "face:x,y,w,h" for comparison.
std::vector<std::string> frame_tiles(uint8_t& dirty, int& next_face, SkyProgress& progress, int face_budget,
                                     uint32_t face_size, uint32_t tile_size, uint64_t pixel_budget) {
  std::vector<std::string> out;
  for (const FaceTile& t : take_sky_tiles(dirty, next_face, progress, face_budget, face_size, tile_size, pixel_budget)) {
    out.push_back(std::to_string(t.face) + ":" + std::to_string(t.x) + "," + std::to_string(t.y) + "," +
                  std::to_string(t.width) + "," + std::to_string(t.height));
  }
  return out;
}

TEST(GalaxyFaces, TilesCoverAFaceExactlyOnceInRowsFromTheTop) {
  // 600 px in tiles of 256: three rows of three, the last row and column 88 px.
  uint8_t dirty = 0b000010;
  int next_face = 0;
  SkyProgress progress;
  const std::vector<FaceTile> tiles = take_sky_tiles(dirty, next_face, progress, 1, 600, 256, UINT64_MAX);
  ASSERT_EQ(tiles.size(), 9u);
  std::vector<int> covered(600 * 600, 0);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const FaceTile& t = tiles[i];
    EXPECT_EQ(t.face, 1);
    EXPECT_EQ(t.starts_face, i == 0) << i;
    EXPECT_EQ(t.ends_face, i == 8) << i;
    EXPECT_EQ(t.x, 256 * (i % 3)) << i;
    EXPECT_EQ(t.y, 256 * (i / 3)) << i;
    for (uint32_t y = t.y; y < t.y + t.height; ++y)
      for (uint32_t x = t.x; x < t.x + t.width; ++x) covered[y * 600 + x] += 1;
  }
  EXPECT_EQ(tiles[8].width, 88u);
  EXPECT_EQ(tiles[8].height, 88u);
  EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), 600 * 600);
  EXPECT_EQ(dirty, 0);
  EXPECT_EQ(progress.face, -1);
  EXPECT_EQ(tiles_per_side(512, 256), 2u);
  EXPECT_EQ(tiles_per_side(16, 256), 1u);
}

TEST(GalaxyFaces, APixelBudgetSpreadsFacesOverFramesAndTheFaceInProgressGoesOn) {
  uint8_t dirty = ALL_FACES;
  int next_face = 0;
  SkyProgress progress;
  const uint64_t tile = 256 * 256;
  // Three tiles of face 0's four; the budget never stops a frame before its first tile.
  EXPECT_EQ(frame_tiles(dirty, next_face, progress, FACE_BUDGET_ALL, 512, 256, 3 * tile),
            (std::vector<std::string>{"0:0,0,256,256", "0:256,0,256,256", "0:0,256,256,256"}));
  EXPECT_EQ(progress.face, 0);
  EXPECT_EQ(progress.next_tile, 3u);
  EXPECT_EQ(dirty, 0b111110);
  // The whole sky marked dirty again (flying on): face 0 is finished first, with
  // the tiles it began with, and face 1 begun; face 0 stays due for later.
  dirty = ALL_FACES;
  EXPECT_EQ(frame_tiles(dirty, next_face, progress, FACE_BUDGET, 512, 256, 3 * tile),
            (std::vector<std::string>{"0:256,256,256,256", "1:0,0,256,256", "1:256,0,256,256"}));
  EXPECT_EQ(dirty, 0b111101);
  EXPECT_EQ(frame_tiles(dirty, next_face, progress, FACE_BUDGET, 512, 256, 1),
            (std::vector<std::string>{"1:0,256,256,256"}));
  // Small faces fit the budget whole: the face budget alone limits the frame.
  dirty = ALL_FACES;
  progress = {};
  next_face = 0;
  EXPECT_EQ(frame_tiles(dirty, next_face, progress, FACE_BUDGET, 16, 256, tile),
            (std::vector<std::string>{"0:0,0,16,16", "1:0,0,16,16"}));
  EXPECT_EQ(frame_tiles(dirty, next_face, progress, FACE_BUDGET_ALL, 16, 256, tile).size(), 4u);
  EXPECT_EQ(dirty, 0);
  EXPECT_TRUE(frame_tiles(dirty, next_face, progress, FACE_BUDGET_ALL, 16, 256, tile).empty());
}

TEST(GalaxyFaces, AFaceMarkedAgainWhileInProgressIsNotBegunTwiceInOneFrame) {
  uint8_t dirty = 0b000001;
  int next_face = 0;
  SkyProgress progress;
  take_sky_tiles(dirty, next_face, progress, FACE_BUDGET_ALL, 512, 256, 1);
  dirty = 0b000001;
  const std::vector<FaceTile> tiles = take_sky_tiles(dirty, next_face, progress, FACE_BUDGET_ALL, 512, 256, UINT64_MAX);
  ASSERT_EQ(tiles.size(), 3u);  // the rest of face 0, and no new start of it
  EXPECT_FALSE(tiles[0].starts_face);
  EXPECT_TRUE(tiles[2].ends_face);
  EXPECT_EQ(dirty, 0b000001);
  EXPECT_EQ(progress.face, -1);
}

TEST(GalaxyFaces, PixelBudgetFollowsTheFrameTime) {
  const uint64_t tile = 256 * 256;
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
      {"never past the largest sky", SKY_MAX_PIXEL_BUDGET, SKY_MAX_PIXEL_BUDGET, 0.001, SKY_MAX_PIXEL_BUDGET},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_sky_pixel_budget(c.budget, c.drawn, c.seconds, tile), c.expected) << c.name;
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
  const Float4 camera{0, 65, 26000, 150};
  const FaceUniform u = face_uniform(2, camera, 0.003f, 128.0f, true, false, 1000);
  EXPECT_EQ(u.right, (Float4{1, 0, 0, 1}));
  EXPECT_EQ(u.up, (Float4{0, 0, -1, 0}));
  EXPECT_EQ(u.fwd, (Float4{0, 1, 0, 0}));
  EXPECT_EQ(u.cam, camera);
  EXPECT_EQ(u.params, (Float4{0.003f, 1.0f, 128.0f, 3.0f}));  // 1000 mod 997
  const FaceUniform v = face_uniform(5, camera, 1.0f, 48.0f, false, true, 5);
  EXPECT_EQ(v.right.w, 0.0f);
  EXPECT_EQ(v.up.w, 1.0f);
  EXPECT_EQ(v.params.w, 5.0f);
}

}  // namespace
}  // namespace kc
