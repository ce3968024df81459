// How a body looks as the camera backs away from it one wheel notch at a
// time (the height above its surface 1.25 times larger each notch), as the
// program draws it off screen with its bloom and tone mapping: per notch the
// disk's radius in pixels, the exposure, the light around the body, the glare
// along the axes and the diagonals, and the hue of what shows.
//
//   points_of_light [body] [auto|fixed] [notches] [width] [height]
//
// body: any body of the Solar System by name (the Sun from 6 radii, where a
// flight to it ends; a planet or moon from a disk of 12 px radius) or
// "Sagittarius A*" (from 32 radii). fixed: the exposure stays where it starts
// (0.002), as with auto_exposure off from the start. The light is the body's
// (the frame less the same frame without it) within 0.45 of the view's height
// of the centre, in display levels (0 to 1 a pixel); the glare the distance
// from the centre where the brightest channel falls below 64 and 128 (and,
// of the body's own light, the frame less the frame without it: 128, 64,
// 32 and 8).
//
// POINTS_GALAXY=b draws the Milky Way at brightness b (0: a black sky);
// POINTS_DUMP=folder writes each frame with and without the body there as
// PPM files.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_event.h"
#include "app/frame_update.h"
#include "render/renderer.h"
#include "sim/named_stars.h"
#include "sim/orientation.h"
#include "sim/system.h"
#include "sim/units.h"

namespace {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  double top(int x, int y) const {
    if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) return 0;
    const uint8_t* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
    return std::max({p[0], p[1], p[2]});
  }
};

