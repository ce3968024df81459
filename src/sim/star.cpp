/*
 * Hashes a star's identity from its tag and just the fields equality compares for that tag, so
 * equal ids hash equally.
 */
#include "sim/star.h"

#include "sim/splitmix.h"

namespace kc {

size_t ObjectIdHash::operator()(const ObjectId& id) const noexcept {
  uint64_t h = mix64(id.tag);
  switch (id.tag) {
    case ObjectId::Named: h = mix64(h ^ id.row); break;
    case ObjectId::Catalogue: h = mix64(h ^ id.index); break;
    case ObjectId::Procedural:
    case ObjectId::BrightProcedural:
      h = mix64(h ^ id.number);
      // Mixing between coordinates makes their order count; a plain XOR would give cells (1, 2, 0)
      // and (2, 1, 0) one hash.
      for (int32_t c : id.cell) h = mix64(h ^ static_cast<uint32_t>(c));
      break;
    default: break;
  }
  return static_cast<size_t>(h);
}

}  // namespace kc
