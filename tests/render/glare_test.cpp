#include "render/glare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace kc {
namespace {

// --- A CPU copy of the frame's bloom chain (post.wgsl) -----------------------------
// Six half-size levels, each a 13-tap downsample of the one before (Karis-
// averaged and held at 400 on the first), then a 3 x 3 tent upsample of each
// level added onto the next larger one; the tone mapper reads
// scene x (1 - bloom) + level 0 x bloom.

struct Image {
  int w, h;
  std::vector<double> p;
  Image(int w_, int h_) : w(w_), h(h_), p(static_cast<size_t>(w_) * h_, 0.0) {}
  double at(int x, int y) const {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return p[static_cast<size_t>(y) * w + x];
  }
  // Bilinear, clamped to the edge, at texture coordinates u, v.
  double sample(double u, double v) const {
    const double x = u * w - 0.5, y = v * h - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  }
};

Image downsample(const Image& s, bool first) {
  Image o(std::max(1, s.w / 2), std::max(1, s.h / 2));
  const double tx = 0.5 / s.w, ty = 0.5 / s.h;
  const auto karis = [](double g) { return 1 / (1 + g); };
  for (int j = 0; j < o.h; ++j) {
    for (int i = 0; i < o.w; ++i) {
      const double u = (i + 0.5) / o.w, v = (j + 0.5) / o.h;
      const auto t = [&](double dx, double dy) { return s.sample(u + tx * dx, v + ty * dy); };
      const double a = t(-2, -2), b = t(0, -2), c = t(2, -2), d = t(-2, 0), e = t(0, 0), f = t(2, 0), g = t(-2, 2),
                   h = t(0, 2), k = t(2, 2), l = t(-1, -1), m = t(1, -1), n = t(-1, 1), q = t(1, 1);
      double out;
      if (first) {
        const double g0 = (a + b + d + e) / 4, g1 = (b + c + e + f) / 4, g2 = (d + e + g + h) / 4,
                     g3 = (e + f + h + k) / 4, g4 = (l + m + n + q) / 4;
        const double w0 = karis(g0) * 0.125, w1 = karis(g1) * 0.125, w2 = karis(g2) * 0.125,
                     w3 = karis(g3) * 0.125, w4 = karis(g4) * 0.5;
        out = std::min((g0 * w0 + g1 * w1 + g2 * w2 + g3 * w3 + g4 * w4) / (w0 + w1 + w2 + w3 + w4), 400.0);
      } else {
        out = 0.125 * e + 0.03125 * (a + c + g + k) + 0.0625 * (b + d + f + h) + 0.125 * (l + m + n + q);
      }
      o.p[static_cast<size_t>(j) * o.w + i] = std::max(out, 0.0);
    }
  }
  return o;
}

void add_upsampled(Image& dst, const Image& s) {
  const double tx = 1.0 / s.w, ty = 1.0 / s.h;
  for (int j = 0; j < dst.h; ++j) {
    for (int i = 0; i < dst.w; ++i) {
      const double u = (i + 0.5) / dst.w, v = (j + 0.5) / dst.h;
      const auto t = [&](double dx, double dy) { return s.sample(u + tx * dx, v + ty * dy); };
      const double edges = t(1, 0) + t(-1, 0) + t(0, 1) + t(0, -1);
      const double corners = t(1, 1) + t(-1, 1) + t(1, -1) + t(-1, -1);
      dst.p[static_cast<size_t>(j) * dst.w + i] += (4 * t(0, 0) + 2 * edges + corners) / 16;
    }
  }
}

// The scene level the tone mapper sees along a row from a source drawn by
// `profile` (scene level at r render pixels from its centre), at distances
// 0, 1, 2, ... pixels.
std::vector<double> seen_levels(const std::function<double(double)>& profile, double bloom) {
  constexpr int N = 640;
  const double cx = N / 2 + 0.25, cy = N / 2 + 0.25;
  Image scene(N, N);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) scene.p[static_cast<size_t>(y) * N + x] = profile(std::hypot(x + 0.5 - cx, y + 0.5 - cy));
  }
  std::vector<Image> levels{downsample(scene, true)};
  for (int k = 1; k < 6; ++k) levels.push_back(downsample(levels.back(), false));
  for (int k = 4; k >= 0; --k) add_upsampled(levels[k], levels[k + 1]);
  std::vector<double> out;
  for (int r = 0; r < N / 2 - 1; ++r) {
    const double u = (cx + r) / N, v = cy / N;
    out.push_back(scene.at(static_cast<int>(cx + r), static_cast<int>(cy)) * (1 - bloom) +
                  levels[0].sample(u, v) * bloom);
  }
  return out;
}

// The first distance from which the seen level stays at or below GLARE_LEVEL.
double true_glare(const std::vector<double>& levels) {
  for (size_t r = levels.size(); r-- > 0;) {
    if (levels[r] > GLARE_LEVEL) return static_cast<double>(r + 1);
  }
  return 0;
}

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The star shader's sprite of brightness b at render scale 1.
double star_sprite(double b, double r) {
  const double sigma = std::min(0.6 + 0.5 * std::log2(1 + 2 * b), 8.0);
  const double extent = 5 * sigma + 1.5;
  const double s2 = sigma * sigma;
  return b * (std::exp(-r * r / (2 * s2)) + 0.03 / (1 + r * r / s2)) * (1 - smoothstep(0.55 * extent, extent, r));
}

// The glare radius found is where the light really falls below the level,
// or a little beyond, never short of it: a label there reads, and it is not
// pushed far out into the dark.
void expect_glare_near(double found, double truth, const char* what) {
  SCOPED_TRACE(what);

  EXPECT_GE(found, truth - 1) << "truth " << truth;
  EXPECT_LE(found, std::max(1.4 * truth, truth + 4)) << "truth " << truth;
}

