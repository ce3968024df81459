// The galaxy module on small faces with few march steps: where the diffuse
// Milky Way is and is not, the starlight of dust-free space, and the distant
// galaxies.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "shader_gpu_harness.h"

namespace kc::shader_test {
namespace {

Float4 vec(double x, double y, double z, double w = 0) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

struct Face {
  Float4 right, up, fwd;
};
// The cube faces in layer order +X, -X, +Y, -Y, +Z, -Z.
const std::array<Face, 6> FACES = {{
    {vec(0, 0, -1), vec(0, 1, 0), vec(1, 0, 0)},
    {vec(0, 0, 1), vec(0, 1, 0), vec(-1, 0, 0)},
    {vec(1, 0, 0), vec(0, 0, -1), vec(0, 1, 0)},
    {vec(1, 0, 0), vec(0, 0, 1), vec(0, -1, 0)},
    {vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)},
    {vec(-1, 0, 0), vec(0, 1, 0), vec(0, 0, -1)},
}};
constexpr int PLUS_Y = 2, MINUS_Y = 3, PLUS_Z = 4, MINUS_Z = 5;

// Near the Sun, in the plane; the galactic centre lies along -z.
const Float4 NEAR_THE_SUN = vec(0, 20, 26000, 100);

FaceUniform face_uniform(const Face& f, const Float4& cam, bool distant_galaxies = false, bool real_deep_sky = false) {
  FaceUniform u;
  u.right = f.right;
  u.right.w = distant_galaxies ? 1 : 0;
  u.up = f.up;
  u.up.w = real_deep_sky ? 1 : 0;
  u.fwd = f.fwd;
  u.cam = cam;
  u.params = {1, 1, 48, 7};
  return u;
}

struct Picture {
  uint32_t size = 0;
  std::vector<float> rgba;

  double mean() const {
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
    return sum / (3.0 * size * size);
  }
  float peak() const {
    float p = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) p = std::max({p, rgba[i], rgba[i + 1], rgba[i + 2]});
    return p;
  }
  const float* at(uint32_t x, uint32_t y) const { return &rgba[(size_t{y} * size + x) * 4]; }
};

class GalaxyTest : public ShaderTest {
 protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (HasFatalFailure()) return;
    module_ = compile(gpu(), "galaxy", scene_source(module_text("galaxy")));
    layout_ = galaxy_layout(gpu());
    pipeline_ = make_pipeline(gpu(), module_, layout_, {.label = "galaxy"});
  }

  Picture draw(const FaceUniform& face, uint32_t size = 32) {
    const gpu::Buffer uniform = uniform_buffer(gpu(), face);
    const WGPUBindGroupEntry entries[] = {gpu::bind(0, uniform)};
    const gpu::BindGroup group = gpu::create_bind_group(gpu(), "face bg", layout_, entries);
    const Target target = make_target(gpu(), size, size, WGPUTextureFormat_RGBA16Float);
    render(gpu(), target, OPAQUE_BLACK, {{.pipeline = &pipeline_, .bind_group = &group}});
    EXPECT_TRUE(no_gpu_errors(gpu()));
    Picture p{size, read_floats(gpu(), target)};
    EXPECT_EQ(p.rgba.size(), size_t{size} * size * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(p.rgba[i + k]) && p.rgba[i + k] >= 0) << "texel " << i / 4 << ": " << p.rgba[i + k];
      }
      EXPECT_EQ(p.rgba[i + 3], 1.0f);
    }
    return p;
  }

  gpu::ShaderModule module_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
};

TEST_F(GalaxyTest, FromNearTheSunTheMilkyWayLiesAlongThePlaneAndTowardsTheCentre) {
  std::array<double, 6> mean{};
  std::array<float, 6> peak{};
  for (int face = 0; face < 6; ++face) {
    const Picture p = draw(face_uniform(FACES[face], NEAR_THE_SUN));
    mean[face] = p.mean();
    peak[face] = p.peak();
  }
  EXPECT_GT(mean[PLUS_Z], 0.0);
  // The bulge shines above and below the dust lanes.
  EXPECT_GT(mean[MINUS_Z], 2 * mean[PLUS_Z]) << "the centre outshines the anticentre";
  EXPECT_GT(peak[MINUS_Z], 5 * peak[PLUS_Z]);
  for (int face : {0, 1, PLUS_Z, MINUS_Z}) {
    SCOPED_TRACE(face);
    EXPECT_GT(mean[face], mean[PLUS_Y]) << "the plane is brighter than the sky above it";
    EXPECT_GT(mean[face], mean[MINUS_Y]) << "the plane is brighter than the sky below it";
  }
}

