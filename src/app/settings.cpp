/*
 * Reads, clamps and writes the settings file, made of "key = value" lines plus one "bookmark" line
 * per bookmark. SETTING_KEYS drives all three: parse_settings looks up each key and stores what
 * converts, clamp_settings then pulls the values into range, and settings_file_text writes the
 * rows in table order. Parsing starts from the defaults, so missing keys and bad values still
 * leave a complete set. Loading also yields a flag that turns false when an existing file could
 * not be read, and saving goes through a temporary file and a rename.
 */
#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>
#include <variant>

#include "app/number_text.h"
#include "base/environment.h"
#include "base/log.h"
#include "base/path_error.h"
#include "base/regular_file.h"
#include "base/utf8.h"
#include "base/write_all.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

// --- The key table --------------------------------------------------------------
// One row per key, in file order: the field it fills, and its clamp. The
// reader, the clamp pass and the writer all walk this table.

using SettingField =
    std::variant<double Settings::*, uint32_t Settings::*, uint64_t Settings::*, bool Settings::*>;

constexpr double NO_LIMIT = std::numeric_limits<double>::infinity();

// The alternative held by field decides how a value is parsed, clamped and written. Limits have no
// effect on uint64_t and bool fields.
struct SettingKey {
  std::string_view key;
  SettingField field;
  double lo = -NO_LIMIT;  // f64 fields: the range; u32 fields: hi is the maximum
  double hi = NO_LIMIT;
  uint32_t (*snap)(uint32_t) = nullptr;  // replaces the range when set
};

// Picks the nearest of three sizes, with midpoints going up: 767 gives 512, 768 gives 1024, and
// 1536 gives 2048.
uint32_t snap_cube_res(uint32_t v) {
  if (v < 768) return 512;
  if (v < 1536) return 1024;
  return 2048;
}

constexpr SettingKey real(std::string_view key, double Settings::*f, double lo, double hi) {
  return {key, f, lo, hi};
}
constexpr SettingKey level(std::string_view key, uint32_t Settings::*f, uint32_t max) {
  return {key, f, 0, static_cast<double>(max)};
}
// No maximum: hi stays infinite, so clamp_value keeps whatever 32-bit value was read.
constexpr SettingKey count(std::string_view key, uint32_t Settings::*f) { return {key, f}; }
constexpr SettingKey flag(std::string_view key, bool Settings::*f) { return {key, f}; }

// The key strings are the file format. Renaming one makes the reader skip the old line as unknown,
// and that setting falls back to its default.
const SettingKey SETTING_KEYS[] = {
    real("render_scale", &Settings::render_scale, 0.25, 2),
    level("galaxy_quality", &Settings::galaxy_quality, 3),
    {"cube_res", &Settings::cube_res, 0, 0, snap_cube_res},
    level("terrain_quality", &Settings::terrain_quality, 3),
    level("atmo_quality", &Settings::atmo_quality, 3),
    real("bloom", &Settings::bloom, 0, 0.3),
    real("vignette", &Settings::vignette, 0, 1),
    level("tonemapper", &Settings::tonemapper, 3),
    level("vsync", &Settings::vsync, 2),
    count("fps_limit", &Settings::fps_limit),
    flag("eclipses", &Settings::eclipses),
    flag("clouds", &Settings::clouds),
    flag("city_lights", &Settings::city_lights),
    level("lensing_quality", &Settings::lensing_quality, 3),
    flag("distant_galaxies", &Settings::distant_galaxies),
    level("texture_quality", &Settings::texture_quality, 2),
    flag("deep_sky", &Settings::deep_sky),
    real("dso_brightness", &Settings::dso_brightness, 0, 20),
    real("fov", &Settings::fov, 20, 120),
    real("hud_scale", &Settings::hud_scale, 0.5, 2.5),
    real("hud_opacity", &Settings::hud_opacity, 0.2, 1),
    flag("labels", &Settings::labels),
    flag("orbits", &Settings::orbits),
    real("orbit_opacity", &Settings::orbit_opacity, 0, 3),
    real("star_brightness", &Settings::star_brightness, 0.02, 20),
    real("galaxy_brightness", &Settings::galaxy_brightness, 0, 10),
    real("exposure_bias", &Settings::exposure_bias, -8, 8),
    flag("auto_exposure", &Settings::auto_exposure),
    flag("show_fps", &Settings::show_fps),
    flag("imperial", &Settings::imperial),
    flag("fullscreen", &Settings::fullscreen),
    real("mouse_sensitivity", &Settings::mouse_sensitivity, 0.1, 5),
    flag("invert_y", &Settings::invert_y),
    real("camera_inertia", &Settings::camera_inertia, 0, 1),
    real("autopilot_speed", &Settings::autopilot_speed, 0.25, 4),
    real("roll_speed", &Settings::roll_speed, 0.1, 5),
    {"universe_seed", &Settings::universe_seed},
    real("star_count", &Settings::star_count, 20000, 400000),
    flag("start_at_now", &Settings::start_at_now),
    flag("check_updates", &Settings::check_updates),
    flag("auto_install_updates", &Settings::auto_install_updates),
};
// Adding or removing a row means changing this number. A Settings field without a row is neither
// read nor saved.
static_assert(std::size(SETTING_KEYS) == 41);

