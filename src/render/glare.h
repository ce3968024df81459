#pragma once
// How far a bright source's light stays bright on the screen: a star sprite's
// core and halo, a body's point sprite, a star's disk and corona, and the
// bloom the post-processing spreads around all of them. Worked out from the
// quantities the shaders are given, so that a label beside a bright object
// can be set where its text still reads.

#include "render/records.h"

namespace kc {

// The scene level (the tone mapper's input) below which a label's text on it
// reads clearly: about a quarter of display white after the ACES curve.
inline constexpr double GLARE_LEVEL = 0.05;

// The glare radius of a star sprite of brightness b (the star shader's
// intensity times the star-brightness setting and the sky gain), in window
// pixels. render_scale is render-target pixels per window pixel, bloom the
// bloom strength.
double star_sprite_glare(double b, double render_scale, double bloom);

// The light of a point sprite of peak 1 and width sigma (pixels), as the
// star and body shaders draw it (a Gaussian core and a faint tail), summed
// within r pixels of its centre.
double sprite_light(double sigma, double r);

// The glare radius of a body as its record draws it, in window pixels: its
// glow, the dot that carries a fading disk's light and, for a star, its disk
// and corona. A planet's lit disk is never bright enough to count.
double body_glare(const BodyInstance& body, double render_scale, double bloom);

// The bloom around a source that sends `energy` (scene level times render
// pixels squared) into the chain, from a point or spread over a disk of
// radius `disk` render pixels: the distance from its centre in render pixels
// beyond which bloom times it stays below GLARE_LEVEL.
double bloom_glare(double energy, double bloom, double disk = 0);

}  // namespace kc
