#pragma once
// The records the CPU shares with the shaders, byte for byte the WGSL structs of
// the same role: every field a vector of four 32-bit floats (or a column-major
// 4 x 4 matrix of them), so each record is 16-byte aligned with no gaps.
// Spare components are written as 0; flags are 1.0 or 0.0; integer codes are
// whole numbers in floats. Also FrameParams, one frame's input to the renderer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace kc {

struct Float4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr bool operator==(const Float4&) const = default;
};

// Column-major: four column vectors, as WGSL's mat4x4<f32> reads them.
struct Float4x4 {
  std::array<Float4, 4> columns{};
  constexpr bool operator==(const Float4x4&) const = default;
};

// Uniform block `Globals`: binding 0 of the globals, sky, body and dso layouts.
struct GlobalsUniform {
  Float4x4 view_proj;      // projection times view rotation, for a camera at the origin
  Float4x4 inv_view_proj;  // its inverse
  Float4 cam_stars;        // camera relative to the star list's origin (ly); w: hidden star's list position or -1
  Float4 screen;           // render-target width, height, 1 / width, 1 / height
  Float4 params;           // wrapped time (s), exposure, sky gain, star brightness
  Float4 params2;          // magnitude limit, pixel angle (rad), tan(fov_y / 2), quality code
  Float4 window;           // window width, height (pixels), render-target pixels per window pixel, spare
  Float4 lens;             // camera-to-black-hole vector (horizon radii); w: its lensing radius, 0 for none
  Float4 veil;             // direction to the star, as long as the veil's share; w: its strength (rad^2)
};

// One star sprite of the "stars" pipeline (WGSL `StarIn`).
struct StarInstance {
  Float4 pos_lum;  // position (ly) relative to the list's origin; w: luminosity (Lsun)
  Float4 color;    // linear rgb; w: the star's position in its list (exact in f32 below 2^24)
};

// One vertex of the "orbits" line list (WGSL `LIn`).
struct LineVertex {
  Float4 pos;    // relative to the camera, orbit scale units; w spare
  Float4 color;  // premultiplied, display-referred RGBA
};

// One deep-sky object of the "deep sky" pipeline (WGSL `Inst`).
struct DsoInstance {
  Float4 pos_r;     // position relative to the Sun (ly); w: radius (ly)
  Float4 u1_kind;   // first axis; w: shape code
  Float4 u2_ratio;  // second axis; w: axis ratio (minor / major)
  Float4 params;    // radiance, detail seed, barred flag, spare
};

// One HUD quad of the "hud" pipeline (WGSL `GIn`).
struct GlyphInstance {
  Float4 rect;   // x, y (top left), width, height in window pixels, y downwards
  Float4 glyph;  // x: atlas cell, -1 solid rectangle, -2 ring, -3 backing; y: ring thickness (px)
  Float4 color;  // RGBA, straight alpha
};

// The glyph code of a backing: a quad that holds what lies under it at or
// below its colour (as displayed), with its alpha as strength, so that text
// over it stays readable however bright the scene. The renderer draws
// backings with a blend of their own ("hud backing").
inline constexpr float GLYPH_BACKING = -3;

// One body of the read-only storage array `bodies` (WGSL `Body`); R is the
// body's radius, "local" its own rotating frame.
struct BodyInstance {
  Float4 center;     // unit direction camera to centre; w: distance / bound radius
  Float4 info;       // bound radius / R, BodyKind code, seed, angular radius (px)
  Float4 rot0;       // world-to-local row 0; w: squared camera distance (R units) minus 1
  Float4 rot1;       // row 1; w: distance / R
  Float4 rot2;       // row 2; w: animation time (s)
  Float4 cam;        // camera in the local frame (R units); w: terrain relief / R
  Float4 light;      // local direction to the lighting star; w: irradiance times exposure
  Float4 light_col;  // colour of the lighting star; w: its angular radius from the body
  Float4 col0;       // surface colour 0; w: sea level (map slots: gain, cloud map, aux code, 0)
  Float4 col1;       // surface colour 1; w: cloud coverage
  Float4 col2;       // surface colour 2; w: ice caps
  Float4 atmo0;      // atmosphere top, Rayleigh and Mie scale heights, Mie coefficient (R units)
  Float4 atmo1;      // Rayleigh coefficients (per R); w: city lights
  Float4 atmo2;      // Mie colour; w: craters
  Float4 ring;       // inner and outer radius (R), opacity, ring mode (0, 1 procedural, 2 map)
  Float4 ring_col;   // ring colour; w: ring albedo
  // x: a star's or accretion disk's radiance times exposure as drawn; y: a
  // star's temperature, a black hole's march steps, or the light (summed over
  // its pixels) a planet's or moon's disk is sure to be drawn with; z: the
  // glow's width (Gaussian sigma, px); w: map slot + 1
  Float4 extra;
  Float4 cloud_col;  // cloud colour; w: the glow's peak (brightest channel), 0 for none
  Float4 occ0;       // eclipse occluder 0: centre (local, R units), radius (R; <= 0 none)
  Float4 occ1;       // eclipse occluder 1
};

// The mean over a star's disk of the limb darkening body.wgsl draws it with,
// 1 - 0.6 (1 - mu) - 0.15 (1 - mu)^2.
inline constexpr double STAR_LIMB_MEAN = 0.775;

// The "hud uniform" (WGSL `Hud`).
struct TextUniform {
  Float4 screen;  // window width, height, 1 / width, 1 / height
  Float4 atlas;   // atlas width, height, cell width, cell height (texels)
  Float4 output;  // x: 1 when the target encodes sRGB itself; yzw spare
};

