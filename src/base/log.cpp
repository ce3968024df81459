/*
 * Filters log messages by target and writes them to standard error as timestamped lines. A filter
 * text is parsed into a default level and per-target items; init stores the result with the colour
 * choice in one shared State. enabled asks that stored filter whether a level passes, while write
 * formats and prints without checking, so the check belongs to the caller. State starts with the
 * default filter and no colour, so logging works before init too.
 */
#include "base/log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace kc::log {
namespace {

std::optional<Level> parse_level(std::string_view text) {
  if (text == "off") return Level::Off;
  if (text == "error") return Level::Error;
  if (text == "warn") return Level::Warn;
  if (text == "info") return Level::Info;
  if (text == "debug") return Level::Debug;
  if (text == "trace") return Level::Trace;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Matches whole path segments: the item "net" covers "net" and "net::http" but not "network",
// since whatever follows the prefix must begin with "::".
bool covers(std::string_view item, std::string_view target) {
  if (target.size() < item.size() || target.substr(0, item.size()) != item) return false;
  return target.size() == item.size() || target.substr(item.size(), 2) == "::";
}

struct State {
  Filter filter = parse_filter(DEFAULT_FILTER);
  bool colour = false;
  std::mutex write_lock;
};

// Built on first use, which C++ makes thread-safe, so the order of static initialisation between
// source files does not matter.
State& state() {
  static State s;
  return s;
}

// Names are padded to five characters so that the targets line up.
const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN ";
    case Level::Info: return "INFO ";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "?    ";
}

const char* level_colour(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
    case Level::Off: break;
  }
  return "";
}

}  // namespace

Level Filter::level_for(std::string_view target) const {
  Level level = default_level;
  size_t best = 0;
  bool found = false;
  for (const FilterItem& item : items) {
    // The longest covering target wins whatever the order: with net=warn and net::http=trace,
    // "net::http::get" gets Trace and "net::dns" gets Warn.
    if (covers(item.target, target) && (!found || item.target.size() > best)) {
      best = item.target.size();
      level = item.level;
      found = true;
    }
  }
  return level;
}

// Broken items are skipped instead of failing the whole text. For "warn, net=debug, gpu=loud" the
// default becomes Warn, net gets Debug and the gpu item is dropped, as "loud" is no level. A later
// bare level replaces an earlier one.
Filter parse_filter(std::string_view text) {
  Filter filter;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(item)) {
        filter.default_level = *level;
      } else {
        // A bare target turns everything on for it.
        filter.items.push_back({std::string(item), Level::Trace});
      }
      continue;
    }
    std::string_view target = trim(item.substr(0, eq));
    auto level = parse_level(trim(item.substr(eq + 1)));
    if (!level || target.empty()) continue;
    filter.items.push_back({std::string(target), *level});
  }
  return filter;
}

ColourStyle parse_style(const char* value) {
  if (value == nullptr) return ColourStyle::Auto;
  std::string_view v(value);
  if (v == "never") return ColourStyle::Never;
  if (v == "always") return ColourStyle::Always;
  return ColourStyle::Auto;
}

void init(const Filter& filter, ColourStyle style) {
  State& s = state();
  s.filter = filter;
  switch (style) {
    case ColourStyle::Always: s.colour = true; break;
    case ColourStyle::Never: s.colour = false; break;
    // Even an empty NO_COLOR turns colour off, since only its presence is tested.
    case ColourStyle::Auto: s.colour = isatty(STDERR_FILENO) != 0 && std::getenv("NO_COLOR") == nullptr; break;
  }
}

void init_from_env() {
  const char* filter = std::getenv(FILTER_VARIABLE);
  init(parse_filter(filter != nullptr ? filter : DEFAULT_FILTER), parse_style(std::getenv(STYLE_VARIABLE)));
}

// Needs Level values that rise with detail; Off is refused first, as no message may carry it.
bool enabled(Level level, std::string_view target) {
  return level != Level::Off && static_cast<int>(level) <= static_cast<int>(state().filter.level_for(target));
}

void write(Level level, std::string_view target, std::string_view message) {
  State& s = state();
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&secs, &utc);
  std::string line;
  if (s.colour) {
    line = fmt::format("\x1b[2m{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z\x1b[0m {}{}\x1b[0m \x1b[2m{}\x1b[0m {}\n",
                       utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       millis, level_colour(level), level_name(level), target, message);
  } else {
    line = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z {} {} {}\n", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis,
                       level_name(level), target, message);
  }
  // The line is built beforehand, so the lock covers only the output and lines from different
  // threads stay whole.
  std::lock_guard lock(s.write_lock);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kc::log
