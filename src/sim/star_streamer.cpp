#include "sim/star_streamer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "base/crash.h"
#include "base/numeric.h"
#include "sim/catalogue_stars.h"
#include "sim/named_stars.h"
#include "sim/splitmix.h"
#include "sim/star_colour.h"
#include "sim/star_physics.h"
#include "sim/units.h"
#include "sim/universe_seed.h"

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

void append_named_stars(std::vector<StarRecord>& out, bool with_catalogue) {
  const auto& named = named_star_records();
  out.push_back(named[0]);
  for (size_t row = 1; row < named.size(); ++row) {
    // The catalogue holds every named star but the Sun and the black holes.
    if (!with_catalogue || named[row].star_class == StarClass::BlackHole) out.push_back(named[row]);
  }
}

// Catalogue stars inside the sampling sphere, and those beyond it bright
// enough to show (brighter than magnitude 8.5 on the point_brightness scale).
void append_catalogue_stars(const StarCatalogue& cat, const Vec3& camera, double radius, std::vector<StarRecord>& out) {
  // The catalogue's positions are relative to the Sun.
  const float cx = static_cast<float>(camera.x - SUN_POSITION_LY.x);
  const float cy = static_cast<float>(camera.y - SUN_POSITION_LY.y);
  const float cz = static_cast<float>(camera.z - SUN_POSITION_LY.z);
  const float r = static_cast<float>(radius);
  const float r2 = r * r;
  std::vector<uint32_t> kept;
  kept.reserve(200000);
  const size_t n = cat.star_count();
  for (size_t i = 0; i < n; ++i) {
    const auto& p = cat.star_position[i];
    float dx = p[0] - cx, dy = p[1] - cy, dz = p[2] - cz;
    float d2 = std::max(dx * dx + dy * dy + dz * dz, 1e-12f);
    if (d2 < r2 || d2 * 2.547886e-05f < cat.star_luminosity[i]) kept.push_back(static_cast<uint32_t>(i));
  }
  for (uint32_t i : kept) out.push_back(catalogue_star_record(cat, i));
}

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
  const StarColourTable& colours;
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
// are drawn again until one is.
StarParameters draw_bright_star(SplitMix64& rng, PopulationType type) {
  for (int attempt = 0; attempt < BRIGHT_ATTEMPTS; ++attempt) {
    StarParameters p = draw_star_parameters(rng, type);
    if (p.luminosity >= BRIGHT_LUMINOSITY) return p;
  }
  return draw_star_parameters(rng, PopulationType::Supergiant);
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

// The stars of one cell that draws n of them, appended to out. Every star takes
// all its draws before any test drops it, so the stars after it do not depend
// on which were kept.
void draw_cell_stars(const LayerGeometry& g, const LayerInputs& in, const std::array<int64_t, 3>& cell_index,
                     double arm, SplitMix64& rng, uint32_t n, std::vector<StarRecord>& out) {
  const OrdinaryTypeWeights weights = g.bright ? OrdinaryTypeWeights{} : OrdinaryTypeWeights{arm};
  const double a = g.edge;
  const double i = static_cast<double>(cell_index[0]);
  const double j = static_cast<double>(cell_index[1]);
  const double k = static_cast<double>(cell_index[2]);
  const std::array<int32_t, 3> cell{static_cast<int32_t>(cell_index[0]), static_cast<int32_t>(cell_index[1]),
                                    static_cast<int32_t>(cell_index[2])};
  const Vec3 c = in.camera;
  for (uint32_t m = 0; m < n; ++m) {
    const double ux = rng.next_f64(), uy = rng.next_f64(), uz = rng.next_f64();
    const Vec3 p{(i + ux) * a, (j + uy) * a, (k + uz) * a};
    StarParameters s;
    if (g.bright) {
      s = draw_bright_star(rng, pick_bright_type(in.mix, rng.next_f64()));
    } else {
      s = draw_star_parameters(rng, weights.pick(rng.next_f64()));
      if (s.luminosity >= BRIGHT_LUMINOSITY) continue;
    }
    const Vec3 d = p - c;
    if (d.x * d.x + d.y * d.y + d.z * d.z > g.radius2) continue;
    if (in.filter_catalogue_stars && left_to_catalogue(p, s.luminosity)) continue;

    // Built in place, field by field in StarRecord's order: id, mass, radius,
    // luminosity, temperature, class, position, brightness luminosity, colour.
    out.emplace_back(ObjectId{g.tag, 0, 0, static_cast<uint16_t>(m), cell}, s.mass, s.radius, s.luminosity,
                     s.temperature, s.star_class, p, s.luminosity, star_colour(in.colours, s.temperature));
  }
}

void sample_layer(const GalaxyLayer& layer, const LayerInputs& in, std::vector<StarRecord>& out,
                  StarBatchStats& counts) {
  const double a = layer.cell_edge;
  const double cell_volume = a * a * a;
  const Vec3 c = in.camera;
  const double cull = layer.radius + 0.8661 * a;  // a cell's half-diagonal is 0.866 a
  const double cull2 = cull * cull;
  const bool bright = layer.kind == GalaxyLayer::Bright;
  const LayerGeometry geometry{a, layer.radius * layer.radius, bright,
                               bright ? ObjectId::BrightProcedural : ObjectId::Procedural};
  const uint64_t layer_seed = mix64(mix64(in.seed + 1) ^ (bright ? BRIGHT_SEED_CONSTANT : ORDINARY_SEED_CONSTANT));
  const auto [x_lo, x_hi] = cell_range(c.x, layer.radius, a);
  const auto [y_lo, y_hi] = cell_range(c.y, layer.radius, a);
  const auto [z_lo, z_hi] = cell_range(c.z, layer.radius, a);

  // The densities of a run of cells along z are evaluated first, together:
  // they do not depend on each other, so the processor overlaps them instead of
  // waiting for each before the branches of its star count.
  constexpr int RUN = 64;
  std::array<int64_t, RUN> run_k;
  std::array<GalaxySample, RUN> run_sample;

  uint64_t cells = 0, drawn = 0;
  for (int64_t i = x_lo; i <= x_hi; ++i) {
    const double cx = (static_cast<double>(i) + 0.5) * a;
    const double dx = cx - c.x;
    const double dx2 = dx * dx;
    if (dx2 > cull2) continue;
    const uint64_t seed_i = mix64(layer_seed ^ static_cast<uint64_t>(i));
    for (int64_t j = y_lo; j <= y_hi; ++j) {
      const double cy = (static_cast<double>(j) + 0.5) * a;
      const double dy = cy - c.y;
      const double dxy2 = dx2 + dy * dy;
      if (dxy2 > cull2) continue;
      const uint64_t seed_j = mix64(seed_i ^ std::rotl(static_cast<uint64_t>(j), 21));
      for (int64_t k_next = z_lo; k_next <= z_hi;) {
        int count = 0;
        for (; k_next <= z_hi && count < RUN; ++k_next) {
          const double cz = (static_cast<double>(k_next) + 0.5) * a;
          const double dz = cz - c.z;
          if (dxy2 + dz * dz > cull2) continue;
          run_k[count] = k_next;
          run_sample[count] = galaxy_sample_with_arm(cx, cy, cz);
          ++count;
        }
        cells += count;
        for (int r = 0; r < count; ++r) {
          const int64_t k = run_k[r];
          // Expected stars: luminous stars are the mix's share of all, drawn at 8 % of it.
          const double density = run_sample[r].density;
          const double lambda = bright ? in.mix.total_weight * density * cell_volume * 0.08 : density * cell_volume;
          SplitMix64 rng{mix64(mix64(seed_j ^ std::rotl(static_cast<uint64_t>(k), 42)) ^ CELL_SEED_CONSTANT)};
          const uint32_t n = draw_star_count(rng, lambda);
          if (n == 0) continue;
          drawn += n;
          draw_cell_stars(geometry, in, {i, j, k}, run_sample[r].arm, rng, n, out);
        }
      }
    }
  }
  counts.cells += cells;
  counts.stars_drawn += drawn;
}

}  // namespace

