#include "app/world_labels.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/target_position.h"
#include "base/worker_pool.h"
#include "data/deep_sky_catalogue.h"
#include "data/star_catalogue.h"
#include "render/glare.h"
#include "sim/names.h"
#include "sim/star_identity.h"
#include "sim/units.h"
#include "ui/label_placement.h"

namespace kc {
namespace {

// Below this many stars the label candidates are looked for on one thread.
constexpr size_t SHARED_LABEL_SEARCH_MIN = size_t{1} << 16;

// Catalogue flag bits of stars bright or well known enough to be labelled.
constexpr uint8_t FLAG_LABELLED = 6;
constexpr float BODY_LABEL_SIZE = 13;
constexpr float STAR_LABEL_SIZE = 12;
constexpr float DEEP_SKY_LABEL_SIZE = 12;
constexpr float MARKER_NAME_SIZE = 14;

struct View {
  const Float4x4& view_proj;
  double w, h, scale;
  double pixels_per_radian;
  // What the glow of a bright object on screen depends on.
  double render_scale, bloom, star_gain;
};

View make_view(const App& app, const GlyphList& list) {
  const double w = app.frame.window_size[0], h = app.frame.window_size[1];
  const GlobalsUniform& g = app.block.globals;
  const double render_scale = g.window.z > 0 ? g.window.z : 1.0;
  return View{app.block.hud_view_proj,
              w,
              h,
              list.scale,
              h / (2 * std::tan(app.camera.fov_y / 2)),
              render_scale,
              app.settings.bloom,
              static_cast<double>(g.params.w) * g.params.z};
}

Vec3 unit_or_zero(const Vec3& v, double d) { return d > 0 ? v / d : Vec3{}; }

// The camera's position in the current system's frame.
Vec3 camera_in_system(const App& app, const StarSystem& system) {
  return universe_pos_delta(app.camera.position, system.origin);
}

// Places a label's text beside its object's point and draws it there.
// distance: metres from the camera to the object, for the glows it keeps off;
// own: the object's own disk, which its label keeps off too.
bool draw_label(GlyphList& list, LabelPlacer& placer, Float4 color, const std::string& text, double x, double y,
                double offset_x, double offset_y, float size, double clear, double distance = 0,
                const ProjectedDisk* own = nullptr) {
  const ScreenRect ink = text_ink_rect(list.scale, text, 0, 0, size);
  const std::optional<Pen> at =
      placer.place(static_cast<float>(x), static_cast<float>(y), static_cast<float>(offset_x),
                   static_cast<float>(offset_y), ink.w, ink.h, static_cast<float>(clear), distance, own);
  if (!at) return false;
  draw_text(list, color, text, at->x, at->y, size);
  return true;
}

// The star shader's point size of a star of brightness luminosity L seen d
// light-years away, before the star-brightness setting; 0 when it is not drawn.
double star_point_size(double luminosity, double d) {
  const double f = luminosity / (d * d);
  if (!(f > 0)) return 0;
  const double m = 2.5 * std::log10(f / 0.064) + 8;
  if (!(m > 0)) return 0;
  return (std::pow(10.0, m * 0.4 * 0.6) - 1) * 0.06;
}

// The record this frame draws the body with. The records are sorted farthest
// first and name no body, so a body finds its own by its direction and its
// distance in radii.
const BodyInstance* body_record(const App& app, const Vec3& o, double radius) {
  const double d = length(o);
  if (!(d > 0) || !(radius > 0)) return nullptr;
  const Vec3 u = o / d;
  const double in_radii = d / radius;
  for (const BodyInstance& rec : app.lists.body_instances) {
    if (std::abs(rec.rot1.w - in_radii) > 1e-4 * in_radii) continue;
    if (rec.center.x * u.x + rec.center.y * u.y + rec.center.z * u.z > 1 - 1e-6) return &rec;
  }
  return nullptr;
}

// How far from its point the glow of a body of the current system stays bright.
double body_glare_px(const App& app, const View& view, const Vec3& o, double radius) {
  const BodyInstance* rec = body_record(app, o, radius);
  return rec ? body_glare(*rec, view.render_scale, view.bloom) : 0;
}

// The view's middle and scale, as disks are projected in it.
ScreenView screen_view(const View& view) { return {view.w / 2, view.h / 2, view.pixels_per_radian}; }

// A sphere's angular radius seen from d metres away.
double angular_radius(double radius, double d) { return std::asin(std::min(radius / d, 1.0)); }

// The disk of a body of the current system with its glare, as drawn around
// its point p: the glare reaches `glare` pixels from the point in the middle
// of the view and stretches off it as the disk does.
ProjectedDisk body_disk(const View& view, const ScreenPoint& p, double angular_radius, double glare) {
  return ProjectedDisk(screen_view(view), p.x, p.y, std::max(angular_radius, std::atan(glare / view.pixels_per_radian)));
}

double star_glare_px(const View& view, double point_size) {
  return star_sprite_glare(point_size * view.star_gain, view.render_scale, view.bloom);
}

// The glow around the selected object, as the body or star sprite that draws it.
double selection_glare_px(const App& app, const View& view, const SelectionTarget& sel, const Vec3& v) {
  if (sel.kind == SelectionTarget::DeepSky) return 0;
  const std::optional<StarSystem>& system = app.current_system;
  if (system && sel.star == system->star) {
    const size_t body = sel.kind == SelectionTarget::Body ? sel.body : 0;
    if (body < system->bodies.size()) return body_glare_px(app, view, v, system->bodies[body].radius);
    return 0;
  }
  if (sel.kind != SelectionTarget::Star) return 0;
  const std::optional<StarRecord> star = resolve_object(*app.stream.local_stars, app.stream.star_index, sel.star);
  if (!star) return 0;
  return star_glare_px(view, star_point_size(star->brightness_luminosity, length(v) / LIGHT_YEAR_M));
}

// The disk and glare of every drawn body of the current system, which the
// labels of objects behind it keep off: a star seen close, or a planet's disk,
// would otherwise carry the names of what lies far behind it.
void add_body_glows(const App& app, const View& view, LabelPlacer& placer) {
  if (!app.current_system) return;
  const StarSystem& system = *app.current_system;
  const Vec3 c = camera_in_system(app, system);
  const size_t n = std::min(system.bodies.size(), system.positions.size());
  for (size_t k = 0; k < n; ++k) {
    const double radius = system.bodies[k].radius;
    const Vec3 o = system.positions[k] - c;
    const double d = length(o);
    if (!(d > radius)) continue;  // around the camera: it hides everything, labels or not
    const BodyInstance* rec = body_record(app, o, radius);
    if (!rec) continue;  // not drawn
    const std::optional<ScreenPoint> p = project_direction(view.view_proj, o / d, view.w, view.h);
    if (!p) continue;
    const double glare = body_glare(*rec, view.render_scale, view.bloom);
    placer.add_glow({body_disk(view, *p, angular_radius(radius, d), glare), static_cast<float>(glare), d});
  }
}

void draw_body_labels(const App& app, GlyphList& list, const View& view, LabelPlacer& placer) {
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
  struct Candidate {
    size_t body;
    ScreenPoint p;
    double q, clear, distance;
    ProjectedDisk disk;
  };
  std::vector<Candidate> candidates;
  const size_t n = std::min(system.bodies.size(), system.positions.size());
  for (size_t k = 0; k < n; ++k) {
    const SystemBody& body = system.bodies[k];
    const Vec3 o = system.positions[k] - c;
    const double d = length(o);
    const double alpha = angular_radius(body.radius, d);
    const double r_px = alpha * view.pixels_per_radian;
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
    // Never over its own disk, nor inside its glow, wherever the disk lies
    // in the view: off its middle the disk is drawn larger than r_px.
    const double glare = body_glare_px(app, view, o, body.radius);
    candidates.push_back({k, *p, q, std::max(r_px, glare), d, body_disk(view, *p, alpha, glare)});
  }
  // Larger bodies first: they keep their places, smaller ones move aside.
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    return system.bodies[a.body].radius > system.bodies[b.body].radius;
  });
  for (const Candidate& l : candidates) {
    draw_label(list, placer, BODY_LABEL_COLOR, system.bodies[l.body].name, l.p.x, l.p.y, l.q, -l.q - 6 * s,
               BODY_LABEL_SIZE, l.clear, l.distance, &l.disk);
  }
}

