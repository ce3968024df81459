#pragma once
// The stars of a batch, in batch order. A batch near the galactic centre is a
// million stars, and while the next one is made and uploaded the one shown is
// still drawn, picked and labelled: as 104-byte records the two took 200 MB.
// So only the few stars that come from tables (the named stars and the
// catalogue's) are kept as records. A procedural star is kept as where its
// cell's generator drew it, 8 bytes, and its record is drawn again from
// there when asked for: the same SplitMix64 draws through the same code give
// the same record, bit for bit. Beside it is kept what its sprite shows, 12
// bytes: a sprite is made for every star of a batch as it is uploaded, on the
// main thread, and drawing the star's parameters again for it would take ten
// times as long.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "base/math/vec3.h"
#include "sim/splitmix.h"
#include "sim/star.h"
#include "sim/star_colour.h"
#include "sim/star_physics.h"

namespace kc {

// The cell edges of the two procedural layers, light-years.
inline constexpr double ORDINARY_CELL_EDGE = 5.0;
inline constexpr double BRIGHT_CELL_EDGE = 100.0;

// The stars one cell drew, as they follow each other in the list.
struct DrawnRun {
  uint64_t state = 0;  // the cell's generator once its star count is drawn
  std::array<int32_t, 3> cell{};
  uint32_t first = 0;  // the run's first star among the list's procedural stars
};

// One procedural star: the draws its cell's generator took before the star's
// first, its number in the cell, the type its parameters were drawn as, and
// the draws between its type and its parameters (the attempts a luminous
// star took before one was luminous enough).
class DrawnStar {
 public:
  static constexpr uint32_t MAX_DRAWS = (uint32_t{1} << 28) - 1;
  static constexpr uint32_t MAX_SKIPPED = (uint32_t{1} << 12) - 1;

  DrawnStar() = default;
  constexpr DrawnStar(uint32_t draws, uint16_t number, PopulationType type, uint32_t skipped)
      : bits_(uint64_t{draws} | uint64_t{number} << 28 | uint64_t(type) << 44 | uint64_t{skipped} << 48) {}

  constexpr uint32_t draws() const { return static_cast<uint32_t>(bits_ & MAX_DRAWS); }
  constexpr uint16_t number() const { return static_cast<uint16_t>(bits_ >> 28); }
  constexpr PopulationType type() const { return static_cast<PopulationType>((bits_ >> 44) & 0xF); }
  constexpr uint32_t skipped() const { return static_cast<uint32_t>(bits_ >> 48) & MAX_SKIPPED; }

 private:
  uint64_t bits_ = 0;
};
static_assert(sizeof(DrawnStar) == 8);

// What a star's sprite shows: its brightness luminosity as the sprite takes
// it, and the place of its colour in the colour table.
struct StarAppearance {
  float luminosity = 0;
  StarColourPlace colour;
};
static_assert(sizeof(StarAppearance) == 12);

inline StarAppearance star_appearance(double luminosity, double temperature) {
  return {static_cast<float>(luminosity), star_colour_place(temperature)};
}

// The position a cell's generator draws for a star: three draws within the cell.
inline Vec3 draw_star_position(SplitMix64& rng, const std::array<int32_t, 3>& cell, double edge) {
  const double ux = rng.next_f64(), uy = rng.next_f64(), uz = rng.next_f64();
  return {(static_cast<double>(cell[0]) + ux) * edge, (static_cast<double>(cell[1]) + uy) * edge,
          (static_cast<double>(cell[2]) + uz) * edge};
}

// The record of a procedural star drawn as `star` says, from its run's
// generator; `tag` names its layer.
StarRecord drawn_star_record(ObjectId::Tag tag, const DrawnRun& run, DrawnStar star, const StarColourTable& colours);

class StarList {
 public:
  StarList() = default;
  // A list of records kept as they are.
  explicit StarList(std::vector<StarRecord> records) : listed_(std::move(records)) {}

  size_t size() const { return listed_.size() + drawn_.size(); }
  bool empty() const { return size() == 0; }

  // The star at list position i < size(), its identity and its position.
  StarRecord operator[](size_t i) const;
  ObjectId id(size_t i) const;
  Vec3 position(size_t i) const;

  // The records in order, each drawn as it is reached.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = StarRecord;
    using reference = StarRecord;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    StarRecord operator*() const;
    const_iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    friend class StarList;
    const_iterator(const StarList* list, size_t at) : list_(list), at_(at) {}
    const StarList* list_ = nullptr;
    size_t at_ = 0;
    size_t run_ = 0;  // the run of `at_` once past the listed stars
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Calls f(i, record) for the stars [first, last) in order; cheaper per
  // star than one look-up each.
  template <typename F>
  void for_each(size_t first, size_t last, F&& f) const;
  template <typename F>
  void for_each(F&& f) const {
    for_each(0, size(), f);
  }
  // The same with f(i, position) or f(i, id) only: no star physics is drawn.
  template <typename F>
  void for_each_position(size_t first, size_t last, F&& f) const;
  template <typename F>
  void for_each_id(size_t first, size_t last, F&& f) const;
  // The same with f(i, position, brightness luminosity, colour): what a
  // star's sprite shows.
  template <typename F>
  void for_each_sprite(size_t first, size_t last, F&& f) const;

