#include "data/release.h"

// KC_RELEASE_URL comes from the build (the CMake cache variable of that name).
#ifndef KC_RELEASE_URL
#define KC_RELEASE_URL ""
#endif

namespace kc {
const std::string_view RELEASE_URL = KC_RELEASE_URL;
}
