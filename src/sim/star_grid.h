#pragma once
// The stars of a batch sorted into cubic cells, so that the star nearest to
// the camera is found by looking at a few cells instead of the whole list (a
// million stars near the galactic centre). A fine grid covers the ordinary
// layer around the batch's centre, a coarse one the bright layer beyond it;
// the few stars outside both (far named stars) are looked at one by one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/star_list.h"
#include "base/math/vec3.h"

namespace kc {

class WorkerPool;

struct NearestStar {
  size_t index = 0;
  double distance_ly = 0;
};

class StarGrid {
 public:
  StarGrid() = default;
  // Grids over the cubes of half-edge fine_radius and coarse_radius (ly)
  // around centre; a long list is sorted on the workers' threads too, when
  // they are given, into the same grid.
  StarGrid(const StarList& stars, const Vec3& centre, double fine_radius, double coarse_radius,
           WorkerPool* workers = nullptr);

  // The star of `stars` (the list the grid was built from) nearest to p, the
  // lowest index among equals, as a scan of the whole list would find it.
  std::optional<NearestStar> nearest(const StarList& stars, const Vec3& p) const;

  // The stars of `stars` (the list the grid was built from) that may lie
  // within `angle` radians of the ray from apex along the unit vector
  // direction: every one that does, each once, in no particular order, with
  // some that do not. None when the grid was not built from this list, or for
  // a ray that is not finite, or an angle that is not below 1.5: then every
  // star must be looked at.
  std::optional<std::vector<uint32_t>> stars_near_ray(const StarList& stars, const Vec3& apex, const Vec3& direction,
                                                      double angle) const;

  struct Level {
    Vec3 low;
    double cell = 0;
    int cells = 0;                    // per axis; 0 = no level
    std::vector<uint32_t> cell_start;  // cells^3 + 1 offsets into order
    std::vector<uint32_t> order;       // star indices, cell by cell
    bool operator==(const Level&) const = default;
  };

  bool operator==(const StarGrid&) const = default;

 private:
  Level fine_, coarse_;
  std::vector<uint32_t> outside_;
  size_t star_count_ = 0;
};

}  // namespace kc