  // ---- Building: records first, then the runs of procedural stars ----
  void append(const StarRecord& star) { listed_.push_back(star); }
  void reserve_listed(size_t n) { listed_.reserve(n); }
  void reserve_drawn(size_t runs, size_t stars);
  // A run of stars of the ordinary layer, or of the bright layer; the bright
  // layer's runs come after all the ordinary ones.
  void append_run(ObjectId::Tag tag, DrawnRun run, std::span<const DrawnStar> stars,
                  std::span<const StarAppearance> appearances);

  // ---- What it holds ----
  std::span<const StarRecord> listed() const { return listed_; }
  std::span<const DrawnRun> runs() const { return runs_; }
  std::span<const DrawnStar> drawn() const { return drawn_; }
  // The runs of the bright layer start here.
  size_t first_bright_run() const { return first_bright_run_; }
  ObjectId::Tag run_tag(size_t run) const {
    return run < first_bright_run_ ? ObjectId::Procedural : ObjectId::BrightProcedural;
  }
  // Where in the list run r's stars begin and end.
  size_t run_begin(size_t r) const { return listed_.size() + runs_[r].first; }
  size_t run_end(size_t r) const { return r + 1 < runs_.size() ? run_begin(r + 1) : size(); }
  // The run holding list position i (a procedural star).
  size_t run_of(size_t i) const;

 private:
  // Calls on_listed(i, record) for the listed stars among [first, last), then
  // on_drawn(i, run, k) for the procedural ones, k being i's place in drawn_.
  template <typename Listed, typename Drawn>
  void walk(size_t first, size_t last, Listed&& on_listed, Drawn&& on_drawn) const;
  // Procedural star k of run r: where it stands, its id, its record.
  Vec3 drawn_position(size_t r, size_t k) const;
  ObjectId drawn_id(size_t r, size_t k) const { return {run_tag(r), 0, 0, drawn_[k].number(), runs_[r].cell}; }
  StarRecord drawn_record(size_t r, size_t k, const StarColourTable& colours) const {
    return drawn_star_record(run_tag(r), runs_[r], drawn_[k], colours);
  }

  std::vector<StarRecord> listed_;
  std::vector<DrawnRun> runs_;
  std::vector<DrawnStar> drawn_;
  std::vector<StarAppearance> appearances_;  // of drawn_
  size_t first_bright_run_ = 0;
};

// ---- Template definitions ----------------------------------------------------------

template <typename Listed, typename Drawn>
void StarList::walk(size_t first, size_t last, Listed&& on_listed, Drawn&& on_drawn) const {
  last = std::min(last, size());
  size_t i = first;
  for (; i < last && i < listed_.size(); ++i) on_listed(i, listed_[i]);
  if (i >= last) return;
  for (size_t r = run_of(i); i < last; ++r) {
    for (const size_t end = std::min(last, run_end(r)); i < end; ++i) on_drawn(i, r, i - listed_.size());
  }
}

inline Vec3 StarList::drawn_position(size_t r, size_t k) const {
  const DrawnRun& run = runs_[r];
  SplitMix64 rng{run.state + drawn_[k].draws() * SPLITMIX_GAMMA};
  return draw_star_position(rng, run.cell, r < first_bright_run_ ? ORDINARY_CELL_EDGE : BRIGHT_CELL_EDGE);
}

template <typename F>
void StarList::for_each(size_t first, size_t last, F&& f) const {
  const StarColourTable& colours = star_colour_table();
  walk(
      first, last, [&](size_t i, const StarRecord& star) { f(i, star); },
      [&](size_t i, size_t r, size_t k) {
        const StarRecord star = drawn_record(r, k, colours);
        f(i, star);
      });
}

template <typename F>
void StarList::for_each_position(size_t first, size_t last, F&& f) const {
  walk(
      first, last, [&](size_t i, const StarRecord& star) { f(i, static_cast<const Vec3&>(star.position)); },
      [&](size_t i, size_t r, size_t k) {
        const Vec3 p = drawn_position(r, k);
        f(i, p);
      });
}

template <typename F>
void StarList::for_each_id(size_t first, size_t last, F&& f) const {
  walk(
      first, last, [&](size_t i, const StarRecord& star) { f(i, static_cast<const ObjectId&>(star.id)); },
      [&](size_t i, size_t r, size_t k) {
        const ObjectId id = drawn_id(r, k);
        f(i, id);
      });
}

template <typename F>
void StarList::for_each_sprite(size_t first, size_t last, F&& f) const {
  const StarColourTable& colours = star_colour_table();
  walk(
      first, last,
      [&](size_t i, const StarRecord& star) {
        f(i, star.position, static_cast<float>(star.brightness_luminosity), star.colour);
      },
      [&](size_t i, size_t r, size_t k) {
        f(i, drawn_position(r, k), appearances_[k].luminosity, star_colour_at(colours, appearances_[k].colour));
      });
}

}  // namespace kc