double linear(double v) {
  const double c = v / 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Where the brightest channel first falls below `level` walking out from the
// centre along (dx, dy), in pixels.
double reach(const Image& im, double level, int dx, int dy, const Image* under = nullptr) {
  const int cx = int(im.width) / 2, cy = int(im.height) / 2;
  const double step = std::hypot(dx, dy);
  for (int i = 0; i < int(im.height); ++i) {
    const int x = cx + i * dx, y = cy + i * dy;
    if (im.top(x, y) - (under ? under->top(x, y) : 0.0) < level) return i * step;
  }
  return im.height * step;
}

double hue_of(double r, double g, double b) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx - mn < 1e-9) return 0;
  double h;
  if (mx == r) {
    h = 60 * std::fmod((g - b) / (mx - mn), 6.0);
  } else if (mx == g) {
    h = 60 * ((b - r) / (mx - mn) + 2);
  } else {
    h = 60 * ((r - g) / (mx - mn) + 4);
  }
  return h < 0 ? h + 360 : h;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  const std::string name = argc > 1 ? argv[1] : "Jupiter";
  const bool fixed = argc > 2 && std::string(argv[2]) == "fixed";
  const int notches = argc > 3 ? std::stoi(argv[3]) : 24;
  const uint32_t width = argc > 4 ? uint32_t(std::stoul(argv[4])) : 1600;
  const uint32_t height = argc > 5 ? uint32_t(std::stoul(argv[5])) : 900;

  auto made = kc::create_offscreen_renderer(width, height);
  if (!made) {
    fmt::print(stderr, "renderer: {}\n", made.message());
    return 1;
  }
  kc::Renderer& renderer = **made;
  renderer.cache.coarse_sky_size = 0;

  auto [request_tx, request_rx] = kc::make_channel<kc::StarRequest>();
  auto [batch_tx, batch_rx] = kc::make_channel<kc::StreamedStars>();
  auto app = kc::build_app(kc::LoadedSettings{}, kc::StarStreamEnds{std::move(request_tx), std::move(batch_rx)});
  kc::App& a = *app;
  a.settings.orbits = false;
  a.settings.auto_exposure = !fixed;
  a.settings.cube_res = 512;
  if (const char* g = std::getenv("POINTS_GALAXY")) a.settings.galaxy_brightness = std::atof(g);
  a.display.render_size[0] = width;
  a.display.render_size[1] = height;
  // The window tests' time: 1999-12-21 15:30 UTC, held.
  a.clock.time = 945790200.0 - 946728000.0;
  a.clock.paused = true;
  kc::update_frame(a, {}, width, height, 0.1, 1.0f);

  size_t index = 0;
  double start_height = 0;
  kc::Vec3 out{1, 0, 0};
  if (name == "Sagittarius A*") {
    kc::StarSystem sys = kc::build_star_system(kc::named_star_record(37));
    a.current_system.emplace(std::move(sys));
    start_height = 31 * a.current_system->bodies[0].radius;
    // Coming from the Sun.
    out = kc::normalize_or_zero(kc::universe_pos_delta(kc::universe_pos_from_ly(kc::SUN_POSITION_LY),
                                                        a.current_system->origin));
  } else {
    const kc::StarSystem& sys = *a.current_system;
    for (size_t i = 0; i < sys.bodies.size(); ++i) {
      if (sys.bodies[i].name == name) index = i;
    }
    if (sys.bodies[index].name != name) {
      fmt::print(stderr, "no body {}\n", name);
      return 1;
    }
    const double pixel = 2 * std::tan(a.camera.fov_y / 2) / height;
    const double r = sys.bodies[index].radius;
    if (index == 0) {
      start_height = 5 * r;
      // Coming from Earth, a little off the line through it so that Earth
      // never hides the Sun.
      for (size_t i = 0; i < sys.bodies.size(); ++i) {
        if (sys.bodies[i].name == "Earth") out = kc::normalize_or_zero(sys.positions[i] - sys.positions[0]);
      }
      out = kc::normalize_or_zero(out + kc::normalize_or_zero(kc::cross(out, {0, 1, 0})) * 0.1);
    } else {
      start_height = r / std::sin(12 * pixel) - r;
      // A planet from 30 degrees off its sunward side; a moon from its
      // planet's side, 15 degrees off the line to it toward the Sun, as a
      // flight from the planet ends.
      const kc::Vec3 sun = kc::normalize_or_zero(sys.positions[0] - sys.positions[index]);
      const kc::Vec3 side = kc::normalize_or_zero(kc::cross(sun, {0, 1, 0}));
      out = kc::normalize_or_zero(sun * std::cos(kc::PI / 6) + side * std::sin(kc::PI / 6));
      if (const auto parent = sys.bodies[index].parent; parent && *parent > 0) {
        const kc::Vec3 to = kc::normalize_or_zero(sys.positions[*parent] - sys.positions[index]);
        const kc::Vec3 across = kc::normalize_or_zero(sun - to * kc::dot(sun, to));
        out = kc::normalize_or_zero(to * std::cos(kc::PI / 12) + across * std::sin(kc::PI / 12));
      }
    }
  }
  const kc::StarSystem& sys = *a.current_system;
  const kc::SelectionTarget target = kc::SelectionTarget::body_target(sys.star, index);
  a.targets.selected = target;
  a.targets.followed = target;
  a.follow.follow_anchor.reset();

  fmt::print("{} ({}), {} x {}\n", name, fixed ? "exposure fixed at 0.002" : "automatic exposure", width, height);
  fmt::print("{:>5} {:>9} {:>10} {:>9} {:>9} | {:>10} {:>9} | {:>7} {:>7} {:>5} | {:>7} {:>7} {:>5} | {:>5} {:>5}\n",
             "notch", "disk px", "exposure", "b", "z", "light", "linear", "g64 ax", "diag", "ratio", "g128 ax", "diag",
             "ratio", "hue", "core");
  struct Row {
    double px, light, lin, g64, g128, hue, ratio64, own8;
  };
  std::vector<Row> rows;
  double h = start_height;
  for (int notch = 0; notch <= notches; ++notch, h *= 1.25) {
    const kc::Vec3 centre = sys.positions[index];
    const double d = sys.bodies[index].radius + h;
    a.camera.position = kc::universe_pos_add(sys.origin, centre + out * d);
    a.camera.orientation = kc::look_rotation(-out, {0, 1, 0}).rotation;
    a.camera.velocity = {};
    for (int i = 0; i < (notch == 0 ? 80 : 40); ++i) kc::update_frame(a, {}, width, height, 0.1, 1.0f);
    a.flags.screenshot_requested = true;
    kc::FrameParams frame = kc::assemble_frame_params(a);
    frame.glyph_instances = {};
    frame.sky_resolution = 128;
    auto draw = [&](const kc::FrameParams& f) -> std::optional<kc::ScreenshotImage> {
      std::optional<kc::ScreenshotImage> shot;
      // The whole sky first, then one frame each.
      for (int i = 0; i < (notch == 0 ? 4 : 1); ++i) {
        renderer.cache.sky_work_budget = kc::SKY_MAX_WORK_BUDGET;
        shot = kc::render_frame(renderer, f);
      }
      return shot;
    };
    const kc::BodyInstance* rec = nullptr;
    std::vector<kc::BodyInstance> others, others_mapped;
    for (size_t k = 0; k < a.lists.body_instances.size(); ++k) {
      const kc::BodyInstance& r = a.lists.body_instances[k];
      if (r.info.z == sys.bodies[index].appearance.seed && r.info.y == float(kc::code(sys.bodies[index].kind))) {
        rec = &r;
        continue;
      }
      others.push_back(r);
      if (k < a.lists.mapped_body_instances.size()) others_mapped.push_back(a.lists.mapped_body_instances[k]);
    }
    std::optional<kc::ScreenshotImage> shot = draw(frame);
    frame.body_instances = others;
    frame.mapped_body_instances = others_mapped;
    std::optional<kc::ScreenshotImage> without = draw(frame);
    if (!shot || !without) {
      fmt::print(stderr, "no screenshot\n");
      return 1;
    }
    const Image im{shot->width, shot->height, shot->pixels};
    if (const char* dump = std::getenv("POINTS_DUMP")) {
      for (const auto& [tag, img] : {std::pair{"with", &*shot}, {"without", &*without}}) {
        std::FILE* f = std::fopen(fmt::format("{}/{}_{:02d}.ppm", dump, tag, notch).c_str(), "wb");
        if (f) {
          std::fprintf(f, "P6\n%u %u\n255\n", img->width, img->height);
          std::fwrite(img->pixels.data(), 1, img->pixels.size(), f);
          std::fclose(f);
        }
      }
    }
    const Image bg{without->width, without->height, without->pixels};
    // The body's light within half the view's height of it: the frame less
    // the same frame without the body.
    const double window = 0.45 * height;
    double light = 0, lin = 0;
    std::array<double, 3> bright{};
    double bright_n = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
        if (dx * dx + dy * dy > window * window) continue;
        const double v = im.top(int(x), int(y)), w = bg.top(int(x), int(y));
        light += std::max(v - w, 0.0) / 255;
        lin += std::max(linear(v) - linear(w), 0.0);
        if (v >= 40 && v <= 250 && v > w + 8) {
          const uint8_t* p = &im.rgb[(size_t(y) * width + x) * 3];
          for (int c = 0; c < 3; ++c) bright[c] += p[c];
          ++bright_n;
        }
      }
    }
    const uint8_t* core = &im.rgb[(size_t(height / 2) * width + width / 2) * 3];
    auto glare = [&](double level, const Image* under = nullptr) {
      const double axes = (reach(im, level, 1, 0, under) + reach(im, level, -1, 0, under) +
                           reach(im, level, 0, 1, under) + reach(im, level, 0, -1, under)) / 4;
      const double diagonals = (reach(im, level, 1, 1, under) + reach(im, level, -1, 1, under) +
                                reach(im, level, 1, -1, under) + reach(im, level, -1, -1, under)) / 4;
      return std::array<double, 3>{axes, diagonals, axes > 0 ? diagonals / axes : 0};
    };
    const auto g64 = glare(64), g128 = glare(128), g32 = glare(32), g16 = glare(16);
    const auto o128 = glare(128, &bg), o64 = glare(64, &bg), o32 = glare(32, &bg), o8 = glare(8, &bg);
    fmt::print("{:>5} {:>9.3f} {:>10.3g} {:>9.3g} {:>9.3g} | {:>10.1f} {:>9.2f} | {:>7.1f} {:>7.1f} {:>5.2f} | {:>7.1f} "
               "{:>7.1f} {:>5.2f} | {:>5.0f} {:>5.0f}   core ({}, {}, {})\n",
               notch, rec ? rec->info.w : 0.0f, a.block.globals.params.y, rec ? rec->cloud_col.w : 0.0f,
               rec ? rec->extra.z : 0.0f, light, lin, g64[0], g64[1], g64[2], g128[0], g128[1], g128[2],
               bright_n > 0 ? hue_of(bright[0], bright[1], bright[2]) : -1.0,
               hue_of(core[0], core[1], core[2]), core[0], core[1], core[2]);
    rows.push_back({rec ? rec->info.w : 0.0, light, lin, g64[0], g128[0],
                    bright_n > 0 ? hue_of(bright[0], bright[1], bright[2]) : -1.0, g64[2], o8[2]});
    fmt::print("      g32 {:.1f} {:.1f} {:.2f}  g16 {:.1f} {:.1f} {:.2f}   own32 {:.1f} {:.1f} {:.2f}  own8 {:.1f} {:.1f} {:.2f}"
               "  own128 {:.1f} {:.1f} {:.2f}  own64 {:.1f} {:.1f} {:.2f}\n",
               g32[0], g32[1], g32[2], g16[0], g16[1], g16[2], o32[0], o32[1], o32[2], o8[0], o8[1], o8[2], o128[0],
               o128[1], o128[2], o64[0], o64[1], o64[2]);
  }
  // The largest rise from one notch to the next, and where.
  auto worst = [&](auto field, const char* what) {
    double top = 0;
    int at = -1;
    for (size_t i = 1; i < rows.size(); ++i) {
      const double a = field(rows[i - 1]), b = field(rows[i]);
      if (a > 0.5 && b / a > top) {
        top = b / a;
        at = int(i);
      }
    }
    fmt::print("largest rise of {}: {:.3f} at notch {}\n", what, top, at);
  };
  worst([](const Row& r) { return r.light; }, "the light");
  worst([](const Row& r) { return r.lin; }, "the linear light");
  worst([](const Row& r) { return r.g64; }, "the glare at 64");
  worst([](const Row& r) { return r.g128; }, "the glare at 128");
  double hue_step = 0, squareness = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].hue >= 0 && rows[i - 1].hue >= 0) {
      const double dh = std::abs(rows[i].hue - rows[i - 1].hue);
      hue_step = std::max(hue_step, std::min(dh, 360 - dh));
    }
    if (rows[i].g64 > 8) squareness = std::max(squareness, std::abs(rows[i].ratio64 - 1));
  }
  fmt::print("largest hue step {:.1f} degrees; diagonals off the axes by up to {:.2f}\n", hue_step, squareness);
  return 0;
}
