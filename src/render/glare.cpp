#include "render/glare.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kc {
namespace {

constexpr double PI = std::numbers::pi;

// The body kinds as a record's info.y carries them.
constexpr long STAR_KIND = 0, BLACK_HOLE_KIND = 10;

// The first bloom step holds every texel at or below this (post.wgsl), so a
// source brighter than it sends no more light into the chain than its area
// at this level does.
constexpr double BLOOM_CAP = 400;

// The share of a point's light that the chain of six half-size bloom levels
// and their tent upsampling lays on a pixel d render pixels away: a 1 / d^2
// fall-off that ends with the smallest level's reach. Fitted to a copy of the
// chain from 10 to 200 pixels out.
double point_share(double d) { return 0.24 * std::exp(-(d / 140) * (d / 140)) / (d * d); }

// The same for light spread evenly over a disk of radius R, at r > R from its
// centre: the mean of the point share over the disk. Each part of the disk
// lays its light by its own distance, so the near edge of a disk much wider
// than the bloom's reach still lights the sky just beyond it. Summed over the
// circles of radius d around the pixel, each weighted by the arc of it that
// lies on the disk, in steps even in log d.
double bloom_share(double r, double disk) {
  if (!(disk > 0.5)) return point_share(r);
  constexpr int STEPS = 48;
  const double lo = std::log(r - disk), hi = std::log(r + disk), step = (hi - lo) / STEPS;
  double sum = 0;
  for (int i = 0; i < STEPS; ++i) {
    const double d = std::exp(lo + (i + 0.5) * step);
    const double c = std::clamp((d * d + r * r - disk * disk) / (2 * d * r), -1.0, 1.0);
    sum += point_share(d) * 2 * d * std::acos(c) * d * step;
  }
  return sum / (PI * disk * disk);
}

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The first bloom step holds its texels at the cap after averaging its taps,
// so a core narrower than a pixel sends the chain the light of a wider one:
// as if blurred by this variance (render pixels squared, fitted to a copy of
// the chain for dots of 0.5 px up to 5e4 times white).
constexpr double FIRST_STEP_VARIANCE = 0.5;

// The light a Gaussian core of this peak and width sends into the chain.
double core_energy(double peak, double sigma) {
  const double s2 = sigma * sigma + FIRST_STEP_VARIANCE;
  const double seen = peak * sigma * sigma / s2;
  const double kept = std::min(seen, BLOOM_CAP);
  return 2 * PI * s2 * kept * (1 + std::log(std::max(seen / BLOOM_CAP, 1.0)));
}


// Where a Gaussian core of this peak and width falls to GLARE_LEVEL.
double core_radius(double peak, double sigma) {
  return peak > GLARE_LEVEL ? sigma * std::sqrt(2 * std::log(peak / GLARE_LEVEL)) : 0;
}

// Where a falling function of the distance drops to GLARE_LEVEL on [lo, hi].
template <class F>
double falls_below(F level, double lo, double hi) {
  if (!(level(lo) > GLARE_LEVEL)) return 0;
  if (level(hi) > GLARE_LEVEL) return hi;
  // To well under a pixel over the few hundred pixels the glare can reach.
  for (int i = 0; i < 16; ++i) {
    const double mid = 0.5 * (lo + hi);
    (level(mid) > GLARE_LEVEL ? lo : hi) = mid;
  }
  return hi;
}

}  // namespace

double sprite_light(double sigma, double r) {
  const double s2 = sigma * sigma;
  return 2 * PI * s2 * (1 - std::exp(-r * r / (2 * s2))) + 0.08 * PI * s2 * std::log(1 + r * r / (4 * s2));
}

double bloom_glare(double energy, double bloom, double disk) {
  const double light = energy * bloom;
  if (!(light > 0)) return 0;
  return falls_below([&](double r) { return light * bloom_share(r, disk); }, disk + 1, disk + 400);
}