// One post-processing step's uniform (WGSL `Post`).
struct PostUniform {
  Float4 texel;   // sampling step x, y; bloom strength; 1 for the first downsample
  Float4 params;  // encode sRGB flag, vignette, fractional time (dither seed), tone-mapper code
};

// One galaxy cube face's uniform (WGSL `Face`).
struct FaceUniform {
  Float4 right;   // w: 1 when distant galaxies are drawn
  Float4 up;      // w: 1 when real deep-sky data is drawn
  Float4 fwd;     // w: 0
  Float4 cam;     // camera in the galaxy frame (ly); w: radius where diffuse starlight starts
  Float4 params;  // galaxy brightness, dust amount (1), ray-march steps, seed (counter mod 997)
};

// The "dso uniform" (WGSL `DsoU`).
struct DsoUniform {
  Float4 cam;     // camera relative to the Sun (ly); w: brightness gain, <= 0 hides all
  Float4 params;  // minimum sprite size (px); spare
};

#define KC_GPU_RECORD(type, size)                                                                 \
  static_assert(sizeof(type) == (size) && alignof(type) == 4 && std::is_standard_layout_v<type> && \
                    std::is_trivially_copyable_v<type>,                                             \
                #type " must match its shader struct")
KC_GPU_RECORD(GlobalsUniform, 240);
KC_GPU_RECORD(StarInstance, 32);
KC_GPU_RECORD(LineVertex, 32);
KC_GPU_RECORD(DsoInstance, 64);
KC_GPU_RECORD(GlyphInstance, 48);
KC_GPU_RECORD(BodyInstance, 320);
KC_GPU_RECORD(TextUniform, 48);
KC_GPU_RECORD(PostUniform, 32);
KC_GPU_RECORD(FaceUniform, 80);
KC_GPU_RECORD(DsoUniform, 32);
#undef KC_GPU_RECORD

static_assert(offsetof(GlobalsUniform, inv_view_proj) == 64);
static_assert(offsetof(GlobalsUniform, cam_stars) == 128);
static_assert(offsetof(GlobalsUniform, params2) == 176);
static_assert(offsetof(GlobalsUniform, window) == 192);
static_assert(offsetof(GlobalsUniform, lens) == 208);
static_assert(offsetof(BodyInstance, col0) == 128);
static_assert(offsetof(BodyInstance, ring) == 224);
static_assert(offsetof(BodyInstance, extra) == 256);
static_assert(offsetof(BodyInstance, occ1) == 304);
static_assert(offsetof(DsoInstance, params) == 48);
static_assert(offsetof(GlyphInstance, color) == 32);
static_assert(offsetof(FaceUniform, params) == 64);

// One frame's input to render_frame, built by the shell for each redraw. The
// sequences are lent for the call; the renderer copies what it uploads and
// keeps nothing that points into them. The defaults equal the renderer's
// starting cache, so a default frame rebuilds nothing.
struct PlanetMapFiles;

struct FrameParams {
  GlobalsUniform globals;        // uploaded every frame
  DsoUniform deep_sky_uniform;   // uploaded every frame
  // The star list to draw, by an id the shell gives each list (0: no stars),
  // and the list on its way to the GPU, lent again every frame until the
  // renderer holds it whole (render/star_upload.h).
  uint64_t star_list = 0;
  struct StarUpload {
    uint64_t list = 0;
    uint32_t count = 0;  // sprites in the list
    // Writes the sprites of [first, first + out.size()) into out, relative to
    // the list's origin. The list is kept as stars, not sprites: the sprites
    // of a share are made as it is written, so no second copy of a million
    // stars waits in memory for its upload.
    std::function<void(uint32_t first, std::span<StarInstance> out)> fill;
  };
  std::optional<StarUpload> star_upload;
  // Absent: the list has not changed since the last frame; present (possibly
  // empty): the new list.
  std::optional<std::span<const DsoInstance>> deep_sky_instances;
  std::span<const BodyInstance> body_instances;  // drawing order, far to near; each as drawn without maps
  // The same bodies in the same order as drawn with their planet maps; used
  // for a body whose slot is loaded when the frame is drawn. Empty (or of
  // another length): body_instances stand for both.
  std::span<const BodyInstance> mapped_body_instances;
  std::span<const LineVertex> line_vertices;     // two vertices per segment
  std::span<const GlyphInstance> glyph_instances;  // drawing order
  // The data pack's planet-map files, indexed by map slot; null without a pack.
  const std::vector<PlanetMapFiles>* planet_map_files = nullptr;
  Float4 galaxy_camera{0, 0, 0, 100};  // position (ly) and diffuse-starlight radius for the cube faces
  float galaxy_brightness = 1.0f;
  float bloom = 0.045f;
  float time = 0.0f;  // simulated seconds, wrapped to a small range, never negative
  uint32_t planet_map_quality = 1;
  float render_scale = 1.0f;
  uint32_t sky_resolution = 1024;
  float galaxy_steps = 128.0f;
  uint32_t tonemapper = 0;
  float vignette = 0.35f;
  uint32_t vsync = 1;  // 0 off, 1 on, 2 mailbox
  bool distant_galaxies = true;
  bool take_screenshot = false;
  // Both as far as the renderer's per-frame work budget allows (galaxy_faces.h).
  bool sky_refresh_all = false;  // redraw all six cube faces in this frame
  bool sky_refresh = false;      // galaxy camera moved: redraw all faces, two per frame
  bool real_deep_sky = false;
};

}  // namespace kc
