#include "sim/star_grid.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/uninitialized_vector.h"
#include "base/worker_pool.h"

namespace kc {
namespace {

constexpr int CELLS_PER_AXIS = 48;

struct Best {
  size_t index = 0;
  double d2 = INFINITY;
  void offer(size_t i, double d) {
    if (d < d2 || (d == d2 && i < index)) {
      d2 = d;
      index = i;
    }
  }
};

// The cell of p, or -1 when p lies outside the level.
int64_t cell_of(const StarGrid::Level& level, const Vec3& p, int (&at)[3]) {
  if (level.cells == 0) return -1;
  const Vec3 q = (p - level.low) * (1 / level.cell);
  if (!(q.x >= 0 && q.y >= 0 && q.z >= 0 && q.x < level.cells && q.y < level.cells && q.z < level.cells)) return -1;
  at[0] = int(q.x), at[1] = int(q.y), at[2] = int(q.z);
  return (int64_t(at[2]) * level.cells + at[1]) * level.cells + at[0];
}

// Below this many stars a level is filled on the calling thread alone.
constexpr size_t SHARED_FILL_MIN = size_t{1} << 16;

// Sorts the stars whose `decode(code[i])` is a cell of the level (the others
// give -1) into its cells. A counting sort: the list is cut into ranges, each
// counted into cells and then scattered by one thread, and a cell takes the
// stars of the ranges in their order, so that every cell lists its stars in
// list order, on any number of threads.
template <typename Decode>
void fill_level(StarGrid::Level& level, std::span<const int32_t> code, Decode decode, WorkerPool& pool) {
  const size_t total = size_t(level.cells) * level.cells * level.cells;
  const size_t ranges = code.size() < SHARED_FILL_MIN ? 1 : pool.threads();
  const auto range_of = [&](size_t r) {
    return std::array<size_t, 2>{code.size() * r / ranges, code.size() * (r + 1) / ranges};
  };
  std::vector<uint32_t> counts(ranges * total, 0);  // [range][cell]
  const auto count = [&](size_t r) {
    const auto [begin, end] = range_of(r);
    uint32_t* in_cell = &counts[r * total];
    for (size_t i = begin; i < end; ++i) {
      const int32_t cell = decode(code[i]);
      if (cell >= 0) ++in_cell[cell];
    }
  };
  // Each range's count of a cell becomes where its first star of that cell
  // goes: the cells are cut into blocks, each block's stars are counted, and
  // then each block is laid out from where the blocks before it end.
  level.cell_start.assign(total + 1, 0);
  const auto cells_of_block = [&](size_t b) {
    return std::array<size_t, 2>{total * b / ranges, total * (b + 1) / ranges};
  };
  std::vector<uint32_t> block_start(ranges + 1, 0);
  const auto count_block = [&](size_t b) {
    const auto [first, last] = cells_of_block(b);
    uint32_t sum = 0;
    for (size_t r = 0; r < ranges; ++r) {
      for (size_t c = first; c < last; ++c) sum += counts[r * total + c];
    }
    block_start[b + 1] = sum;
  };
  const auto place_block = [&](size_t b) {
    const auto [first, last] = cells_of_block(b);
    uint32_t at = block_start[b];
    for (size_t c = first; c < last; ++c) {
      level.cell_start[c] = at;
      for (size_t r = 0; r < ranges; ++r) {
        const uint32_t n = counts[r * total + c];
        counts[r * total + c] = at;
        at += n;
      }
    }
  };
  const auto sum_blocks = [&] {
    for (size_t b = 0; b < ranges; ++b) block_start[b + 1] += block_start[b];
    level.cell_start[total] = block_start[ranges];
    level.order.resize(block_start[ranges]);
  };
  const auto scatter = [&](size_t r) {
    const auto [begin, end] = range_of(r);
    uint32_t* next = &counts[r * total];
    for (size_t i = begin; i < end; ++i) {
      const int32_t cell = decode(code[i]);
      if (cell >= 0) level.order[next[cell]++] = static_cast<uint32_t>(i);
    }
  };
  pool.run(ranges, count);
  pool.run(ranges, count_block);
  sum_blocks();
  pool.run(ranges, place_block);
  pool.run(ranges, scatter);
}

StarGrid::Level make_level(const Vec3& centre, double radius) {
  StarGrid::Level level;
  level.cells = CELLS_PER_AXIS;
  level.cell = 2 * radius / CELLS_PER_AXIS;
  level.low = centre - Vec3{radius, radius, radius};
  return level;
}

// The squared distance from p to the box of a cell, shrunk by a hair so that
// a star sorted into the cell by rounding is never farther than the box says.
double cell_gap_squared(const StarGrid::Level& level, const std::array<int, 3>& cell, const Vec3& p) {
  const double low[3] = {level.low.x, level.low.y, level.low.z};
  const double at[3] = {p.x, p.y, p.z};
  double sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const double a = low[axis] + cell[axis] * level.cell, b = a + level.cell;
    const double gap = std::max({a - at[axis], at[axis] - b, 0.0});
    const double shrunk = std::max(gap - 1e-6 * level.cell, 0.0);
    sum += shrunk * shrunk;
  }
  return sum;
}

// Looks at the cells of the level in rings around the cell nearest to p
// until no star left can be nearer than the best found. From a point q of the
// level's box, a star of ring k + 1 or beyond lies at least k cells away; from
// p outside the box, whose nearest point of the box is q, at least
// sqrt(|p - q|^2 + (k cells)^2), since the box is convex.
void search_level(const StarGrid::Level& level, const StarList& stars, const Vec3& p, Best& best) {
  if (level.cells == 0) return;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
    for (uint32_t i : level.order) best.offer(i, length_squared(stars.position(i) - p));
    return;
  }
  const int n = level.cells;
  const double low[3] = {level.low.x, level.low.y, level.low.z};
  const double at_p[3] = {p.x, p.y, p.z};
  int at[3];
  double outside2 = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const double high = low[axis] + n * level.cell;
    const double q = std::clamp(at_p[axis], low[axis], high);
    outside2 += (at_p[axis] - q) * (at_p[axis] - q);
    at[axis] = std::clamp(static_cast<int>(std::floor((q - low[axis]) / level.cell)), 0, n - 1);
  }
  const int cx = at[0], cy = at[1], cz = at[2];
  for (int k = 0; k < n; ++k) {
    for (int z = std::max(cz - k, 0); z <= std::min(cz + k, n - 1); ++z) {
      for (int y = std::max(cy - k, 0); y <= std::min(cy + k, n - 1); ++y) {
        const bool face = z == cz - k || z == cz + k || y == cy - k || y == cy + k;
        for (int x = std::max(cx - k, 0); x <= std::min(cx + k, n - 1); ++x) {
          if (!face && x != cx - k && x != cx + k) continue;
          const size_t c = (size_t(z) * n + size_t(y)) * n + size_t(x);
          // A cell farther than the best star found holds no nearer one.
          if (level.cell_start[c] == level.cell_start[c + 1] ||
              cell_gap_squared(level, {x, y, z}, p) > best.d2) {
            continue;
          }
          for (uint32_t s = level.cell_start[c]; s < level.cell_start[c + 1]; ++s) {
            best.offer(level.order[s], length_squared(stars.position(level.order[s]) - p));
          }
        }
      }
    }
    const double reach = k * level.cell;
    if (best.d2 < outside2 + reach * reach) return;
  }
}