TEST_F(GalaxyTest, StarlightOfDustFreeSpaceReachesTheCamera) {
  // 5000 ly above the plane the dust has vanished (its optical depth is 0 to
  // float precision), while the thick disk and the halo of the bulge still
  // shine: looking further up the camera must see their light.
  const Picture up = draw(face_uniform(FACES[PLUS_Y], vec(0, 5000, 26000, 100)));
  EXPECT_GT(up.mean(), 0.05);
  // And looking down through the disk sees more than looking up.
  const Picture down = draw(face_uniform(FACES[MINUS_Y], vec(0, 5000, 26000, 100)));
  EXPECT_GT(down.mean(), up.mean());
}

TEST_F(GalaxyTest, FarAboveTheDiskLookingParallelToThePlaneIsBlack) {
  // A narrow view (a hundredth of a face) straight along +x from 20000 ly up.
  Face narrow = FACES[0];
  narrow.right = vec(0, 0, -0.01);
  narrow.up = vec(0, 0.01, 0);
  EXPECT_EQ(draw(face_uniform(narrow, vec(0, 20000, 26000, 100))).peak(), 0.0f);
}

TEST_F(GalaxyTest, NoDiffuseLightInsideTheResolvedStarSphere) {
  // With the resolved-star radius beyond the galaxy only extinction is left.
  EXPECT_EQ(draw(face_uniform(FACES[MINUS_Z], vec(0, 20, 26000, 1e6))).peak(), 0.0f);
}

TEST_F(GalaxyTest, DistantGalaxiesOnlyWhenWantedAndWithoutRealDeepSky) {
  // From 20000 ly below the plane the view towards M31 misses the galaxy
  // volume, so M31 is seen without foreground light or extinction. The face
  // looks straight at it, zoomed so that one sprite size is about 12 texels.
  const double n = std::sqrt(0.7957 * 0.7957 + 0.3677 * 0.3677 + 0.4813 * 0.4813);
  const std::array<double, 3> c = {-0.7957 / n, -0.3677 / n, 0.4813 / n};
  // The sprite's own tangent frame: tx = normalize(y x c), ty = c x tx.
  const double tl = std::hypot(c[2], c[0]);
  const std::array<double, 3> tx = {c[2] / tl, 0, -c[0] / tl};
  const std::array<double, 3> ty = {c[1] * tx[2] - c[2] * tx[1], c[2] * tx[0] - c[0] * tx[2], c[0] * tx[1] - c[1] * tx[0]};
  const double zoom = 0.05;
  const Face m31{vec(tx[0] * zoom, tx[1] * zoom, tx[2] * zoom), vec(ty[0] * zoom, ty[1] * zoom, ty[2] * zoom),
                 vec(c[0], c[1], c[2])};
  const Float4 below = vec(0, -20000, 26000, 100);

  const Picture seen = draw(face_uniform(m31, below, true, false), 65);
  // The texel at the centre looks exactly at M31's core: colour (1, 0.85, 0.6)
  // x (disk 0.35 + core 1.5) x brightness 2.2 x 0.05.
  const float* centre = seen.at(32, 32);
  EXPECT_NEAR(centre[0], 1.00 * 1.85 * 2.2 * 0.05, 2e-3);
  EXPECT_NEAR(centre[1], 0.85 * 1.85 * 2.2 * 0.05, 2e-3);
  EXPECT_NEAR(centre[2], 0.60 * 1.85 * 2.2 * 0.05, 2e-3);
  EXPECT_EQ(seen.peak(), centre[0]) << "the core is the brightest texel";
  // Its light falls off away from the core.
  EXPECT_LT(seen.at(32, 52)[0], 0.5f * centre[0]);

  EXPECT_EQ(draw(face_uniform(m31, below, true, true), 65).peak(), 0.0f) << "real deep-sky data draws them";
  EXPECT_EQ(draw(face_uniform(m31, below, false, false), 65).peak(), 0.0f) << "distant galaxies are off";
}

}  // namespace
}  // namespace kc::shader_test
