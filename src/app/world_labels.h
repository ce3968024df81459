#pragma once
// Name labels in the scene (bodies of the current system, bright named and
// catalogue stars, deep-sky objects) and the ring marker on the selection,
// placed by projecting each object's direction through the frame's
// view-projection. Drawn first in the HUD, so everything else lies on top.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "data/star_catalogue.h"
#include "render/records.h"
#include "sim/star.h"
#include "sim/star_list.h"
#include "base/math/vec3.h"
#include "ui/text_layout.h"

namespace kc {

class WorkerPool;

struct App;

inline constexpr Float4 BODY_LABEL_COLOR{0.75f, 0.82f, 0.95f, 0.85f};
inline constexpr Float4 STAR_LABEL_COLOR{0.6f, 0.7f, 0.85f, 0.7f};
inline constexpr Float4 DEEP_SKY_LABEL_COLOR{0.75f, 0.62f, 0.9f, 0.75f};
inline constexpr Float4 MARKER_NAME_COLOR{1.0f, 0.78f, 0.35f, 1.0f};
inline constexpr Float4 MARKER_RING_COLOR{1.0f, 0.8f, 0.35f, 0.9f};
inline constexpr size_t MAX_STAR_LABELS = 81;
inline constexpr size_t MAX_DEEP_SKY_LABELS = 41;

// The streamed stars that may carry a label (named stars and flagged
// catalogue stars), found once per star list instead of scanning the whole
// list every frame. Holds the list and catalogue it was made from, so a
// pointer match means the same values.
struct LabelStars {
  std::shared_ptr<const StarList> stars;
  std::shared_ptr<const StarCatalogue> catalogue;
  std::vector<uint32_t> indices;  // in list order
};

// The candidates of a star list with the given catalogue (or none), in list
// order. A pass over the whole list: the streaming worker makes them with each
// batch, a long list on the workers' threads too when they are given.
LabelStars find_label_stars(std::shared_ptr<const StarList> stars,
                            std::shared_ptr<const StarCatalogue> catalogue, WorkerPool* workers = nullptr);

// Makes the candidates anew when the star list or the catalogue changed.
void refresh_label_stars(LabelStars& cache, const std::shared_ptr<const StarList>& stars,
                         std::shared_ptr<const StarCatalogue> catalogue);

// A point on the screen, when the direction lies in front of the camera.
struct ScreenPoint {
  double x = 0, y = 0;
};

// Projects a unit direction from the camera (or the zero vector) through a
// column-major view-projection onto a window of w x h pixels.
std::optional<ScreenPoint> project_direction(const Float4x4& view_proj, const Vec3& u, double w, double h);

// The first body of the current system, in list order, whose sphere hides a
// point at v (metres from the camera); the body at skip is ignored.
std::optional<size_t> label_occluder(const App& app, const Vec3& v, std::optional<size_t> skip);

// The label pass: the selection marker, then body labels (largest first), star
// labels (brightest first) and deep-sky labels while the settings allow. No
// label meets another, a rectangle of `taken` (the HUD's panels) or the
// window's edge, none lies in the glow of its bright object, and none lies on
// the disk or glare of a body nearer than its object (one in front of a star
// keeps its label there); a label whose place is taken moves to another side
// of its object or is left out.
// Star candidates come from the App's LabelStars when they match its star
// list, else from a scan of the list. The selection's ring is left out where
// its object lies behind a rectangle of `taken`, and where it would meet one
// of `covering` (the help panel, which hides what lies under it).
void draw_world_labels(const App& app, GlyphList& list, std::span<const ScreenRect> taken = {},
                       std::span<const ScreenRect> covering = {});

}  // namespace kc