// Joins several lambdas into one visitor, so std::visit picks the lambda by the field's type.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Stores the value only when it converts; a bad value leaves the field as it was.
void read_value(Settings& s, const SettingKey& k, std::string_view value) {
  // Ranges are not checked here. For a field with maximum 3, "9" is stored and later clamped to 3,
  // while "4294967296" does not fit 32 bits and leaves the field alone.
  std::visit(Overloaded{
                 [&](double Settings::*f) {
                   if (auto v = parse_finite_f64(value)) s.*f = *v;
                 },
                 [&](uint32_t Settings::*f) {
                   if (auto v = parse_u64(value, std::numeric_limits<uint32_t>::max()))
                     s.*f = static_cast<uint32_t>(*v);
                 },
                 [&](uint64_t Settings::*f) {
                   if (auto v = parse_u64(value, std::numeric_limits<uint64_t>::max())) s.*f = *v;
                 },
                 [&](bool Settings::*f) {
                   ParsedBool b = parse_settings_bool(value);
                   if (b != ParsedBool::Invalid) s.*f = b == ParsedBool::True;
                 },
             },
             k.field);
}

// Running this twice changes nothing more, since a clamped or snapped value maps to itself.
void clamp_value(Settings& s, const SettingKey& k) {
  std::visit(Overloaded{
                 [&](double Settings::*f) { s.*f = std::clamp(s.*f, k.lo, k.hi); },
                 [&](uint32_t Settings::*f) {
                   if (k.snap != nullptr) {
                     s.*f = k.snap(s.*f);
                   } else if (s.*f > k.hi) {
                     // Reached only when the field exceeds hi, so hi fits in 32 bits here and an
                     // infinite hi is not cast.
                     s.*f = static_cast<uint32_t>(k.hi);
                   }
                 },
                 [](auto) {},
             },
             k.field);
}

// Each text must be one that read_value accepts for the same field type, or a saved setting would
// be lost on the next load.
std::string value_text(const Settings& s, const SettingKey& k) {
  return std::visit(Overloaded{
                        [&](double Settings::*f) { return f64_text(s.*f); },
                        [&](uint32_t Settings::*f) { return fmt::format("{}", s.*f); },
                        [&](uint64_t Settings::*f) { return fmt::format("{}", s.*f); },
                        [&](bool Settings::*f) { return std::string(s.*f ? "true" : "false"); },
                    },
                    k.field);
}

// --- UTF-8 ---------------------------------------------------------------------

// U+FFFD, encoded.
constexpr std::string_view REPLACEMENT_TEXT = "\xEF\xBF\xBD";

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  append_utf8_lossy(out, bytes);
  return out;
}

// The length of the white-space character (Unicode White_Space) at pos, or 0.
size_t space_at(std::string_view s, size_t pos) {
  const std::string_view rest = s.substr(pos);
  if (rest.empty()) return 0;
  const char c = rest[0];
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // The length checks come before each longer pattern, so a sequence cut off at the end of the
  // text is no blank and nothing is read past it.
  if (rest.size() < 2) return 0;
  const auto u = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
  if (u(0) == 0xC2 && (u(1) == 0x85 || u(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (rest.size() < 3) return 0;
  if (u(0) == 0xE1 && u(1) == 0x9A && u(2) == 0x80) return 3;  // U+1680
  if (u(0) == 0xE2 && u(1) == 0x80 &&
      ((u(2) >= 0x80 && u(2) <= 0x8A) || u(2) == 0xA8 || u(2) == 0xA9 || u(2) == 0xAF))
    return 3;  // U+2000..200A, U+2028, U+2029, U+202F
  if (u(0) == 0xE2 && u(1) == 0x81 && u(2) == 0x9F) return 3;  // U+205F
  if (u(0) == 0xE3 && u(1) == 0x80 && u(2) == 0x80) return 3;  // U+3000
  return 0;
}

// The result is a view into s and lives only as long as the text behind it.
std::string_view trim(std::string_view s) {
  while (size_t n = space_at(s, 0)) s.remove_prefix(n);
  for (bool more = true; more;) {
    more = false;
    // The last character's length is unknown from behind, so 1, 2 and 3 bytes are tried. For a
    // trailing U+00A0, one byte (A0) matches nothing, then two bytes (C2 A0) match and are
    // removed.
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
      // The blank must fill all n bytes. In " x", two bytes back, space_at finds a blank of length
      // 1, which is not at the end, so the x stays.
      if (space_at(s, s.size() - n) == n) {
        s.remove_suffix(n);
        more = true;
        break;
      }
    }
  }
  return s;
}

// A name from a catalogue or typed by the user must stay inside its field and
// its line: "|" would split the field, a control character could end the line.
std::string bookmark_name_field(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    size_t start = pos;
    // decode_utf8 moves pos past the character, which is what advances the loop; start keeps where
    // it began.
    const Utf8Char c = decode_utf8(name, pos);
    const char32_t code = c.code;
    if (!c.valid) {
      out += REPLACEMENT_TEXT;
    } else if (code == '|') {
      out += '/';
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      out += ' ';
    } else {
      out += name.substr(start, pos - start);
    }
  }
  return out;
}

}  // namespace

