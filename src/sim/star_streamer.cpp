#include "sim/star_streamer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/crash.h"
#include "base/numeric.h"
#include "sim/catalogue_stars.h"
#include "sim/named_stars.h"
#include "sim/splitmix.h"
#include "sim/star_list.h"
#include "sim/star_physics.h"
#include "sim/units.h"

namespace kc {
namespace {

constexpr uint64_t ORDINARY_SEED_CONSTANT = 0xD1A0;
constexpr uint64_t BRIGHT_SEED_CONSTANT = 0xB416;
constexpr uint64_t CELL_SEED_CONSTANT = 0x5BD1E995;
constexpr uint32_t MAX_STARS_PER_CELL = 60000;
// Procedural stars at or above this luminosity come from the bright layer only.
constexpr double BRIGHT_LUMINOSITY = 300;
constexpr int BRIGHT_ATTEMPTS = 256;

// Named-star records never change; build them once.
const std::array<StarRecord, NAMED_STARS.size()>& named_star_records() {
  static const auto records = [] {
    std::array<StarRecord, NAMED_STARS.size()> r;
    for (uint16_t row = 0; row < r.size(); ++row) r[row] = named_star_record(row);
    return r;
  }();
  return records;
}

void append_named_stars(StarList& out, bool with_catalogue) {
  const auto& named = named_star_records();
  out.append(named[0]);
  for (size_t row = 1; row < named.size(); ++row) {
    // The catalogue holds every named star but the Sun and the black holes.
    if (!with_catalogue || named[row].star_class == StarClass::BlackHole) out.append(named[row]);
  }
}

// Whether a catalogue star is streamed: inside the sampling sphere, or beyond
// it but bright enough to show (brighter than magnitude 8.5 on the
// point_brightness scale). In f32, as the catalogue holds its positions.
struct CatalogueKeep {
  float cx, cy, cz, r2;

  CatalogueKeep(const Vec3& camera, double radius) {
    // The catalogue's positions are relative to the Sun.
    cx = static_cast<float>(camera.x - SUN_POSITION_LY.x);
    cy = static_cast<float>(camera.y - SUN_POSITION_LY.y);
    cz = static_cast<float>(camera.z - SUN_POSITION_LY.z);
    const float r = static_cast<float>(radius);
    r2 = r * r;
  }

  bool operator()(const StarCatalogue& cat, size_t i) const {
    const auto& p = cat.star_position[i];
    float dx = p[0] - cx, dy = p[1] - cy, dz = p[2] - cz;
    float d2 = std::max(dx * dx + dy * dy + dz * dz, 1e-12f);
    return d2 < r2 || d2 * 2.547886e-05f < cat.star_luminosity[i];
  }
};

// Poisson-distributed star count of a cell with expectation lambda: Knuth's
// product method for small lambda, a rounded normal draw above 40.
uint32_t draw_star_count(SplitMix64& rng, double lambda) {
  if (!(lambda > 0)) return 0;
  uint64_t n;
  if (lambda <= 40) {
    double p = rng.next_f64();
    // Most cells draw no star. Since exp(-lambda) > 1 - lambda by about
    // lambda^2 / 2, far more than the rounding of either side once lambda is
    // above 1e-6, a first draw below 1 - lambda ends the count without exp.
    if (lambda > 1e-6 && p <= 1 - lambda) return 0;
    double limit = std::exp(-lambda);
    n = 0;
    while (p > limit) {
      p *= rng.next_f64();
      ++n;
    }
  } else {
    double u1 = std::max(rng.next_f64(), 1e-300);
    double u2 = rng.next_f64();
    double v = std::round(lambda + std::cos(TWO_PI * u2) * std::sqrt(-2 * std::log(u1)) * std::sqrt(lambda));
    n = static_cast<uint64_t>(std::clamp(v, 0.0, 4294967295.0));
  }
  return static_cast<uint32_t>(std::min<uint64_t>(n, MAX_STARS_PER_CELL));
}

// Keeps procedural stars from doubling the real catalogue in the reference
// galaxy: the catalogue holds every star near the Sun or brighter than
// magnitude 10.5 seen from it.
bool left_to_catalogue(const Vec3& position, double luminosity) {
  double d = length(position - SUN_POSITION_LY);
  if (!(d >= 15)) return true;
  double magnitude = 4.83 - 2.5 * std::log10(std::max(luminosity, 1e-30) / 0.796) + 5 * std::log10(d / 32.615638);
  return !(magnitude >= 10.5);
}

struct LayerInputs {
  Vec3 camera;
  uint64_t seed;
  const BrightStarMix& mix;
  bool filter_catalogue_stars;
};

// Population weights of ordinary stars in a cell: young types (O, B, A and
// supergiants) are favoured along the spiral arms.
struct OrdinaryTypeWeights {
  std::array<double, 11> weight{};
  double total = 0;

