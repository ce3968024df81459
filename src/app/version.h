/*
 * Holds the program's version text as a single compile-time constant.
 */
#pragma once

namespace kc {
inline constexpr const char* APP_VERSION = "0.4.2";
}