StarBatch generate_star_batch(const StarRequest& request, const BrightStarMix& mix, const StarCatalogue* catalogue,
                              StarBatchStats* stats) {
  // The real catalogue belongs to the reference galaxy only.
  if (request.seed != 0) catalogue = nullptr;

  StarBatch batch;
  batch.centre = request.camera;
  batch.radius = sampling_radius(request.camera, request.star_budget);
  batch.stars.reserve(STAR_BATCH_CAPACITY);

  append_named_stars(batch.stars, catalogue != nullptr);
  if (catalogue) append_catalogue_stars(*catalogue, request.camera, batch.radius, batch.stars);

  const LayerInputs inputs{request.camera, request.seed, mix, star_colour_table(), catalogue != nullptr};
  StarBatchStats counts;
  sample_layer(ordinary_layer(batch.radius), inputs, batch.stars, counts);
  sample_layer(BRIGHT_LAYER, inputs, batch.stars, counts);
  if (stats) *stats = counts;
  return batch;
}

StarBatch answer_star_request(const StarRequest& request, const BrightStarMix& mix) {
  set_universe_seed(request.seed);
  std::shared_ptr<const StarCatalogue> catalogue = request.seed == 0 ? star_catalogue() : nullptr;
  return generate_star_batch(request, mix, catalogue.get());
}

}  // namespace kc
