#include "app/world_labels.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/target_position.h"
#include "data/deep_sky_catalogue.h"
#include "data/star_catalogue.h"
#include "sim/names.h"
#include "sim/units.h"

namespace kc {
namespace {

// Catalogue flag bits of stars bright or well known enough to be labelled.
constexpr uint8_t FLAG_LABELLED = 6;

struct View {
  const Float4x4& view_proj;
  double w, h, scale;
  double pixels_per_radian;
};

View make_view(const App& app, const GlyphList& list) {
  const double w = app.frame.window_size[0], h = app.frame.window_size[1];
  return View{app.block.hud_view_proj, w, h, list.scale, h / (2 * std::tan(app.camera.fov_y / 2))};
}

Vec3 unit_or_zero(const Vec3& v, double d) { return d > 0 ? v / d : Vec3{}; }

// The camera's position in the current system's frame.
Vec3 camera_in_system(const App& app, const StarSystem& system) {
  return universe_pos_delta(app.camera.position, system.origin);
}

// A drawn label's box in window pixels.
struct LabelBox {
  double x0, y0, x1, y1;
  bool overlaps(const LabelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

void draw_body_labels(const App& app, GlyphList& list, const View& view) {
  if (!app.current_system || app.current_system->bodies.empty()) return;
  const StarSystem& system = *app.current_system;
  const Vec3 c = camera_in_system(app, system);
  const float s = list.scale;
  const std::optional<SelectionTarget>& sel = app.targets.selected;
  std::optional<size_t> selected_body;
  if (sel && sel->star == system.star) {
    if (sel->kind == SelectionTarget::Body) selected_body = sel->body;
    if (sel->kind == SelectionTarget::Star) selected_body = 0;
  }
  struct Placed {
    size_t body;
    float x, y;
  };
  std::vector<Placed> placed;
  const size_t n = std::min(system.bodies.size(), system.positions.size());
  for (size_t k = 0; k < n; ++k) {
    const SystemBody& body = system.bodies[k];
    const Vec3 o = system.positions[k] - c;
    const double d = length(o);
    const double r_px = std::asin(std::min(body.radius / d, 1.0)) * view.pixels_per_radian;
    if (r_px > 0.3 * view.h) continue;
    if (body.parent && *body.parent != 0) {
      if (!body.orbit || *body.parent >= n) continue;
      const double to_parent = length(system.positions[*body.parent] - c);
      if (!(body.orbit->semi_major_axis / to_parent > 0.02)) continue;
    }
    if (selected_body == k) continue;
    if (label_occluder(app, o, k)) continue;
    const std::optional<ScreenPoint> p = project_direction(view.view_proj, unit_or_zero(o, d), view.w, view.h);
    if (!p || !(p->x > -50 && p->x < view.w + 50 && p->y > -50 && p->y < view.h + 50)) continue;
    const double q = std::max(4.0 * s, r_px) * 0.75 + 4 * s;
    placed.push_back({k, static_cast<float>(p->x + q), static_cast<float>(p->y - q - 6 * s)});
  }
  // Larger bodies first; a label that would overlap one already drawn is left out.
  std::stable_sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
    return system.bodies[a.body].radius > system.bodies[b.body].radius;
  });
  constexpr float SIZE = 13;
  std::vector<LabelBox> drawn;
  for (const Placed& label : placed) {
    const std::string& name = system.bodies[label.body].name;
    const LabelBox box{label.x, label.y, label.x + text_width(s, name, SIZE), label.y + SIZE * s};
    if (std::any_of(drawn.begin(), drawn.end(), [&](const LabelBox& d) { return d.overlaps(box); })) continue;
    draw_text(list, BODY_LABEL_COLOR, name, label.x, label.y, SIZE);
    drawn.push_back(box);
  }
}

bool label_candidate(const StarRecord& star, const StarCatalogue* catalogue) {
  const ObjectId& id = star.id;
  if (id.tag == ObjectId::Named) return true;
  return id.tag == ObjectId::Catalogue && catalogue && id.index < catalogue->star_flags.size() &&
         (catalogue->star_flags[id.index] & FLAG_LABELLED) != 0;
}

// Draws the label of one candidate star; false when it gets none.
bool draw_star_label(const App& app, GlyphList& list, const View& view, const StarRecord& star,
                     const Vec3& camera_ly) {
  if (app.current_system && app.current_system->star == star.id) return false;
  // The selected star's name is drawn by the marker.
  const std::optional<SelectionTarget>& sel = app.targets.selected;
  if (sel && sel->kind == SelectionTarget::Star && sel->star == star.id) return false;
  const Vec3 to_star = star.position - camera_ly;
  const double d = length(to_star);
  if (d < 1e-6) return false;
  // The star shader's point size, without the star-brightness setting.
  const double f = star.brightness_luminosity / (d * d);
  if (!(f > 0)) return false;
  const double m = 2.5 * std::log10(f / 0.064) + 8;
  if (!(m > 0)) return false;
  const double size = (std::pow(10.0, m * 0.4 * 0.6) - 1) * 0.06;
  if (size < 1.5) return false;
  if (label_occluder(app, to_star * LIGHT_YEAR_M, std::nullopt)) return false;
  const std::optional<ScreenPoint> p = project_direction(view.view_proj, to_star / d, view.w, view.h);
  if (!p || !(p->x > 0 && p->x < view.w && p->y > 0 && p->y < view.h)) return false;
  const float s = list.scale;
  draw_text(list, STAR_LABEL_COLOR, star_display_name(star), static_cast<float>(p->x + 7 * s),
            static_cast<float>(p->y - 16 * s), 12);
  return true;
}

void draw_star_labels(const App& app, GlyphList& list, const View& view) {
  const std::vector<StarRecord>& stars = *app.stream.local_stars;
  if (stars.empty()) return;
  const Vec3 camera_ly = universe_pos_to_ly(app.camera.position);
  const LabelStars& cache = app.lists.label_stars;
  const std::shared_ptr<const StarCatalogue> catalogue = star_catalogue();
  size_t drawn = 0;
  if (cache.stars == app.stream.local_stars && cache.catalogue == catalogue) {
    for (uint32_t i : cache.indices) {
      if (drawn >= MAX_STAR_LABELS) break;
      if (draw_star_label(app, list, view, stars[i], camera_ly)) ++drawn;
    }
    return;
  }
  for (const StarRecord& star : stars) {
    if (drawn >= MAX_STAR_LABELS) break;
    if (label_candidate(star, catalogue.get()) && draw_star_label(app, list, view, star, camera_ly)) ++drawn;
  }
}

// A Messier number: "M" followed only by ASCII digits ("M" alone counts).
bool is_messier(const std::string& name) {
  return !name.empty() && name[0] == 'M' &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void draw_deep_sky_labels(const App& app, GlyphList& list, const View& view) {
  const std::shared_ptr<const DeepSkyCatalogue> catalogue = deep_sky_catalogue();
  if (!catalogue) return;
  const Vec3 camera_ly = universe_pos_to_ly(app.camera.position);
  const float s = list.scale;
  // The apparent-size limits as limits on radius / distance, which spares an
  // arc tangent for each of the many objects that fail them.
  const auto ratio_limit = [&](double px) {
    const double a = px / view.pixels_per_radian;
    return a < PI / 2 ? std::tan(a) : INFINITY;
  };
  const double prominent_min = ratio_limit(3), other_min = ratio_limit(40), max_ratio = ratio_limit(0.8 * view.h);
  // The selected object's name is drawn by the marker.
  const std::optional<SelectionTarget>& sel = app.targets.selected;
  const bool deep_sky_selected = sel && sel->kind == SelectionTarget::DeepSky;
  const size_t selected = deep_sky_selected ? sel->deep_sky : 0;
  size_t drawn = 0;
  for (size_t i = 0; i < catalogue->size(); ++i) {
    if (drawn >= MAX_DEEP_SKY_LABELS) break;
    if (deep_sky_selected && selected == i) continue;
    const DeepSkyObject& o = (*catalogue)[i];
    const Vec3 to = o.position - camera_ly;
    const double d = length(to);
    const double ratio = o.radius / std::max(d, 1e-9);
    if (!(ratio > prominent_min) || ratio > max_ratio) continue;
    const bool prominent = o.names.size() >= 2 || (!o.names.empty() && is_messier(o.names[0]));
    if (!prominent && !(ratio > other_min)) continue;
    const double r_px = std::atan(ratio) * view.pixels_per_radian;
    if (label_occluder(app, to * LIGHT_YEAR_M, std::nullopt)) continue;
    const std::optional<ScreenPoint> p = project_direction(view.view_proj, unit_or_zero(to, d), view.w, view.h);
    if (!p || !(p->x > 0 && p->x < view.w && p->y > 0 && p->y < view.h)) continue;
    const double q = std::min(0.7 * r_px, 60.0 * s) + 4 * s;
    draw_text(list, DEEP_SKY_LABEL_COLOR, o.names.empty() ? "?" : o.names[0], static_cast<float>(p->x + q),
              static_cast<float>(p->y - q), 12);
    ++drawn;
  }
}

void draw_selection_marker(const App& app, GlyphList& list, const View& view) {
  if (!app.targets.selected) return;
  const std::optional<TargetPlace> place = target_position(app, *app.targets.selected);
  if (!place) return;
  const Vec3 v = universe_pos_delta(place->position, app.camera.position);
  const double d = length(v);
  const double r_px = std::asin(std::min(place->radius / d, 1.0)) * view.pixels_per_radian;
  const std::optional<ScreenPoint> p = project_direction(view.view_proj, unit_or_zero(v, d), view.w, view.h);
  if (!p || !(r_px < 0.45 * view.h)) return;
  const float s = list.scale;
  const double ring = std::max(1.25 * r_px, 11.0 * s);
  const double half = ring + 1.5 * s;
  list.instances.push_back(GlyphInstance{
      {static_cast<float>(p->x - half), static_cast<float>(p->y - half), static_cast<float>(2 * half),
       static_cast<float>(2 * half)},
      {GLYPH_RING, 1.5f * s, 0, 0},
      MARKER_RING_COLOR});
  draw_text(list, MARKER_NAME_COLOR, target_name(app, *app.targets.selected), static_cast<float>(p->x + ring + 4 * s),
            static_cast<float>(p->y + 0.3 * ring), 14);
}

}  // namespace

LabelStars find_label_stars(std::shared_ptr<const std::vector<StarRecord>> stars,
                            std::shared_ptr<const StarCatalogue> catalogue) {
  LabelStars found{std::move(stars), std::move(catalogue), {}};
  if (!found.stars) return found;
  const std::vector<StarRecord>& list = *found.stars;
  for (size_t i = 0; i < list.size(); ++i) {
    if (label_candidate(list[i], found.catalogue.get())) found.indices.push_back(static_cast<uint32_t>(i));
  }
  return found;
}

void refresh_label_stars(LabelStars& cache, const std::shared_ptr<const std::vector<StarRecord>>& stars,
                         std::shared_ptr<const StarCatalogue> catalogue) {
  if (cache.stars == stars && cache.catalogue == catalogue) return;
  cache = find_label_stars(stars, std::move(catalogue));
}

std::optional<ScreenPoint> project_direction(const Float4x4& m, const Vec3& u, double w, double h) {
  double clip[4];
  const Float4* c = m.columns.data();
  clip[0] = c[0].x * u.x + c[1].x * u.y + c[2].x * u.z + c[3].x;
  clip[1] = c[0].y * u.x + c[1].y * u.y + c[2].y * u.z + c[3].y;
  clip[3] = c[0].w * u.x + c[1].w * u.y + c[2].w * u.z + c[3].w;
  if (!(clip[3] > 1e-6)) return std::nullopt;
  const double nx = clip[0] / clip[3], ny = clip[1] / clip[3];
  return ScreenPoint{(nx * 0.5 + 0.5) * w, (0.5 - ny * 0.5) * h};
}

std::optional<size_t> label_occluder(const App& app, const Vec3& v, std::optional<size_t> skip) {
  if (!app.current_system) return std::nullopt;
  const StarSystem& system = *app.current_system;
  const Vec3 c = camera_in_system(app, system);
  const double h = length(v);
  const Vec3 u = v / std::max(h, 1e-9);
  const size_t n = std::min(system.bodies.size(), system.positions.size());
  for (size_t i = 0; i < n; ++i) {
    if (skip == i) continue;
    const Vec3 o = system.positions[i] - c;
    const double t = dot(o, u);
    const double r = system.bodies[i].radius;
    if (t > 0 && t < h && r * r > dot(o, o) - t * t) return i;
  }
  return std::nullopt;
}

void draw_world_labels(const App& app, GlyphList& list) {
  const View view = make_view(app, list);
  if (app.settings.labels) {
    draw_body_labels(app, list, view);
    draw_star_labels(app, list, view);
    if (app.settings.deep_sky) draw_deep_sky_labels(app, list, view);
  }
  draw_selection_marker(app, list, view);
}

}  // namespace kc