// The cone of the points within `angle` of a ray. A ball of radius r meets it
// when its centre, at distance `along` down the ray and `off` from it, lies
// within r of the cone's surface: off cos(angle) - along sin(angle) <= r.
// (Beside the apex this takes some balls that miss it, never one that meets it.)
struct Cone {
  Vec3 apex, direction;
  double cos_angle, sin_angle;

  Cone(const Vec3& apex, const Vec3& direction, double angle)
      : apex(apex), direction(direction), cos_angle(std::cos(angle)), sin_angle(std::sin(angle)) {}

  bool meets_ball(const Vec3& centre, double radius) const {
    const Vec3 v = centre - apex;
    const double along = dot(v, direction);
    const double off = length(cross(v, direction));
    return off * cos_angle - along * sin_angle <= radius;
  }
};

// Blocks of cells per axis looked at together first: most of a level lies
// far from the ray.
constexpr int BLOCK_CELLS = 6;
static_assert(CELLS_PER_AXIS % BLOCK_CELLS == 0);

void stars_of_level_near(const StarGrid::Level& level, const Cone& cone, std::vector<uint32_t>& out) {
  if (level.cells == 0) return;
  const int n = level.cells, blocks = n / BLOCK_CELLS;
  // A ball round a cell, a hair larger than the cell's: a star sorted into
  // the cell by rounding may lie a hair outside it.
  const double cell_ball = level.cell * (0.8660254037844387 + 1e-6);
  const double block_ball = cell_ball * BLOCK_CELLS;
  const auto centre = [&](double x, double y, double z) {
    return level.low + Vec3{x * level.cell, y * level.cell, z * level.cell};
  };
  const double half_block = BLOCK_CELLS / 2.0;
  for (int bz = 0; bz < blocks; ++bz) {
    for (int by = 0; by < blocks; ++by) {
      for (int bx = 0; bx < blocks; ++bx) {
        const Vec3 block_centre = centre(bx * BLOCK_CELLS + half_block, by * BLOCK_CELLS + half_block,
                                         bz * BLOCK_CELLS + half_block);
        if (!cone.meets_ball(block_centre, block_ball)) continue;
        for (int z = bz * BLOCK_CELLS; z < (bz + 1) * BLOCK_CELLS; ++z) {
          for (int y = by * BLOCK_CELLS; y < (by + 1) * BLOCK_CELLS; ++y) {
            for (int x = bx * BLOCK_CELLS; x < (bx + 1) * BLOCK_CELLS; ++x) {
              const size_t c = (size_t(z) * n + size_t(y)) * n + size_t(x);
              const uint32_t first = level.cell_start[c], last = level.cell_start[c + 1];
              if (first == last || !cone.meets_ball(centre(x + 0.5, y + 0.5, z + 0.5), cell_ball)) continue;
              out.insert(out.end(), level.order.begin() + first, level.order.begin() + last);
            }
          }
        }
      }
    }
  }
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

StarGrid::StarGrid(const StarList& stars, const Vec3& centre, double fine_radius, double coarse_radius,
                   WorkerPool* workers)
    : star_count_(stars.size()) {
  if (!(fine_radius > 0) || !(coarse_radius >= fine_radius) || stars.size() >= UINT32_MAX) return;
  WorkerPool alone;
  WorkerPool& pool = workers ? *workers : alone;
  fine_ = make_level(centre, fine_radius);
  coarse_ = make_level(centre, coarse_radius);
  // Each star's cell, found in one pass over the stars' positions: c >= 0 in
  // the fine level, -2 - c in the coarse one, -1 outside both. Each thread
  // writes its own range first: the pages come on every thread.
  UninitializedVector<int32_t> code(stars.size());
  const size_t ranges = stars.size() < SHARED_FILL_MIN ? 1 : pool.threads();
  pool.run(ranges, [&](size_t r) {
    stars.for_each_position(stars.size() * r / ranges, stars.size() * (r + 1) / ranges, [&](size_t i, const Vec3& p) {
      int at[3];
      const int64_t fine = cell_of(fine_, p, at);
      const int64_t coarse = fine >= 0 ? 0 : cell_of(coarse_, p, at);
      code[i] = static_cast<int32_t>(fine >= 0 ? fine : coarse >= 0 ? -2 - coarse : -1);
    });
  });
  fill_level(fine_, code, [](int32_t c) { return c >= 0 ? c : -1; }, pool);
  fill_level(coarse_, code, [](int32_t c) { return c <= -2 ? -2 - c : -1; }, pool);
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == -1) outside_.push_back(static_cast<uint32_t>(i));
  }
}

