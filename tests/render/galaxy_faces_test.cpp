#include "render/galaxy_faces.h"

#include <gtest/gtest.h>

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
