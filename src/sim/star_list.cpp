/*
 * Positions below the listed count return stored records. For higher ones that count is
 * subtracted, giving a place in drawn_, and the star is redrawn from its run. append_run keeps
 * runs_ sorted by first, which run_of's binary search and the iterator's forward stepping rely on.
 */
#include "sim/star_list.h"

#include <stdexcept>

namespace kc {

StarRecord drawn_star_record(ObjectId::Tag tag, const DrawnRun& run, DrawnStar star, const StarColourTable& colours) {
  const double edge = tag == ObjectId::Procedural ? ORDINARY_CELL_EDGE : BRIGHT_CELL_EDGE;
  // SplitMix64 moves its state by one constant per draw, so this lands where the cell's generator
  // stood. With 10 draws and 4 skipped, the position takes draws 11 to 13, the type was draw 14,
  // and the parameters start at draw 19.
  SplitMix64 rng{run.state + star.draws() * SPLITMIX_GAMMA};
  const Vec3 p = draw_star_position(rng, run.cell, edge);
  // Past the type's draw and any attempts that were not luminous enough.
  rng.state += (uint64_t{1} + star.skipped()) * SPLITMIX_GAMMA;
  const StarParameters s = draw_star_parameters(rng, star.type());
  return {ObjectId{tag, 0, 0, star.number(), run.cell},
          s.mass,
          s.radius,
          s.luminosity,
          s.temperature,
          p,
          s.luminosity,
          star_colour(colours, s.temperature),
          s.star_class};
}

void StarList::reserve_drawn(size_t runs, size_t stars) {
  runs_.reserve(runs);
  drawn_.reserve(stars);
  appearances_.reserve(stars);
}

void StarList::append_run(ObjectId::Tag tag, DrawnRun run, std::span<const DrawnStar> stars,
                          std::span<const StarAppearance> appearances) {
  if (stars.size() != appearances.size()) throw std::logic_error("a run without the appearance of each star");
  if (stars.empty()) return;
  // The two are equal only until a bright run is added.
  if (tag == ObjectId::Procedural && first_bright_run_ != runs_.size()) {
    throw std::logic_error("an ordinary run after a bright one");
  }
  if (drawn_.size() + stars.size() >= UINT32_MAX) throw std::length_error("a star list too long");
  run.first = static_cast<uint32_t>(drawn_.size());
  runs_.push_back(run);
  if (tag == ObjectId::Procedural) first_bright_run_ = runs_.size();
  drawn_.insert(drawn_.end(), stars.begin(), stars.end());
  appearances_.insert(appearances_.end(), appearances.begin(), appearances.end());
}

size_t StarList::run_of(size_t i) const {
  const uint32_t at = static_cast<uint32_t>(i - listed_.size());
  // Finds the first run starting after the place, then steps back one: with firsts 0, 5 and 9,
  // place 5 gives run 1. A listed position must not come here, as the subtraction would wrap.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), at,
                                      [](uint32_t v, const DrawnRun& run) { return v < run.first; });
  return size_t(after - runs_.begin()) - 1;
}

StarRecord StarList::operator[](size_t i) const {
  if (i < listed_.size()) return listed_[i];
  return drawn_record(run_of(i), i - listed_.size(), star_colour_table());
}

ObjectId StarList::id(size_t i) const {
  if (i < listed_.size()) return listed_[i].id;
  return drawn_id(run_of(i), i - listed_.size());
}

Vec3 StarList::position(size_t i) const {
  if (i < listed_.size()) return listed_[i].position;
  return drawn_position(run_of(i), i - listed_.size());
}

StarRecord StarList::const_iterator::operator*() const {
  const StarList& l = *list_;
  if (at_ < l.listed_.size()) return l.listed_[at_];
  return l.drawn_record(run_, at_ - l.listed_.size(), star_colour_table());
}

StarList::const_iterator& StarList::const_iterator::operator++() {
  ++at_;
  const StarList& l = *list_;
  // At the first procedural star run_ is still 0, which is right, since run 0 has first 0.
  if (at_ > l.listed_.size()) {
    while (run_ + 1 < l.runs_.size() && at_ >= l.run_begin(run_ + 1)) ++run_;
  }
  return *this;
}

}  // namespace kc
