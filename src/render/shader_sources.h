#pragma once
// The WGSL modules of shaders/, embedded into the program at build time.

#include <string_view>
#include <vector>

namespace kc {

struct ShaderSource {
  std::string_view name;  // file name without ".wgsl"
  std::string_view text;
};

const std::vector<ShaderSource>& shader_sources();

// The text of shaders/<name>.wgsl; empty when there is no such module.
std::string_view shader_source(std::string_view name);

}  // namespace kc
