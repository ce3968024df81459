/*
 * Looks up an embedded shader by exact name, scanning the list.
 */
#include "render/shader_sources.h"

namespace kc {

std::string_view shader_source(std::string_view name) {
  for (const ShaderSource& s : shader_sources()) {
    if (s.name == name) return s.text;
  }
  return {};
}

}  // namespace kc