  OrdinaryTypeWeights() = default;
  explicit OrdinaryTypeWeights(double arm) {
    weight = POPULATION_SHARES;
    weight[0] *= 4 * arm + 1;
    weight[1] *= 4 * arm + 1;
    weight[2] *= 1.5 * arm + 1;
    weight[9] *= 4 * arm + 1;
    total = 0;
    for (double w : weight) total += w;
  }

  PopulationType pick(double u) const {
    double t = u * total;
    for (size_t type = 0; type < weight.size(); ++type) {
      if (weight[type] > t) return static_cast<PopulationType>(type);
      t -= weight[type];
    }
    return PopulationType::M;
  }
};

PopulationType pick_bright_type(const BrightStarMix& mix, double u) {
  double t = u * mix.total_weight;
  for (const auto& e : mix.entries) {
    if (e.weight > t) return e.type;
    t -= e.weight;
  }
  return mix.entries.front().type;
}

// A luminous star of the given type: types that are only sometimes luminous
// are drawn again until one is. `type` is left as the type the star was drawn
// as, and `skipped` as the draws of the attempts before it.
StarParameters draw_bright_star(SplitMix64& rng, PopulationType& type, uint64_t& skipped) {
  const uint64_t start = rng.state;
  for (int attempt = 0; attempt < BRIGHT_ATTEMPTS; ++attempt) {
    const uint64_t before = rng.state;
    StarParameters p = draw_star_parameters(rng, type);
    if (p.luminosity >= BRIGHT_LUMINOSITY) {
      skipped = SplitMix64{before}.draws_since(start);
      return p;
    }
  }
  skipped = rng.draws_since(start);
  type = PopulationType::Supergiant;
  return draw_star_parameters(rng, type);
}

// The cell index range [lo, hi] that covers c - r .. c + r, saturated to i32.
// Kept in 64 bits so that a loop up to the i32 limit cannot overflow.
std::array<int64_t, 2> cell_range(double c, double r, double edge) {
  return {saturating_cast<int32_t>(std::floor((c - r) / edge)), saturating_cast<int32_t>(std::floor((c + r) / edge))};
}

struct LayerGeometry {
  double edge;
  double radius2;  // stars beyond the sphere are dropped
  bool bright;
  ObjectId::Tag tag;
};

// A run of the batch's stars, in batch order, held until it is joined into
// the batch and freed: catalogue stars as records, or the runs of the cells
// of a layer.
struct PieceStars {
  std::vector<StarRecord> listed;
  std::vector<DrawnRun> runs;  // `first` counts within `drawn`
  std::vector<DrawnStar> drawn;
  std::vector<StarAppearance> appearances;  // of `drawn`
};

// The stars of one cell that draws n of them, appended to out as a run. Every
// star takes all its draws before any test drops it, so the stars after it do
// not depend on which were kept.
void draw_cell_stars(const LayerGeometry& g, const LayerInputs& in, const std::array<int64_t, 3>& cell_index,
                     double arm, SplitMix64& rng, uint32_t n, PieceStars& out) {
  const OrdinaryTypeWeights weights = g.bright ? OrdinaryTypeWeights{} : OrdinaryTypeWeights{arm};
  const std::array<int32_t, 3> cell{static_cast<int32_t>(cell_index[0]), static_cast<int32_t>(cell_index[1]),
                                    static_cast<int32_t>(cell_index[2])};
  const DrawnRun run{rng.state, cell, static_cast<uint32_t>(out.drawn.size())};
  const Vec3 c = in.camera;
  for (uint32_t m = 0; m < n; ++m) {
    const uint64_t draws = rng.draws_since(run.state);
    const Vec3 p = draw_star_position(rng, cell, g.edge);
    StarParameters s;
    PopulationType type;
    uint64_t skipped = 0;
    if (g.bright) {
      type = pick_bright_type(in.mix, rng.next_f64());
      s = draw_bright_star(rng, type, skipped);
    } else {
      type = weights.pick(rng.next_f64());
      s = draw_star_parameters(rng, type);
      if (s.luminosity >= BRIGHT_LUMINOSITY) continue;
    }
    const Vec3 d = p - c;
    if (d.x * d.x + d.y * d.y + d.z * d.z > g.radius2) continue;
    if (in.filter_catalogue_stars && left_to_catalogue(p, s.luminosity)) continue;
    // The list draws the star's record again from these, through the same
    // draws: its position, then its parameters past the skipped draws.
    if (draws > DrawnStar::MAX_DRAWS || skipped > DrawnStar::MAX_SKIPPED) {
      fail("a cell drew more than a star list holds");
    }
    out.drawn.emplace_back(static_cast<uint32_t>(draws), static_cast<uint16_t>(m), type,
                           static_cast<uint32_t>(skipped));
    out.appearances.push_back(star_appearance(s.luminosity, s.temperature));
  }
  if (out.drawn.size() > run.first) out.runs.push_back(run);
}

// A layer laid out for sampling in pieces: its cells in the batch's order are
// rows along z, x outermost, then y, each ascending; rows whose every cell
// lies outside the sphere are left out.
struct LayerPlan {
  LayerGeometry geometry;
  double cell_volume;
  double cull2;  // a cell whose centre is farther than this (squared) is skipped
  uint64_t layer_seed;
  std::array<int64_t, 2> x, y, z;  // cell index ranges, inclusive
  size_t nz;
  struct Row {
    int64_t i, j;
  };
  std::vector<Row> rows;
  std::vector<double> row_cost;  // about the cells of each row, for cutting the rows into pieces
  // The density terms of every (x, z) column of the layer, (i - x_lo) * nz + (k - z_lo):
  // each is evaluated once, not once per cell of the column, by the first
  // piece that needs the slab of cells at x index i.
  std::vector<GalaxyColumn> columns;
  std::unique_ptr<std::once_flag[]> slab_ready;