bool label_candidate(const StarRecord& star, const StarCatalogue* catalogue) {
  const ObjectId& id = star.id;
  if (id.tag == ObjectId::Named) return true;
  return id.tag == ObjectId::Catalogue && catalogue && id.index < catalogue->star_flags.size() &&
         (catalogue->star_flags[id.index] & FLAG_LABELLED) != 0;
}

struct StarLabel {
  uint32_t index;
  double size;  // the point size, which orders the labels brightest first
  Vec3 to_star;  // light-years from the camera
  ScreenPoint p;
};

// The label of one candidate star, when it is bright enough and on screen.
std::optional<StarLabel> star_label(const App& app, const View& view, const StarRecord& star, uint32_t index,
                                    const Vec3& camera_ly) {
  if (app.current_system && app.current_system->star == star.id) return std::nullopt;
  // The selected star's name is drawn by the marker.
  const std::optional<SelectionTarget>& sel = app.targets.selected;
  if (sel && sel->kind == SelectionTarget::Star && sel->star == star.id) return std::nullopt;
  const Vec3 to_star = star.position - camera_ly;
  const double d = length(to_star);
  if (d < 1e-6) return std::nullopt;
  // The star shader's point size, without the star-brightness setting.
  const double size = star_point_size(star.brightness_luminosity, d);
  if (size < 1.5) return std::nullopt;
  const std::optional<ScreenPoint> p = project_direction(view.view_proj, to_star / d, view.w, view.h);
  if (!p || !(p->x > 0 && p->x < view.w && p->y > 0 && p->y < view.h)) return std::nullopt;
  return StarLabel{index, size, to_star, *p};
}

