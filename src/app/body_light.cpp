#include "app/body_light.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/body_instances.h"
#include "render/glare.h"
#include "render/records.h"
#include "sim/star_physics.h"
#include "sim/units.h"

namespace kc {
namespace {

// 3.828e26 W / (4 pi (one light-year)^2): the star sprites' flux unit, solar
// luminosities per square light-year.
constexpr double SPRITE_FLUX_UNIT = 3.4033978883049904e-07;

// The dot's width for a peak b, as the star sprites grow.
double dot_width(double b) { return std::min(0.5 * std::log2(2 * b + 1) + 0.6, 8.0); }

// Where the eye adapts, a star's or black hole's disk resolved on screen is
// held at these levels (radiance times exposure) at its centre, below white
// after tone mapping, so that a star's limb, granulation and spots and the
// structure of an accretion disk show. The hold eases off as the disk
// shrinks under HELD_FROM_PX in radius, the level rising by 1.25^HELD_SLOPE a
// notch of the wheel, until the disk shows at the exposure.
constexpr double STAR_DISK_WHITE = 2, HOLE_DISK_WHITE = 1.2;
// The least share of an accretion disk's face that shows, seen edge-on.
constexpr double HOLE_DISK_EDGE_ON = 0.15;
constexpr double HELD_FROM_PX = 12, HELD_SLOPE = 1.8;

// Between these angular radii (pixels) the body shader fades a disk out
// toward a dot.
constexpr double DISK_FADE_FROM_PX = 0.7, DISK_FADE_TO_PX = 2;

// Under this angular radius (pixels) a body shines with a glow by the stars'
// rule besides its disk. What the glow adds to the view grows as the disk
// shrinks: a notch of the wheel (1.25 times farther) at a time by at most
// 1.25^GLOW_SLOPE times what the disk shows, until it is a star of the
// body's flux. So a planet, a star or a black hole backed away from
// brightens into the point the stars' rule makes of it over a range of
// sizes, never at one step: the light seen around it falls with its disk's
// (1.25^-2 a notch) or rises by 1.25^(GLOW_SLOPE - 2) at most. A planet's
// disk may be drawn somewhat darker than its flux has it, so its glow grows
// a little slower.
constexpr double GLOW_FROM_PX = 10, GLOW_SLOPE = 2.5, PLANET_GLOW_SLOPE = 2.4, REACH_SLOPE = 0.4;
// A black hole's accretion disk sends far more light than its disk is drawn
// with where the eye adapts, so its glow sets out from a wider disk, to be a
// star of its flux before the camera leaves its system.
constexpr double HOLE_GLOW_FROM_PX = 32;

// What shows of a light: each pixel as the picture shows it (tone mapped
// and encoded for the screen), and its bloom: the light up to the bloom's
// cap, blurred at each of the bloom's levels (2 to 64 pixels) and mixed in
// at the bloom strength, as post.wgsl draws it.
constexpr double BLOOM_CAP = 400;
constexpr int BLOOM_LEVELS = 6;
// The screen levels (after tone mapping and encoding) at which a glare's
// reach is measured.
constexpr double REACH_LEVELS[] = {0.125, 0.25, 0.5, 0.75};
// The radius (pixels) of a disk of the area over which a dot of the light of
// a smaller disk is spread.
constexpr double DOT_PX = 0.7;

// The share of a planet's or black hole's estimated disk light it is sure to
// be drawn with.
constexpr double PLANET_DISK_SURE = 0.5, HOLE_DISK_SURE = 0.25;

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The integral over the plane of min(cap, a + b g), g = exp(-r^2 / 2w^2),
// between the rings where ln g is lo and hi (lo <= hi <= 0): with u = g the
// plane's element is 2 pi w^2 du / u.
double capped(double a, double b, double w, double cap, double lo, double hi) {
  if (!(hi > lo)) return 0;
  double sum = 0;
  double mid = hi;  // ln g where a + b g meets the cap
  if (a >= cap) {
    mid = lo;
  } else if (b > 0) {
    mid = std::clamp(std::log((cap - a) / b), lo, hi);
  }
  if (mid > lo) sum += (a > 0 ? a * (mid - lo) : 0.0) + b * (std::exp(mid) - std::exp(lo));
  sum += cap * (hi - mid);
  return TWO_PI * w * w * sum;
}

// A linear level as the screen shows it: the default tone mapping, then the
// sRGB curve.
double on_screen(double v) {
  const double c = std::clamp(v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14), 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// The integral of on_screen(v) / v from 0 to x: what a Gaussian of peak x
// shows, over 2 pi sigma^2. Tabulated in ln x.
double shown_gaussian(double x) {
  constexpr double LO = -16, HI = 16, STEP = 0.0625;
  constexpr int N = int((HI - LO) / STEP) + 1;
  static const std::array<double, N> table = [] {
    std::array<double, N> t{};
    // Below e^LO the curve is linear: its integral is its value.
    t[0] = on_screen(std::exp(LO));
    for (int i = 1; i < N; ++i) {
      const double a = std::exp(LO + (i - 1) * STEP), b = std::exp(LO + i * STEP);
      t[i] = t[i - 1] + 0.5 * (on_screen(a) + on_screen(b)) * STEP;
    }
    return t;
  }();
  if (!(x > 0)) return 0;
  const double u = (std::log(x) - LO) / STEP;
  if (u <= 0) return x / std::exp(LO) * table[0];
  if (u >= N - 1) return table[N - 1] + (std::log(x) - HI);
  const int i = int(u);
  return table[i] + (u - i) * (table[i + 1] - table[i]);
}

// The glow of peak b is as wide as a star of that peak, or spread over the
// disk where that is wider: a halo over it rather than a spot at its centre,
// though no farther out than where it would outshine the disk.
double glow_width(const BodyLight& l, double b) { return std::max({dot_width(b), l.spread, 0.5}); }

// A glow of peak b over and around the disk of l: its width, the edge of its
// quad, and the disk it is drawn over (one of under a pixel is drawn as a
// dot spread over about one).
struct GlowShape {
  double w, edge, p, a, b;
  GlowShape(const BodyLight& l, double b) : w(glow_width(l, b)), edge(std::max({4.0, 5 * w + 2, l.quad})), b(b) {
    p = std::max(l.pixels, DOT_PX);
    a = l.sure * l.level * std::pow(l.pixels / p, 2);
  }
  // The point sprites' profile: a Gaussian core and a faint tail.
  double core(double r) const { return b * std::exp(-r * r / (2 * w * w)); }
  double tail(double r) const { return b * 0.02 / (1 + 0.25 * r * r / (w * w)); }
  // The sprite's own level at r pixels, taken to 0 toward its quad's edge
  // as body.wgsl does.
  double sprite(double r) const {
    const double r1 = std::max(edge - 1, 1.0), r0 = 0.6 * r1;
    if (r >= r1) return 0;
    const double v = core(r) + tail(r);
    if (r <= r0) return v;
    const double k = std::max(std::log(std::max(core(r0) + tail(r0), 1e-30) / 2e-4), 0.0);
    const double x = (r - r0) / (r1 - r0);
    return v * (1 - x * x * (3 - 2 * x)) * std::exp(-k * x * x);
  }
  // The linear level at r pixels from the centre.
  double level(double r) const { return (r < p ? a : 0.0) + sprite(r); }
  // The light the bloom takes in: each pixel up to the bloom's cap.
  double bloom_light() const {
    const double at_edge = -p * p / (2 * w * w);
    const double tail_light = 0.08 * PI * w * w * std::log(1 + edge * edge / (4 * w * w));
    return capped(a, b, w, BLOOM_CAP, at_edge, 0) + capped(0, b, w, BLOOM_CAP, -HUGE_VAL, at_edge) +
           std::min(b * tail_light, BLOOM_CAP * PI * edge * edge);
  }
};

// The variance (pixels squared) of the blur of bloom level k.
double bloom_variance(int k) { return std::pow(4.0, k + 1); }

void set_glow(BodyLight& l, double b) {
  l.glow.b = std::max(b, 0.0);
  l.glow.z = glow_width(l, l.glow.b);
  l.total = l.disk + rule_light(l.glow);
}

// The largest glow under l's for which `within` holds (it holds for none).
template <typename Within>
void limit_glow(BodyLight& l, Within within) {
  double lo = 0, hi = l.glow.b;
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    (within(mid) ? lo : hi) = mid;
  }
  set_glow(l, lo);
}

}  // namespace

double bound_radius(BodyKind kind, const BodyAppearance& a, double r) {
  if (kind == BodyKind::Star) return STAR_BOUND;
  if (kind == BodyKind::BlackHole) return BLACK_HOLE_BOUND;
  double bound = 1 + 1.3 * a.relief / r;
  if (a.atmosphere) bound = std::max(bound, 1 + a.atmosphere->top_height / r);
  if (a.ring) bound = std::max(bound, 1.02 * a.ring->outer_radius / r);
  return bound;
}

PointBrightness rule_point(double flux, double sky_gain, double star_brightness) {
  PointBrightness out;
  const double b = point_brightness(flux / SPRITE_FLUX_UNIT, 1);
  if (b > 0) {
    out.b = std::max(sky_gain, 0.05) * star_brightness * b;
    out.z = dot_width(out.b);
  }
  return out;
}

double rule_light(const PointBrightness& p) { return p.b * point_sprite_light(p.z); }

double point_sprite_light(double sigma) {
  const double s = std::max(sigma, 0.5);
  return sprite_light(s, std::max(4.0, 5 * s + 2));
}

double shown_light(const BodyLight& l, double b, double bloom) {
  const GlowShape g(l, b);
  // Over the disk by the midpoint rule; around it the core in closed form
  // and the tail by the midpoint rule.
  constexpr int IN = 12, OUT = 16;
  double sum = 0;
  for (int i = 0; i < IN; ++i) {
    const double r = (i + 0.5) * g.p / IN;
    sum += on_screen(g.a + g.core(r) + g.tail(r)) * TWO_PI * r * (g.p / IN);
  }
  sum += TWO_PI * g.w * g.w * shown_gaussian(g.core(g.p));
  for (int i = 0; i < OUT && b > 0 && g.edge > g.p; ++i) {
    const double r = g.p + (i + 0.5) * (g.edge - g.p) / OUT;
    sum += on_screen(g.sprite(r) - g.core(r)) * TWO_PI * r * ((g.edge - g.p) / OUT);
  }
  // The bloom: each level a Gaussian of the capped light.
  const double light = g.bloom_light();
  for (int k = 0; k < BLOOM_LEVELS; ++k) {
    const double v = bloom_variance(k);
    sum += TWO_PI * v * shown_gaussian(bloom * light / (TWO_PI * v));
  }
  return sum;
}

double glare_reach(const BodyLight& l, double b, double bloom, double level) {
  const GlowShape g(l, b);
  const double light = bloom * g.bloom_light();
  auto screen = [&](double r) {
    double v = (1 - bloom) * g.level(r);
    for (int k = 0; k < BLOOM_LEVELS; ++k) {
      const double var = bloom_variance(k);
      v += light / (TWO_PI * var) * std::exp(-r * r / (2 * var));
    }
    return on_screen(v);
  };
  double lo = 0, hi = 8 * std::sqrt(bloom_variance(BLOOM_LEVELS - 1));
  if (screen(lo) < level) return 0;
  for (int i = 0; i < 30; ++i) {
    const double mid = 0.5 * (lo + hi);
    (screen(mid) >= level ? lo : hi) = mid;
  }
  return lo;
}

void limit_peak(BodyLight& l, double peak) { set_glow(l, std::min(l.glow.b, peak)); }

void limit_shown(BodyLight& l, double most, double bloom) {
  if (shown_light(l, l.glow.b, bloom) <= most) return;
  limit_glow(l, [&](double b) { return shown_light(l, b, bloom) <= most; });
}

// The glow gives way first.
void limit_total(BodyLight& l, double total) {
  if (l.total <= total) return;
  limit_glow(l, [&](double b) { return l.disk + b * point_sprite_light(glow_width(l, b)) <= total; });
}

BodyLight body_light(const SystemBody& body, double d, double alpha, double flux, const Vec3& view, const Vec3& pole,
                     const BodyScene& scene) {
  BodyLight l;
  const double pix2 = scene.pixel_angle * scene.pixel_angle;
  l.pixels = alpha / scene.pixel_angle;
  l.quad = 1.08 * bound_radius(body.kind, body.appearance, body.radius) * l.pixels;
  const double disk_w = smoothstep(DISK_FADE_FROM_PX, DISK_FADE_TO_PX, l.pixels);
  const double seen = flux * scene.exposure / pix2;
  double surface = 0;
  // The share of its radiance times exposure (`level`) a disk of this many
  // pixels in radius is held at.
  double white = 0, full_level = 0;
  auto held = [&](double pixels) {
    if (!scene.adapting || !(full_level > 0) || !(pixels > 0)) return 1.0;
    return std::min(1.0, white * std::pow(std::max(HELD_FROM_PX / pixels, 1.0), HELD_SLOPE) / full_level);
  };
  auto hold = [&](double w, double level) {
    white = w;
    full_level = level;
    l.held = held(l.pixels);
  };
  if (body.kind == BodyKind::Star) {
    const double t = body.temperature;
    surface = STEFAN_BOLTZMANN * t * t * t * t / PI * scene.exposure;
    hold(STAR_DISK_WHITE, surface);
    surface *= l.held * disk_w;
    // Where its disk fades out a dot carries its light.
    l.disk = STAR_LIMB_MEAN * seen * l.held;
  } else if (body.kind == BodyKind::BlackHole) {
    // What shows of a black hole is its accretion disk, lensed, or a dot of
    // its light where its lensing sphere is under a pixel.
    if (body.appearance.ring) {
      // The disk as wide as the ring's face seen from here, which the
      // lensing keeps from closing to a line when seen edge-on.
      const double in = body.appearance.ring->inner_radius, out = body.appearance.ring->outer_radius;
      const double open = std::max(std::abs(dot(view, pole)), HOLE_DISK_EDGE_ON);
      l.pixels = std::sqrt((out * out - in * in) * open) / d / scene.pixel_angle;
      hold(HOLE_DISK_WHITE, body.luminosity / (2 * PI * PI * (out * out - in * in)) * scene.exposure);
    }
    l.disk = seen * l.held;
    // Much of the ring's face is dark or bent out of sight: the glow that
    // grows from it counts on a quarter of its light.
    l.sure = HOLE_DISK_SURE;
  } else {
    // A planet's disk gives way to a dot of its own light. How bright its
    // surface is drawn is the body shader's: the light estimated here from
    // the flux may be twice what it draws, or half, so the glow that grows
    // from the disk counts on half of it.
    l.disk = seen;
    l.sure = PLANET_DISK_SURE;
  }
  const double area = PI * l.pixels * l.pixels;
  l.level = area > 0 ? l.disk / area : 0;
  l.rule = rule_point(flux, scene.sky_gain, scene.star_brightness);

  l.spread = l.pixels / std::sqrt(2 * std::log(std::max(l.level, std::exp(1.0))));
  const double full = l.spread <= l.rule.z ? l.rule.b : rule_light(l.rule) / point_sprite_light(l.spread);
  double b = 0;
  const double from_px = body.kind == BodyKind::BlackHole ? HOLE_GLOW_FROM_PX : GLOW_FROM_PX;
  if (l.pixels <= 0) {
    b = full;
  } else if (l.pixels < from_px && full > 0) {
    // The disk alone as it would show at another size, held as it would be
    // there.
    auto disk_at = [&](double pixels) {
      BodyLight x = l;
      x.pixels = pixels;
      x.level = l.level / l.held * held(pixels);
      return x;
    };
    // The largest glow up to `top` under `most` by `measure`.
    auto solve = [&](auto measure, double most, double top) {
      if (measure(l, top) <= most) return top;
      double lo = 0, hi = top;
      for (int i = 0; i < 30; ++i) {
        const double mid = 0.5 * (lo + hi);
        (measure(l, mid) < most ? lo : hi) = mid;
      }
      return lo;
    };
    // By what shows of it: a notch at a time by at most 1.25^(slope - 2)
    // from what its disk shows where its glow sets out. A star the eye adapts
    // to, far brighter as a point than as a disk held below white, grows by
    // its glare instead: its reach at each level grows a notch at a time by at
    // most 1.25^REACH_SLOPE from where its disk reaches there.
    b = full;
    if (scene.adapting && body.kind == BodyKind::Star) {
      for (const double level : REACH_LEVELS) {
        auto at_level = [&](const BodyLight& x, double peak) { return glare_reach(x, peak, scene.bloom, level); };
        const double most = at_level(disk_at(from_px), 0) * std::pow(from_px / l.pixels, REACH_SLOPE);
        b = solve(at_level, most, b);
      }
    } else {
      auto measure = [&](const BodyLight& x, double peak) { return shown_light(x, peak, scene.bloom); };
      const bool world = body.kind != BodyKind::Star && body.kind != BodyKind::BlackHole;
      const double slope = world ? PLANET_GLOW_SLOPE : GLOW_SLOPE;
      b = solve(measure, measure(disk_at(from_px), 0) * std::pow(from_px / l.pixels, slope - 2), b);
    }
  }
  set_glow(l, b);
  l.peak = std::max(l.glow.b, surface);
  return l;
}

}  // namespace kc
