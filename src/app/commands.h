#pragma once
// Everything a key, a click or an interface button can trigger, as one
// numbered command carried out against the App on the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/math/vec3.h"
#include "sim/selection.h"
#include "sim/star_grid.h"
#include "sim/star_list.h"
#include "sim/system.h"

namespace kc {

struct App;

struct Command {
  enum Code : uint8_t {
    GoTo = 0,
    CenterView = 1,
    ToggleFollow = 2,
    Home = 3,
    NextBody = 4,
    PreviousBody = 5,
    RandomStar = 6,
    Back = 7,
    TogglePause = 8,
    FasterTime = 9,
    SlowerTime = 10,
    RealTime = 11,
    TimeNow = 12,
    ExposureUp = 13,
    ExposureDown = 14,
    BrighterStars = 15,
    DimmerStars = 16,
    ToggleOrbits = 17,
    ToggleLabels = 18,
    ToggleHelp = 19,
    ToggleHud = 20,
    ToggleMenu = 21,
    OpenSearch = 22,
    AddBookmark = 23,
    Screenshot = 24,
    ClearSelection = 25,
    ToggleFullscreen = 26,
    Pick = 27,
  };

  Code code = GoTo;
  // The pick's payload: a double click, and the window position in pixels.
  bool double_click = false;
  double x = 0, y = 0;
};

inline constexpr uint8_t COMMAND_COUNT = 28;

// Carries out one command; never fails (a command whose subject is missing
// does nothing).
void run_command(App& app, const Command& command);

// The key steps of the exposure bias (half a stop, within -8..8) and of the
// star brightness (a factor of 1.4, within 0.02..20), up for direction +1 and
// down for -1. Each lands on the nearest rung of its ladder (the half stops;
// the powers of 1.4 and the range's ends), so a value reached by steps is
// exactly its rung however many steps led there, and a value set by a slider
// or read from the file joins the ladder at its first step.
double exposure_step(double bias, int direction);
double star_brightness_step(double brightness, int direction);

// The star a click picks among the streamed stars: of those within 10 pixels
// (pix radians each) of the ray from the camera (light-years), the one whose
// angle from the ray, less a share for the size of its sprite, is least.
// The grid, when built from these stars, spares a look at every star.
std::optional<SelectionTarget> pick_star(const StarList& stars, const StarGrid& grid, const Vec3& camera,
                                         const Vec3& ray, double pix);

// The index of the first body named exactly "Earth".
std::optional<size_t> find_earth_index(const std::vector<SystemBody>& bodies);

}  // namespace kc
