#pragma once
// One line that says where the camera is: in intergalactic or interstellar
// space, near a body of the current system, or at a distance from its star.

#include <string>

namespace kc {

struct App;

std::string location_text(const App& app);

}  // namespace kc