TEST(Glare, StarSpritesAsTheBloomChainSpreadsThem) {
  constexpr double BLOOM = 0.045;  // the default strength
  for (double b : {0.5, 1.5, 13.5, 100.0, 1000.0}) {
    const double truth = true_glare(seen_levels([&](double r) { return star_sprite(b, r); }, BLOOM));
    expect_glare_near(star_sprite_glare(b, 1, BLOOM), truth, ("b = " + std::to_string(b)).c_str());
  }
  // Without bloom only the sprite itself is left.
  const double bare = true_glare(seen_levels([&](double r) { return star_sprite(100, r); }, 0));
  expect_glare_near(star_sprite_glare(100, 1, 0), bare, "b = 100 without bloom");
  EXPECT_LT(star_sprite_glare(100, 1, 0), star_sprite_glare(100, 1, BLOOM));
  EXPECT_EQ(star_sprite_glare(0, 1, BLOOM), 0);
}

TEST(Glare, AStarSpriteAtHalfTheRenderScaleIsMeasuredInWindowPixels) {
  // At render scale 0.5 the sprite spans as many window pixels as at 1 but
  // half as many render pixels: the glare in window pixels stays about the same.
  const double full = star_sprite_glare(13.5, 1, 0.045), half = star_sprite_glare(13.5, 0.5, 0.045);
  EXPECT_GT(half, 0.6 * full);
  EXPECT_LT(half, 1.6 * full);
}

// A star's record as body_instances makes it: kind 0, bound 3 radii, the
// disk's radiance times exposure, its angular radius in render pixels.
BodyInstance star_body(double radiance, double pixels, double point = 0, double sigma = 0.5) {
  BodyInstance b{};
  b.info = {3, 0, 0, static_cast<float>(pixels)};
  b.extra = {static_cast<float>(radiance), 5772, static_cast<float>(sigma), 0};
  b.cloud_col = {1, 1, 1, static_cast<float>(point)};
  return b;
}

TEST(Glare, StarDisksWithTheirCoronaAndBloom) {
  constexpr double BLOOM = 0.045;
  struct Case {
    const char* what;
    double radiance, pixels;
  } cases[] = {
      // The Sun 1.2 AU away at a 60 degree field in a 900 px high window,
      // at the exposure the eye adapts to there.
      {"Sun from 1.2 AU", 5.5e4, 3.0},
      {"a dim disk", 2, 3.0},
      {"a large bright disk", 3, 40.0},
      {"a bright disk of 10 px", 5.5e4, 10.0},
      // Stars seen close, as a flight to one ends: their disks much wider
      // than the bloom's reach, which still lights the sky beside their edge.
      {"a star from 6 radii", 2, 130.0},
      {"a star from 5 radii", 2, 157.0},
      {"a brighter disk of 100 px", 5, 100.0},
  };
  for (const Case& c : cases) {
    const auto profile = [&](double r) {
      const double x = std::max(r / c.pixels, 1.0);
      const double corona = c.radiance * (0.0006 / (x * x * x) + 0.00003 / (x * x)) * (1 - smoothstep(1.8, 3.0, x));
      return (r < c.pixels ? c.radiance : 0) + corona;
    };
    const double truth = true_glare(seen_levels(profile, BLOOM));
    expect_glare_near(body_glare(star_body(c.radiance, c.pixels), 1, BLOOM), truth, c.what);
  }
}

TEST(Glare, AnUnresolvedBodyGlowsAsItsPointSprite) {
  constexpr double BLOOM = 0.045;
  for (double b : {2.0, 50.0}) {
    const double sigma = std::min(0.5 * std::log2(2 * b + 1) + 0.6, 8.0);
    const double reach = std::max(4.0, 5 * sigma + 2) - 1;
    const auto profile = [&](double r) {
      return r < reach ? b * (std::exp(-r * r / (2 * sigma * sigma)) + 0.02 / (1 + r * r / (4 * sigma * sigma))) : 0;
    };
    BodyInstance planet = star_body(0, 0.2, b, sigma);
    planet.info.y = 4;     // an ocean world
    planet.extra.y = 0;    // whose disk sends next to nothing
    const double truth = true_glare(seen_levels(profile, BLOOM));
    expect_glare_near(body_glare(planet, 1, BLOOM), truth, ("b = " + std::to_string(b)).c_str());
  }
  // A star's disk of half a pixel in radius: a dot of half a pixel carries
  // its light, pi r^2 times its radiance times its mean limb darkening.
  const double radiance = 20000, pixels = 0.5;
  constexpr double PI = std::numbers::pi;
  // Its quad's inscribed circle 4.5 px in radius; the dot ends a pixel inside.
  const double edge = 4.5, reach = edge - 1, dot = PI * pixels * pixels * radiance * 0.775;
  const double unit = 2 * PI * 0.25 * (1 - std::exp(-2 * edge * edge)) + 0.08 * PI * 0.25 * std::log(1 + edge * edge);
  const auto profile = [&](double r) {
    return r < reach ? dot / unit * (std::exp(-r * r / 0.5) + 0.02 / (1 + r * r)) : 0;
  };
  expect_glare_near(body_glare(star_body(radiance, pixels), 1, BLOOM), true_glare(seen_levels(profile, BLOOM)),
                    "a star's dot");
  // A planet's resolved disk does not count.
  BodyInstance disk = star_body(0, 50);
  disk.info.y = 4;
  EXPECT_EQ(body_glare(disk, 1, 0.045), 0);
}

}  // namespace
}  // namespace kc