double star_sprite_glare(double b, double render_scale, double bloom) {
  if (!(b > 0) || !(render_scale > 0)) return 0;
  // The star shader's sprite: its width in window pixels, widened and
  // dimmed where it would fall between the render target's pixels.
  const double sigma_window = std::min(0.6 + 0.5 * std::log2(1 + 2 * b), 8.0);
  const double sigma = std::max(sigma_window * render_scale, 0.6);
  const double keep = sigma_window * render_scale / sigma;
  const double peak = b * keep * keep;
  const double extent = 5 * sigma + 1.5;
  // Core exp(-r^2 / 2 sigma^2) and halo 0.03 / (1 + r^2 / sigma^2), both gone at the extent.
  const double halo = 0.03 * peak > GLARE_LEVEL ? sigma * std::sqrt(0.03 * peak / GLARE_LEVEL - 1) : 0;
  const double sprite = std::min(std::max(core_radius(peak, sigma), halo), extent);
  const double energy =
      core_energy(peak, sigma) + 0.03 * PI * sigma * sigma * peak * std::log(1 + extent * extent / (sigma * sigma));
  return std::max(sprite, bloom_glare(energy, bloom)) / render_scale;
}

double body_glare(const BodyInstance& body, double render_scale, double bloom) {
  if (!(render_scale > 0)) return 0;
  const double pixels = body.info.w;  // angular radius in render-target pixels
  const long kind = std::lround(body.info.y);
  const bool star = kind == STAR_KIND;
  double radius = 0, energy = 0;

  // The radius of the body's quad's inscribed circle: its bound, or room
  // for its glow.
  const double edge = std::max(1.08 * body.info.x * pixels, std::max(4.0, 5.0 * body.extra.z + 2));
  // A point sprite of body.wgsl: core exp(-r^2 / 2 sigma^2) and tail
  // 0.02 / (1 + r^2 / 4 sigma^2), gone a pixel inside that circle.
  auto sprite = [&](double peak, double sigma) {
    if (!(peak > 0)) return;
    const double reach = std::max(edge - 1, 1.0);
    const double tail = 0.02 * peak > GLARE_LEVEL ? 2 * sigma * std::sqrt(0.02 * peak / GLARE_LEVEL - 1) : 0;
    radius = std::max(radius, std::min(std::max(core_radius(peak, sigma), tail), reach));
    energy += core_energy(peak, sigma) + 0.08 * PI * sigma * sigma * peak *
                                             std::log(1 + reach * reach / (4 * sigma * sigma));
  };
  // The glow, at any size.
  sprite(body.cloud_col.w, std::max<double>(body.extra.z, 0.5));
  // Where a disk fades out under two pixels across, the dot of half a pixel
  // that carries its light.
  const double fade = 1 - smoothstep(0.7, 2.0, pixels);
  double dot = 0;
  if (star) {
    dot = PI * pixels * pixels * body.extra.x * STAR_LIMB_MEAN * fade;
  } else if (kind == BLACK_HOLE_KIND) {
    // Under a pixel a quarter of the accretion disk's light.
    if (pixels * body.info.x < 1) {
      dot = 0.25 * PI * (body.ring.y * body.ring.y - body.ring.x * body.ring.x) / 2 * pixels * pixels * body.extra.x;
    }
  } else {
    dot = body.extra.y * fade;
  }
  sprite(dot / sprite_light(0.5, edge), 0.5);

  // A star's disk, and its corona radiance x (0.0006 / x^3 + 0.00003 / x^2)
  // at x star radii from its centre, out to the body's bound.
  if (star && pixels > 0) {
    const double radiance = body.extra.x;
    const double disk = radiance * smoothstep(0.7, 2.0, pixels);
    if (disk > GLARE_LEVEL) radius = std::max(radius, pixels);
    // Held at the cap, a disk still fills the first step's taps from 0.7
    // pixels beyond its edge.
    const double spread = disk > BLOOM_CAP ? pixels + 0.7 : pixels;
    energy += std::min(disk, BLOOM_CAP) * PI * spread * spread;
    const double bound = std::max<double>(body.info.x, 1);
    const auto corona = [&](double x) { return radiance * (0.0006 / (x * x * x) + 0.00003 / (x * x)); };
    radius = std::max(radius, falls_below(corona, 1, bound) * pixels);
    energy += 2 * PI * pixels * pixels * radiance * (0.0006 * (1 - 1 / bound) + 0.00003 * std::log(bound));
  }

  return std::max(radius, bloom_glare(energy, bloom, star ? pixels : 0)) / render_scale;
}

}  // namespace kc