void draw_star_labels(const App& app, GlyphList& list, const View& view, LabelPlacer& placer) {
  const StarList& stars = *app.stream.local_stars;
  if (stars.empty()) return;
  const Vec3 camera_ly = universe_pos_to_ly(app.camera.position);
  const LabelStars& cache = app.lists.label_stars;
  const std::shared_ptr<const StarCatalogue> catalogue = star_catalogue();
  std::vector<StarLabel> labels;
  const auto consider = [&](uint32_t i) {
    if (std::optional<StarLabel> l = star_label(app, view, stars[i], i, camera_ly)) labels.push_back(*l);
  };
  if (cache.stars == app.stream.local_stars && cache.catalogue == catalogue) {
    for (uint32_t i : cache.indices) consider(i);
  } else {
    // Only the listed stars (named and catalogue) are ever labelled.
    const std::span<const StarRecord> listed = stars.listed();
    for (uint32_t i = 0; i < listed.size(); ++i) {
      if (label_candidate(listed[i], catalogue.get())) consider(i);
    }
  }
  // Brightest first; among equals the list's order.
  std::stable_sort(labels.begin(), labels.end(), [](const StarLabel& a, const StarLabel& b) { return a.size > b.size; });
  const float s = list.scale;
  size_t drawn = 0;
  for (const StarLabel& l : labels) {
    if (drawn >= MAX_STAR_LABELS) break;
    // Tested here, as late as it can be: one pass over the bodies per star.
    if (label_occluder(app, l.to_star * LIGHT_YEAR_M, std::nullopt)) continue;
    if (draw_label(list, placer, STAR_LABEL_COLOR, star_display_name(stars[l.index]), l.p.x, l.p.y, 7 * s, -16 * s,
                   STAR_LABEL_SIZE, star_glare_px(view, l.size), length(l.to_star) * LIGHT_YEAR_M)) {
      ++drawn;
    }
  }
}

// A Messier number: "M" followed only by ASCII digits ("M" alone counts).
bool is_messier(const std::string& name) {
  return !name.empty() && name[0] == 'M' &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void draw_deep_sky_labels(const App& app, GlyphList& list, const View& view, LabelPlacer& placer) {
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
    static const std::string UNNAMED = "?";
    if (draw_label(list, placer, DEEP_SKY_LABEL_COLOR, o.names.empty() ? UNNAMED : o.names[0], p->x, p->y, q, -q,
                   DEEP_SKY_LABEL_SIZE, 0, d * LIGHT_YEAR_M)) {
      ++drawn;
    }
  }
}