// Gives the name as it will read after a save and a load, so a bookmark does not change its name
// between runs. "A|B" becomes "A/B".
std::string bookmark_name(std::string_view raw) {
  std::string name = bookmark_name_field(raw);
  // The reader trims the line, so leading blanks could never come back.
  size_t lead = 0;
  while (size_t n = space_at(std::string_view(name).substr(lead), 0)) lead += n;
  // A name of nothing but blanks comes out empty, as substr at the very end is valid.
  return name.substr(lead);
}

namespace {

// Field order is name, three sectors, three offsets, the orientation as x, y, z, w, then time. It
// must match the bookmark line written by settings_file_text.
std::optional<Bookmark> read_bookmark(std::string_view value) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t bar = value.find('|', start);
    // Empty pieces are kept, so "a||b" counts as three and later fields do not shift.
    pieces.push_back(value.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // With any other count the fields cannot be matched up, so the whole bookmark is dropped.
  if (pieces.size() != 12) return std::nullopt;
  // A number that does not read as a finite value is 0: an infinite offset or
  // time would poison every position computed from the bookmark.
  const auto number = [&](size_t i) { return parse_finite_f64(pieces[i]).value_or(0.0); };
  Bookmark b;
  b.name = bookmark_name(pieces[0]);
  for (int axis = 0; axis < 3; ++axis) {
    b.position.sector[axis] = parse_field_i64(pieces, 1 + static_cast<size_t>(axis));
    b.position.offset[axis] = number(4 + static_cast<size_t>(axis));
  }
  b.orientation = {number(7), number(8), number(9), number(10)};
  b.time = number(11);
  return b;
}

// --- Files -----------------------------------------------------------------------

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

Error failed_at(const fs::path& path, int err) { return Error{at_path(path, errno_text(err))}; }

// Replaces file with text through a temporary file beside it.
Result<void> replace_file(const fs::path& file, std::string_view text) {
  // Follow a symbolic link (a settings file kept elsewhere), so that the rename
  // replaces the file it points to and not the link.
  fs::path target = file;
  std::error_code ec;
  if (fs::is_symlink(file, ec)) {
    // If the link does not resolve, target stays the link's own path.
    fs::path resolved = fs::canonical(file, ec);
    if (!ec) target = resolved;
  }
  // One temporary name per file: a save killed before its rename leaves at
  // most this one file behind, and the next save replaces it.
  const fs::path temp = target.parent_path() / fmt::format(".{}.tmp", target.filename().string());
  ::unlink(temp.c_str());
  // O_EXCL refuses anything already at this name, a symbolic link included, so the text goes only
  // into a newly created file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  // The folder is what refuses a new file (read-only, full, not a folder).
  if (fd < 0) return failed_at(target.parent_path(), errno);
  // An existing file keeps its permissions, as it would when written in place.
  struct stat old {};
  // The mask drops the file type and keeps the permission bits. Without an old file, the new one
  // has 0666 less the umask.
  if (::stat(target.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);

  int err = 0;
  // The data must reach the disk before the rename; otherwise a crash could leave the real name on
  // an incomplete file.
  if (!write_all(fd, text) || ::fsync(fd) != 0) err = errno;
  // close can report a late write error, but an earlier error is the one worth keeping.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return failed_at(temp, err);
  }
  // rename swaps the file in one step, so a reader finds either the old text or the new. It needs
  // both names on one file system, hence the temporary file in the same folder.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return failed_at(target, err);
  }
  return {};
}

}  // namespace

// --- Settings ----------------------------------------------------------------------

Settings default_settings() { return Settings{}; }

fs::path config_dir() {
  if (std::optional<fs::path> xdg = xdg_base_folder("XDG_CONFIG_HOME")) return *xdg / "korvane-cosmos";
  if (const char* home = std::getenv("HOME")) return fs::path(home) / ".config" / "korvane-cosmos";
  return ".";
}

