#include "sim/universe_pos.h"

#include <cmath>

#include "base/numeric.h"
#include "sim/units.h"

namespace kc {
namespace {

// Splits metres into a sector and an offset in [0, SECTOR_M), adding the sector
// to `sector` with saturation.
void normalise_axis(double metres, int64_t& sector, double& offset) {
  if (metres >= 0 && metres < SECTOR_M) {
    offset = metres;
    return;
  }
  double f = std::floor(metres / SECTOR_M);
  double o = metres - f * SECTOR_M;
  // Rounding can land exactly on the cell edge (a tiny negative input gives
  // f = -1 and o = 1e12); that point belongs to the next cell.
  if (o >= SECTOR_M) {
    o -= SECTOR_M;
    f += 1;
  }
  if (o < 0) o = 0;
  int64_t step = saturating_cast<int64_t>(f);
  int64_t s;
  if (__builtin_add_overflow(sector, step, &s)) s = step > 0 ? INT64_MAX : INT64_MIN;
  sector = s;
  offset = std::isnan(o) ? 0 : o;
}

}  // namespace

UniversePos universe_pos_from_ly(const Vec3& ly) {
  UniversePos p;
  for (int i = 0; i < 3; ++i) normalise_axis(ly[i] * LIGHT_YEAR_M, p.sector[i], p.offset[i]);
  return p;
}

Vec3 universe_pos_to_ly(const UniversePos& p) {
  Vec3 v;
  for (int i = 0; i < 3; ++i) v[i] = (static_cast<double>(p.sector[i]) * SECTOR_M + p.offset[i]) / LIGHT_YEAR_M;
  return v;
}

Vec3 universe_pos_delta(const UniversePos& a, const UniversePos& b) {
  Vec3 d;
  for (int i = 0; i < 3; ++i) {
    int64_t ds = static_cast<int64_t>(static_cast<uint64_t>(a.sector[i]) - static_cast<uint64_t>(b.sector[i]));
    d[i] = (a.offset[i] - b.offset[i]) + static_cast<double>(ds) * SECTOR_M;
  }
  return d;
}

UniversePos universe_pos_add(const UniversePos& p, const Vec3& d) {
  UniversePos r = p;
  for (int i = 0; i < 3; ++i) normalise_axis(p.offset[i] + d[i], r.sector[i], r.offset[i]);
  return r;
}

}  // namespace kc