std::optional<std::vector<uint32_t>> StarGrid::stars_near_ray(const StarList& stars, const Vec3& apex,
                                                              const Vec3& direction, double angle) const {
  if (fine_.cells == 0 || stars.size() != star_count_) return std::nullopt;
  // A cone wider than a right angle is most of the sky.
  if (!finite(apex) || !finite(direction) || !(angle >= 0 && angle < 1.5)) return std::nullopt;
  // A little wider than asked, so that rounding in the test of a cell never
  // leaves out a star that the test of the star itself would take.
  const Cone cone{apex, direction, angle * (1 + 1e-6) + 1e-9};
  std::vector<uint32_t> out = outside_;
  stars_of_level_near(fine_, cone, out);
  stars_of_level_near(coarse_, cone, out);
  return out;
}

std::optional<NearestStar> StarGrid::nearest(const StarList& stars, const Vec3& p) const {
  if (stars.empty()) return std::nullopt;
  Best best;
  if (fine_.cells == 0 || stars.size() != star_count_) {
    stars.for_each_position(0, stars.size(), [&](size_t i, const Vec3& q) { best.offer(i, length_squared(q - p)); });
  } else {
    for (uint32_t i : outside_) best.offer(i, length_squared(stars.position(i) - p));
    search_level(fine_, stars, p, best);
    search_level(coarse_, stars, p, best);
  }
  return NearestStar{best.index, std::sqrt(best.d2)};
}

}  // namespace kc