// Matching is case-sensitive: "True" is Invalid, and read_value then keeps the earlier value.
ParsedBool parse_settings_bool(std::string_view text) {
  if (text == "1" || text == "on" || text == "yes" || text == "true") return ParsedBool::True;
  if (text == "0" || text == "off" || text == "no" || text == "false") return ParsedBool::False;
  return ParsedBool::Invalid;
}

// A missing piece and an unreadable or out-of-range number both count as 0, so one bad sector does
// not lose the bookmark.
int64_t parse_field_i64(std::span<const std::string_view> pieces, size_t index) {
  if (index >= pieces.size()) return 0;
  return parse_i64(pieces[index]).value_or(0);
}

// When a key appears twice, the last value that converts wins; bookmark lines add up in file
// order.
SettingsData parse_settings(std::string_view text) {
  SettingsData data{default_settings(), {}};
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    line = trim(line);
    // "#" starts a comment only at the front of a line. In "fov = 90 # wide" the value is "90 #
    // wide", which does not convert, so fov keeps its default.
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" splits the line, so a bookmark name may contain one.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));

    if (key == "bookmark") {
      if (auto b = read_bookmark(value)) data.bookmarks.push_back(std::move(*b));
      continue;
    }
    for (const SettingKey& k : SETTING_KEYS) {
      if (k.key == key) {
        read_value(data.settings, k, value);
        break;
      }
    }
  }
  // Clamping waits until all lines are read, and covers the defaults of keys the file lacks as
  // well.
  clamp_settings(data.settings);
  return data;
}

void clamp_settings(Settings& settings) {
  for (const SettingKey& k : SETTING_KEYS) clamp_value(settings, k);
}

std::string settings_file_text(const Settings& settings, const std::vector<Bookmark>& bookmarks) {
  std::string out = fmt::format("{}\n", SETTINGS_HEADER);
  for (const SettingKey& k : SETTING_KEYS) out += fmt::format("{} = {}\n", k.key, value_text(settings, k));
  for (const Bookmark& b : bookmarks) {
    const UniversePos& p = b.position;
    const Quat& q = b.orientation;
    out += fmt::format("bookmark = {}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}\n", bookmark_name_field(b.name),
                       p.sector[0], p.sector[1], p.sector[2], f64_text(p.offset[0]), f64_text(p.offset[1]),
                       f64_text(p.offset[2]), f64_text(q.x), f64_text(q.y), f64_text(q.z), f64_text(q.w),
                       f64_text(b.time));
  }
  return out;
}

LoadedSettings read_settings_file(const fs::path& file) {
  // No file (or no folder) means there is nothing to protect.
  struct stat st {};
  // Other stat failures, such as a denied folder, fall through to the read, so they are not
  // mistaken for a missing file.
  if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {{default_settings(), {}}, true};
  // One byte past the limit tells a file of exactly the limit from a longer one.
  Result<FileBytes> bytes = read_file_bytes(file, SETTINGS_FILE_LIMIT + 1);
  std::optional<std::string> refused;
  if (!bytes) {
    refused = bytes.message();
  } else if (bytes->size > SETTINGS_FILE_LIMIT) {
    refused = fmt::format("larger than the {} MiB limit", SETTINGS_FILE_LIMIT >> 20);
  }
  if (refused) {
    KC_WARN(target::APP, "settings file {} could not be read ({}); it will not be saved over", file.string(),
            *refused);
    // The program runs on defaults here, and saving those would destroy the user's file. The false
    // flag tells the caller not to; write_settings_file does not check it.
    return LoadedSettings{{default_settings(), {}}, false};
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data.get()), bytes->size);
  return {parse_settings(utf8_lossy(text)), true};
}

Result<void> write_settings_file(const fs::path& folder, const Settings& settings,
                                 const std::vector<Bookmark>& bookmarks) {
  std::error_code ec;
  // A folder that already exists is no error.
  fs::create_directories(folder, ec);
  if (ec) return Error{at_path(folder, ec.message())};
  return replace_file(folder / SETTINGS_FILE_NAME, settings_file_text(settings, bookmarks));
}

void save_settings(const Settings& settings, const std::vector<Bookmark>& bookmarks, double& save_timer) {
  Result<void> written = write_settings_file(config_dir(), settings, bookmarks);
  if (!written) KC_WARN(target::SIM, "could not save settings: {}", written.message());
  // Cleared after a failure too, so a folder that cannot be written does not trigger a new attempt
  // and warning each frame.
  save_timer = 0;
}

// Zero or less means no save is pending. A timer of 1.0 with steps of 0.4 goes to 0.6, 0.2 and
// -0.2, returns true on that third call, and then false until it is set again.
bool save_timer_due(double& save_timer, double dt) {
  if (!(save_timer > 0)) return false;
  save_timer -= dt;
  return save_timer <= 0;
}

}  // namespace kc
