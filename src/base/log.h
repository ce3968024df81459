#pragma once
// Levelled logging to the standard error stream, one line per message.
//
// The filter comes from KORVANE_LOG (default "warn,korvane_cosmos=info"): a
// comma-separated list of a bare level (the default for every target) or
// "target=level". A target item covers itself and its "::" descendants; the
// longest matching item wins. KORVANE_LOG_STYLE chooses colour: exactly
// "never" or "always", anything else is automatic (colour on a terminal).

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace kc::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

enum class ColourStyle { Auto, Always, Never };

struct FilterItem {
  std::string target;  // empty for the bare default level
  Level level = Level::Off;
};

struct Filter {
  Level default_level = Level::Error;
  std::vector<FilterItem> items;  // target items only

  Level level_for(std::string_view target) const;
};

inline constexpr const char* DEFAULT_FILTER = "warn,korvane_cosmos=info";
inline constexpr const char* FILTER_VARIABLE = "KORVANE_LOG";
inline constexpr const char* STYLE_VARIABLE = "KORVANE_LOG_STYLE";

// Unknown items are skipped, so a typo never silences the whole log.
Filter parse_filter(std::string_view text);
ColourStyle parse_style(const char* value);  // null for unset

// Installs the process-wide filter and style; called once, first thing in main.
void init(const Filter& filter, ColourStyle style);
void init_from_env();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

}  // namespace kc::log

#define KC_LOG(level, target, ...)                                                   \
  do {                                                                               \
    if (::kc::log::enabled((level), (target)))                                       \
      ::kc::log::write((level), (target), ::fmt::format(__VA_ARGS__));               \
  } while (0)

#define KC_ERROR(target, ...) KC_LOG(::kc::log::Level::Error, target, __VA_ARGS__)
#define KC_WARN(target, ...) KC_LOG(::kc::log::Level::Warn, target, __VA_ARGS__)
#define KC_INFO(target, ...) KC_LOG(::kc::log::Level::Info, target, __VA_ARGS__)
#define KC_DEBUG(target, ...) KC_LOG(::kc::log::Level::Debug, target, __VA_ARGS__)
#define KC_TRACE(target, ...) KC_LOG(::kc::log::Level::Trace, target, __VA_ARGS__)

// Log targets of the program's modules.
namespace kc::target {
inline constexpr const char* APP = "korvane_cosmos::app";
inline constexpr const char* RENDER = "korvane_cosmos::render";
inline constexpr const char* TEXTURES = "korvane_cosmos::render::textures";
inline constexpr const char* DATA = "korvane_cosmos::data";
inline constexpr const char* SIM = "korvane_cosmos::sim";
}  // namespace kc::target