  const GalaxyColumn* slab(int64_t i) {
    const size_t at = size_t(i - x[0]);
    std::call_once(slab_ready[at], [&] {
      const double a = geometry.edge;
      const double cx = (static_cast<double>(i) + 0.5) * a;
      for (int64_t k = z[0]; k <= z[1]; ++k) {
        columns[at * nz + size_t(k - z[0])] = galaxy_column(cx, (static_cast<double>(k) + 0.5) * a);
      }
    });
    return &columns[at * nz];
  }
};

LayerPlan plan_layer(const GalaxyLayer& layer, const LayerInputs& in) {
  LayerPlan plan;
  const double a = layer.cell_edge;
  const bool bright = layer.kind == GalaxyLayer::Bright;
  // A star list draws its stars' positions again in cells of its layer's edge.
  if (a != (bright ? BRIGHT_CELL_EDGE : ORDINARY_CELL_EDGE)) fail("a star layer of another cell edge");
  plan.geometry = {a, layer.radius * layer.radius, bright, bright ? ObjectId::BrightProcedural : ObjectId::Procedural};
  plan.cell_volume = a * a * a;
  const double cull = layer.radius + 0.8661 * a;  // a cell's half-diagonal is 0.866 a
  plan.cull2 = cull * cull;
  plan.layer_seed = mix64(mix64(in.seed + 1) ^ (bright ? BRIGHT_SEED_CONSTANT : ORDINARY_SEED_CONSTANT));
  const Vec3 c = in.camera;
  plan.x = cell_range(c.x, layer.radius, a);
  plan.y = cell_range(c.y, layer.radius, a);
  plan.z = cell_range(c.z, layer.radius, a);
  plan.nz = size_t(plan.z[1] - plan.z[0] + 1);
  for (int64_t i = plan.x[0]; i <= plan.x[1]; ++i) {
    const double dx = (static_cast<double>(i) + 0.5) * a - c.x;
    const double dx2 = dx * dx;
    if (dx2 > plan.cull2) continue;
    for (int64_t j = plan.y[0]; j <= plan.y[1]; ++j) {
      const double dy = (static_cast<double>(j) + 0.5) * a - c.y;
      const double dxy2 = dx2 + dy * dy;
      if (dxy2 > plan.cull2) continue;
      plan.rows.push_back({i, j});
      plan.row_cost.push_back(1 + 2 * std::sqrt(std::max(plan.cull2 - dxy2, 0.0)) / a);
    }
  }
  const size_t slabs = size_t(plan.x[1] - plan.x[0] + 1);
  plan.columns.resize(slabs * plan.nz);
  plan.slab_ready = std::make_unique<std::once_flag[]>(slabs);
  return plan;
}

// A cell that draws stars, with its generator as the star count left it.
struct CellDraw {
  std::array<int64_t, 3> cell;
  SplitMix64 rng;
  uint32_t n;
  double arm;
};

// The cells of rows [first, last) of a layer that draw stars, in batch order,
// with the counts of cells evaluated and stars to draw.
void count_rows(LayerPlan& plan, const LayerInputs& in, size_t first, size_t last, std::vector<CellDraw>& out,
                StarBatchStats& counts) {
  const double a = plan.geometry.edge;
  const bool bright = plan.geometry.bright;
  const Vec3 c = in.camera;

  // The densities of a run of cells along z are evaluated first, together:
  // they do not depend on each other, so the processor overlaps them instead of
  // waiting for each before the branches of its star count.
  constexpr int RUN = 64;
  std::array<int64_t, RUN> run_k;
  std::array<GalaxySample, RUN> run_sample;

  uint64_t cells = 0, drawn = 0;
  for (size_t row = first; row < last; ++row) {
    const int64_t i = plan.rows[row].i, j = plan.rows[row].j;
    const double dx = (static_cast<double>(i) + 0.5) * a - c.x;
    const double cy = (static_cast<double>(j) + 0.5) * a;
    const double dy = cy - c.y;
    const double dxy2 = dx * dx + dy * dy;
    const uint64_t seed_i = mix64(plan.layer_seed ^ static_cast<uint64_t>(i));
    const uint64_t seed_j = mix64(seed_i ^ std::rotl(static_cast<uint64_t>(j), 21));
    const GalaxyColumn* column = plan.slab(i);
    for (int64_t k_next = plan.z[0]; k_next <= plan.z[1];) {
      int count = 0;
      for (; k_next <= plan.z[1] && count < RUN; ++k_next) {
        const double dz = (static_cast<double>(k_next) + 0.5) * a - c.z;
        if (dxy2 + dz * dz > plan.cull2) continue;
        run_k[count] = k_next;
        run_sample[count] = galaxy_sample_in_column(column[k_next - plan.z[0]], cy);
        ++count;
      }
      cells += count;
      for (int r = 0; r < count; ++r) {
        const int64_t k = run_k[r];
        // Expected stars: luminous stars are the mix's share of all, drawn at 8 % of it.
        const double density = run_sample[r].density;
        const double lambda =
            bright ? in.mix.total_weight * density * plan.cell_volume * 0.08 : density * plan.cell_volume;
        SplitMix64 rng{mix64(mix64(seed_j ^ std::rotl(static_cast<uint64_t>(k), 42)) ^ CELL_SEED_CONSTANT)};
        const uint32_t n = draw_star_count(rng, lambda);
        if (n == 0) continue;
        drawn += n;
        out.push_back({{i, j, k}, rng, n, run_sample[r].arm});
      }
    }
  }
  counts = {cells, drawn};
}

// The stars of a run of counted cells.
void draw_cells(const LayerPlan& plan, const LayerInputs& in, std::span<const CellDraw> cells, PieceStars& out) {
  uint64_t drawn = 0;
  for (const CellDraw& d : cells) drawn += d.n;
  // Every star drawn is room enough: some are dropped.
  out.drawn.reserve(drawn);
  out.appearances.reserve(drawn);
  out.runs.reserve(cells.size());
  for (const CellDraw& d : cells) {
    SplitMix64 rng = d.rng;
    draw_cell_stars(plan.geometry, in, d.cell, d.arm, rng, d.n, out);
  }
}

// The catalogue stars of indices [first, last) that are streamed, in order.
void catalogue_stars(const StarCatalogue& cat, const CatalogueKeep& keep, size_t first, size_t last, PieceStars& out) {
  std::vector<uint32_t> kept;
  for (size_t i = first; i < last; ++i) {
    if (keep(cat, i)) kept.push_back(static_cast<uint32_t>(i));
  }
  out.listed.reserve(kept.size());
  for (uint32_t i : kept) out.listed.push_back(catalogue_star_record(cat, i));
}

// Ranges [begin, end) of items of the given costs, in order, each of about
// total / pieces.
std::vector<std::array<size_t, 2>> cut_by_cost(std::span<const double> cost, size_t pieces) {
  std::vector<std::array<size_t, 2>> ranges;
  double total = 0;
  for (double c : cost) total += c;
  const double share = total / double(std::max<size_t>(pieces, 1));
  size_t begin = 0;
  double sum = 0;
  for (size_t k = 0; k < cost.size(); ++k) {
    sum += cost[k];
    if (sum >= share || k + 1 == cost.size()) {
      ranges.push_back({begin, k + 1});
      begin = k + 1;
      sum = 0;
    }
  }
  return ranges;
}

// Pieces per thread: enough that a thread which finishes early finds another.
constexpr size_t PIECES_PER_THREAD = 8;
// Catalogue stars looked at by one piece, at least.
constexpr size_t CATALOGUE_PIECE_MIN = 8192;
// Stars drawn by one piece, at most, unless the layer's share per piece is
// already smaller: about 40 kB, so that the memory freed by a joined piece is
// used again by the next ones drawn.
constexpr uint64_t DRAW_PIECE_STARS = 2048;

}  // namespace

StarBatch generate_star_batch(const StarRequest& request, const BrightStarMix& mix, const StarCatalogue* catalogue,
                              StarBatchStats* stats, WorkerPool* workers) {
  WorkerPool alone;
  WorkerPool& pool = workers ? *workers : alone;
  // The real catalogue belongs to the reference galaxy only.
  if (request.seed != 0) catalogue = nullptr;

  StarBatch batch;
  batch.centre = request.camera;
  batch.radius = sampling_radius(request.camera, request.star_budget);
  batch.seed = request.seed;
  batch.generation = request.generation;

  // The batch in order: the named stars, then pieces of the catalogue in its
  // order, then pieces of the ordinary layer's rows, then of the bright
  // layer's. Each piece depends on nothing but its own cells or catalogue
  // range, so the pieces are built on any thread in any order and joined in
  // order: the batch is the same however it was shared out.
  const LayerInputs inputs{request.camera, request.seed, mix, catalogue != nullptr};
  std::array<LayerPlan, 2> layers{plan_layer(ordinary_layer(batch.radius), inputs), plan_layer(BRIGHT_LAYER, inputs)};

  // First the cells of each piece of rows are counted; then the cells that
  // draw stars are cut anew into pieces of about equal numbers of stars,
  // since near the galactic centre a few rows hold most of them.
  struct RowJob {
    LayerPlan* layer;
    size_t begin, end;
    std::vector<CellDraw> cells;
    StarBatchStats counts;
  };
  std::vector<RowJob> row_jobs;
  const size_t target = pool.threads() * PIECES_PER_THREAD;
  for (LayerPlan& layer : layers) {
    for (const auto& [begin, end] : cut_by_cost(layer.row_cost, target)) {
      row_jobs.push_back({&layer, begin, end, {}, {}});
    }
  }
  std::vector<std::array<size_t, 2>> catalogue_ranges;
  if (catalogue) {
    const size_t n = catalogue->star_count();
    const size_t ranges = std::clamp<size_t>(n / CATALOGUE_PIECE_MIN, 1, target);
    for (size_t k = 0; k < ranges; ++k) catalogue_ranges.push_back({n * k / ranges, n * (k + 1) / ranges});
  }
  // The catalogue's pieces come first in the batch, and are made alongside the counting.
  const CatalogueKeep keep(request.camera, batch.radius);
  std::vector<PieceStars> pieces(catalogue_ranges.size());
  pool.run(catalogue_ranges.size() + row_jobs.size(), [&](size_t k) {
    if (k < catalogue_ranges.size()) {
      catalogue_stars(*catalogue, keep, catalogue_ranges[k][0], catalogue_ranges[k][1], pieces[k]);
    } else {
      RowJob& job = row_jobs[k - catalogue_ranges.size()];
      count_rows(*job.layer, inputs, job.begin, job.end, job.cells, job.counts);
    }
  });

  struct DrawJob {
    const LayerPlan* layer;
    std::span<const CellDraw> cells;
  };
  std::vector<DrawJob> draw_jobs;
  StarBatchStats counts;
  for (const RowJob& job : row_jobs) {
    counts.cells += job.counts.cells;
    counts.stars_drawn += job.counts.stars_drawn;
  }
  for (const LayerPlan& layer : layers) {
    uint64_t layer_drawn = 0;
    for (const RowJob& job : row_jobs) {
      if (job.layer == &layer) layer_drawn += job.counts.stars_drawn;
    }
    const uint64_t share = std::clamp<uint64_t>(layer_drawn / target, 1, DRAW_PIECE_STARS);
    uint64_t sum = 0;
    for (const RowJob& job : row_jobs) {
      if (job.layer != &layer) continue;
      size_t begin = 0;
      for (size_t c = 0; c < job.cells.size(); ++c) {
        sum += job.cells[c].n;
        if (sum >= share || c + 1 == job.cells.size()) {
          draw_jobs.push_back({&layer, std::span(job.cells).subspan(begin, c + 1 - begin)});
          begin = c + 1;
          sum = 0;
        }
      }
    }
  }
  // The pieces are joined into the batch in order by one thread while the
  // others draw them, each freed once joined: the batch is written once, and
  // it and its pieces are never held in full side by side. The room counts
  // every star drawn, kept or not: the pages past the kept ones are never
  // touched.
  size_t listed = NAMED_STARS.size(), runs = 0, drawn_room = 0;
  for (const PieceStars& piece : pieces) listed += piece.listed.size();
  for (const DrawJob& job : draw_jobs) {
    runs += job.cells.size();
    for (const CellDraw& d : job.cells) drawn_room += d.n;
  }
  batch.stars.reserve_listed(listed);
  batch.stars.reserve_drawn(runs, drawn_room);
  append_named_stars(batch.stars, catalogue != nullptr);
  const auto join = [&](PieceStars& piece, ObjectId::Tag tag) {
    for (const StarRecord& star : piece.listed) batch.stars.append(star);
    for (size_t r = 0; r < piece.runs.size(); ++r) {
      const size_t end = r + 1 < piece.runs.size() ? piece.runs[r + 1].first : piece.drawn.size();
      const size_t first = piece.runs[r].first;
      batch.stars.append_run(tag, piece.runs[r], std::span(piece.drawn).subspan(first, end - first),
                             std::span(piece.appearances).subspan(first, end - first));
    }
    piece = PieceStars();
  };
  const size_t first_drawn = pieces.size();
  pieces.resize(first_drawn + draw_jobs.size());
  const auto draw = [&](size_t job) {
    draw_cells(*draw_jobs[job].layer, inputs, draw_jobs[job].cells, pieces[first_drawn + job]);
  };
  const auto tag_of = [&](size_t p) {
    return p < first_drawn ? ObjectId::Catalogue : draw_jobs[p - first_drawn].layer->geometry.tag;
  };
  if (pool.threads() == 1) {
    for (size_t p = 0; p < pieces.size(); ++p) {
      if (p >= first_drawn) draw(p - first_drawn);
      join(pieces[p], tag_of(p));
    }
  } else {
    // Piece 0 joins while the other threads draw the rest. Each drawing piece
    // marks itself drawn even when it fails, so that the joiner never waits
    // for a piece that will not come.
    const auto drawn = std::make_unique<std::atomic<bool>[]>(draw_jobs.size());
    pool.run(draw_jobs.size() + 1, [&](size_t k) {
      if (k == 0) {
        for (size_t p = 0; p < pieces.size(); ++p) {
          if (p >= first_drawn) drawn[p - first_drawn].wait(false);
          join(pieces[p], tag_of(p));
        }
        return;
      }
      struct MarkDrawn {
        std::atomic<bool>& flag;
        ~MarkDrawn() {
          flag.store(true);
          flag.notify_one();
        }
      } mark{drawn[k - 1]};
      draw(k - 1);
    });
  }
  if (stats) *stats = counts;
  return batch;
}

StarBatch answer_star_request(const StarRequest& request, const BrightStarMix& mix, WorkerPool* workers) {
  std::shared_ptr<const StarCatalogue> catalogue = request.seed == 0 ? star_catalogue() : nullptr;
  return generate_star_batch(request, mix, catalogue.get(), nullptr, workers);
}

}  // namespace kc
