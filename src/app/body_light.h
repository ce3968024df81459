#pragma once
// The light a star, planet, moon or black hole of the current system sends
// into the view, as its body record draws it: its disk, the dot that carries
// the light of a disk under two pixels across, and the glow that brightens a
// shrinking body into the point the stars' rule makes of a star of its flux.
// With a model of what the screen shows of it (tone mapped, encoded for the
// screen, bloomed), by which the glow grows a notch of the wheel at a time.

#include "base/math/vec3.h"
#include "sim/system.h"

namespace kc {

struct BodyScene;

// The spheres a star's and a black hole's records are drawn within, in
// their radii.
inline constexpr double STAR_BOUND = 3;
inline constexpr double BLACK_HOLE_BOUND = 30;

// A planet or moon's disk, where it is drawn as a dot, is a dot of the light
// it sends, as wide as its disk where the dot takes over from it.
inline constexpr double WORLD_DOT_WIDTH = 0.5;

// The radius, in the body's radii, of the sphere its record is drawn within.
double bound_radius(BodyKind kind, const BodyAppearance& a, double r);

struct PointBrightness {
  double b = 0;    // the dot's peak (brightest channel) in the scene's linear units
  double z = 0.5;  // the dot's width (Gaussian sigma) in pixels
};

// A body of flux F (W/m^2) seen as a dot by the star sprites' rule with the
// magnitude limit 8.
PointBrightness rule_point(double flux, double sky_gain, double star_brightness);

// The light a point sprite of peak 1 and width sigma (pixels) sends, summed
// over its pixels, as the body shader draws it within its quad.
double point_sprite_light(double sigma);

// The light of a dot, summed over its pixels.
double rule_light(const PointBrightness& p);

// What a body sends into the view, in the scene's linear units times pixels
// squared: its disk, a dot of the stars' rule, and a glow between the two.
struct BodyLight {
  double pixels = 0;     // angular radius in pixels of what shows as its disk
  double quad = 0;       // the radius (pixels) of its record's drawn sphere
  double disk = 0;       // the light of its disk, or of the dot that stands for it
  double level = 0;      // the disk's mean level
  PointBrightness rule;  // a star of its flux
  PointBrightness glow;  // the glow drawn over the disk
  double spread = 0;     // the glow's least width (pixels)
  double sure = 1;       // the share of its disk's light it is sure to be drawn with
  double total = 0;      // all it is drawn with: disk plus glow
  double peak = 0;       // its brightest channel at the brightest point
  double held = 1;       // the share of its radiance times exposure a held disk is drawn with
};

// The light body sends the camera from distance d at angular radius alpha,
// with flux F (W/m^2) at the camera, seen along `view` (unit, camera to
// body) with its pole `pole`, and the glow that brightens it toward the
// stars' rule as it shrinks.
BodyLight body_light(const SystemBody& body, double d, double alpha, double flux, const Vec3& view, const Vec3& pole,
                     const BodyScene& scene);

// How much of the body shows with a glow of peak b: its drawn disk (at its
// mean level) and the glow over and around it, each pixel as the screen
// shows it (0 to 1), and their bloom; summed over the pixels.
double shown_light(const BodyLight& l, double b, double bloom);

// How far (pixels) the body's glare reaches with a glow of peak b: where the
// screen shows it at `level` (0 to 1).
double glare_reach(const BodyLight& l, double b, double bloom, double level);

// The glow limited to a peak of at most `peak`.
void limit_peak(BodyLight& l, double peak);

// The glow limited to at most `most` showing (by shown_light), or none.
void limit_shown(BodyLight& l, double most, double bloom);

// The glow limited to at most `total` in all, disk and glow.
void limit_total(BodyLight& l, double total);

}  // namespace kc