// The ring around the selection, and its name beside the ring: placed before
// every other label, so the selection's name always keeps its place.
void draw_selection_marker(const App& app, GlyphList& list, const View& view, LabelPlacer& placer,
                           std::span<const ScreenRect> covering) {
  if (!app.targets.selected) return;
  const SelectionTarget& sel = *app.targets.selected;
  const std::optional<TargetPlace> place = target_position(app, sel);
  if (!place) return;
  const Vec3 v = universe_pos_delta(place->position, app.camera.position);
  const double d = length(v);
  const double alpha = angular_radius(place->radius, d);
  const double r_px = alpha * view.pixels_per_radian;
  const std::optional<ScreenPoint> p = project_direction(view.view_proj, unit_or_zero(v, d), view.w, view.h);
  if (!p || !(r_px < 0.45 * view.h)) return;
  // The ring goes round the disk as drawn: off the middle of the view that
  // is larger than r_px and centred farther out than the object's point.
  const ProjectedDisk disk(screen_view(view), p->x, p->y, alpha);
  if (!std::isfinite(disk.outline_radius())) return;
  const float s = list.scale;
  const double cx = disk.outline_x(), cy = disk.outline_y();
  const double ring = std::max(1.25 * disk.outline_radius(), 11.0 * s);
  const double half = ring + 1.5 * s;
  const ScreenRect box{static_cast<float>(cx - half), static_cast<float>(cy - half), static_cast<float>(2 * half),
                       static_cast<float>(2 * half)};
  // Not over the text of a panel its object lies behind, nor under the help.
  const ScreenRect point{static_cast<float>(p->x), static_cast<float>(p->y), 0, 0};
  const auto holds_point = [&](const ScreenRect& r) {
    return r.x <= point.x && point.x < r.right() && r.y <= point.y && point.y < r.bottom();
  };
  if (std::none_of(covering.begin(), covering.end(), [&](const ScreenRect& c) { return c.meets(box); }) &&
      std::none_of(placer.taken().begin(), placer.taken().end(), holds_point)) {
    list.instances.push_back(GlyphInstance{{box.x, box.y, box.w, box.h}, {GLYPH_RING, 1.5f * s, 0, 0}, MARKER_RING_COLOR});
  }
  const double glare = selection_glare_px(app, view, sel, v);
  // A body's glare stretches with its disk; a star sprite's stays round.
  const bool body = sel.kind != SelectionTarget::DeepSky && app.current_system && sel.star == app.current_system->star;
  const ProjectedDisk own = body ? body_disk(view, *p, alpha, glare) : disk;
  draw_label(list, placer, MARKER_NAME_COLOR, target_name(app, sel), cx, cy, ring + 4 * s, 0.3 * ring,
             MARKER_NAME_SIZE, glare, 0, &own);
}

}  // namespace

LabelStars find_label_stars(std::shared_ptr<const StarList> stars, std::shared_ptr<const StarCatalogue> catalogue,
                            WorkerPool* workers) {
  LabelStars found{std::move(stars), std::move(catalogue), {}};
  if (!found.stars) return found;
  // Only named and catalogue stars are candidates, and the list holds those as records.
  const std::span<const StarRecord> list = found.stars->listed();
  WorkerPool alone;
  WorkerPool& pool = workers ? *workers : alone;
  const size_t ranges = list.size() >= SHARED_LABEL_SEARCH_MIN ? pool.threads() : 1;
  std::vector<std::vector<uint32_t>> parts(ranges);
  pool.run(ranges, [&](size_t r) {
    for (size_t i = list.size() * r / ranges; i < list.size() * (r + 1) / ranges; ++i) {
      if (label_candidate(list[i], found.catalogue.get())) parts[r].push_back(static_cast<uint32_t>(i));
    }
  });
  for (const std::vector<uint32_t>& part : parts) found.indices.insert(found.indices.end(), part.begin(), part.end());
  return found;
}

void refresh_label_stars(LabelStars& cache, const std::shared_ptr<const StarList>& stars,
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

void draw_world_labels(const App& app, GlyphList& list, std::span<const ScreenRect> taken,
                       std::span<const ScreenRect> covering) {
  const View view = make_view(app, list);
  LabelPlacer placer({0, 0, static_cast<float>(view.w), static_cast<float>(view.h)},
                     std::vector<ScreenRect>(taken.begin(), taken.end()));
  draw_selection_marker(app, list, view, placer, covering);
  if (app.settings.labels) {
    add_body_glows(app, view, placer);
    draw_body_labels(app, list, view, placer);
    draw_star_labels(app, list, view, placer);
    if (app.settings.deep_sky) draw_deep_sky_labels(app, list, view, placer);
  }
}

}  // namespace kc
