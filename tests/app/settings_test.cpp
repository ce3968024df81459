/*
 * Pins down how settings and bookmarks turn into lines of text and back, how the file holding them
 * is read and replaced, and when a pending change is saved. The text tests stay in memory: they
 * pass records through settings_file_text and parse_settings and compare them whole. The file
 * tests share a fixture with a fresh folder and restored environment variables. Files that might
 * make a read hang or grow without end are tried in a forked child. A read also yields
 * may_overwrite, which has to reach the later save so that a file that could not be read is kept.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "sim/splitmix.h"

namespace kc {

// Failures show the settings as the file would hold them.
void PrintTo(const Settings& s, std::ostream* os) { *os << "\n" << settings_file_text(s, {}); }

namespace {

namespace fs = std::filesystem;

Settings parsed(std::string_view text) { return parse_settings(text).settings; }

// Gives one sector axis and one offset axis a value of their own, so that fields swapped on the
// way through the file show up. The orientation has unit length: 0.6 squared plus 0.8 squared is
// 1.
Bookmark bookmark(std::string name, double time) {
  Bookmark b;
  b.name = std::move(name);
  b.position.sector[0] = -3;
  b.position.offset[1] = 0.5;
  b.orientation = {0, 0.6, 0, 0.8};
  b.time = time;
  return b;
}

// The twelve fields of a bookmark line: the name, sectors 1 2 3, offsets 4 5 6, the orientation 0
// 0 0 1 with w last, and the time 7. The numbers differ so that a test can tell which field it
// got.
std::string twelve_fields(std::string_view name) { return fmt::format("{}|1|2|3|4|5|6|0|0|0|1|7", name); }

// --- The text format -------------------------------------------------------------

TEST(SettingsText, DefaultsFile) {
  // Spelled out in full, so a change to the order of the keys, to a default or to the way numbers
  // are printed fails here. Whole reals carry no decimal point: 60, not 60.0.
  const char* expected =
      "# Korvane Cosmos settings\n"
      "render_scale = 1\n"
      "galaxy_quality = 2\n"
      "cube_res = 1024\n"
      "terrain_quality = 2\n"
      "atmo_quality = 2\n"
      "bloom = 0.045\n"
      "vignette = 0.35\n"
      "tonemapper = 0\n"
      "vsync = 1\n"
      "fps_limit = 0\n"
      "eclipses = true\n"
      "clouds = true\n"
      "city_lights = true\n"
      "lensing_quality = 2\n"
      "distant_galaxies = true\n"
      "texture_quality = 1\n"
      "deep_sky = true\n"
      "dso_brightness = 1\n"
      "fov = 60\n"
      "hud_scale = 1\n"
      "hud_opacity = 1\n"
      "labels = true\n"
      "orbits = true\n"
      "orbit_opacity = 1\n"
      "star_brightness = 1\n"
      "galaxy_brightness = 1\n"
      "exposure_bias = 0\n"
      "auto_exposure = true\n"
      "show_fps = true\n"
      "imperial = false\n"
      "fullscreen = false\n"
      "mouse_sensitivity = 1\n"
      "invert_y = false\n"
      "camera_inertia = 0.5\n"
      "autopilot_speed = 1\n"
      "roll_speed = 1\n"
      "universe_seed = 0\n"
      "star_count = 90000\n"
      "start_at_now = true\n"
      "check_updates = true\n"
      "auto_install_updates = true\n";
  EXPECT_EQ(settings_file_text(default_settings(), {}), expected);
  EXPECT_EQ(parse_settings(expected).settings, default_settings());
}

TEST(SettingsText, BookmarkLine) {
  Bookmark b;
  b.name = "Near Sirius";
  b.position.sector[0] = -7;
  b.position.sector[1] = 0;
  // The largest sector has more digits than a double can hold, so it survives only if sectors are
  // written and read as integers.
  b.position.sector[2] = std::numeric_limits<int64_t>::max();
  b.position.offset[0] = 0.25;
  b.position.offset[1] = 999999999999.9999;
  b.position.offset[2] = 1e-300;
  b.orientation = {-0.0, 0.5, 0, 1};
  b.time = -43200.125;
  const std::string text = settings_file_text(default_settings(), {b});
  // The text ends in a newline, so the search starts one character before it and finds the end of
  // the line before the last. One past that is where the last line begins.
  const std::string last_line = text.substr(text.rfind('\n', text.size() - 2) + 1);
  // Numbers are written without an exponent: 1e-300 becomes "0.", then 299 zeros and a 1 in the
  // 300th place. The minus of -0.0 is kept as well.
  EXPECT_EQ(last_line, "bookmark = Near Sirius|-7|0|9223372036854775807|0.25|999999999999.9999|0." +
                           std::string(299, '0') + "1|-0|0.5|0|1|-43200.125\n");
}

TEST(SettingsText, EmptyOrCommentsOnlyGiveDefaults) {
  // The last two texts are malformed lines: "fov 90" lacks the equals sign and "=" has no key.
  // Both are skipped without harm to the rest.
  for (const char* text : {"", "\n\n", "# Korvane Cosmos settings\n  # fov = 90\n\t\n", "fov 90\n", "=\n"}) {
    SettingsData d = parse_settings(text);
    EXPECT_EQ(d.settings, default_settings()) << text;
    EXPECT_TRUE(d.bookmarks.empty());
  }
}

TEST(SettingsText, ValuesAreParsedAndClamped) {
  // The function turns the defaults into the expected record; an empty one means that the line
  // must change nothing.
  struct Case {
    const char* text;
    void (*expect)(Settings&);
  };
  // A number out of range is clamped, while a value that does not parse leaves the setting as it
  // was. cube_res goes to the nearest of 512, 1024 and 2048, upwards from the middle: 700 gives
  // 512, 768 gives 1024, 1535 still gives 1024 and 1536 gives 2048. star_count reads as a real, so
  // 1e6 is a number and is clamped to 400000, but fps_limit takes integers and ignores 30.0. Where
  // a key is repeated the last valid line wins.
  const Case cases[] = {
      {"fov = 200", [](Settings& s) { s.fov = 120; }},
      {"fov = -5", [](Settings& s) { s.fov = 20; }},
      {"fov = wide", [](Settings&) {}},
      {"fov = inf", [](Settings&) {}},
      {"fov = 1e999", [](Settings&) {}},
      {"fov=75", [](Settings& s) { s.fov = 75; }},
      {"fov = = 75", [](Settings&) {}},
      {"FOV = 75", [](Settings&) {}},
      {"fov_y = 75", [](Settings&) {}},
      {"  fov   =   75.5  \r", [](Settings& s) { s.fov = 75.5; }},
      {"\u3000fov = 75\u00a0", [](Settings& s) { s.fov = 75; }},  // Unicode blanks are trimmed too
      {"render_scale = 1.5 # x", [](Settings&) {}},  // a comment is only a whole line
      {"render_scale = 0.1", [](Settings& s) { s.render_scale = 0.25; }},
      {"cube_res = 0", [](Settings& s) { s.cube_res = 512; }},
      {"cube_res = 700", [](Settings& s) { s.cube_res = 512; }},
      {"cube_res = 768", [](Settings& s) { s.cube_res = 1024; }},
      {"cube_res = 1535", [](Settings& s) { s.cube_res = 1024; }},
      {"cube_res = 1536", [](Settings& s) { s.cube_res = 2048; }},
      {"cube_res = 4096", [](Settings& s) { s.cube_res = 2048; }},
      {"fps_limit = 7", [](Settings& s) { s.fps_limit = 7; }},
      {"fps_limit = -1", [](Settings&) {}},
      {"fps_limit = 4294967296", [](Settings&) {}},
      {"fps_limit = 4294967295", [](Settings& s) { s.fps_limit = 4294967295u; }},
      {"fps_limit = +30", [](Settings& s) { s.fps_limit = 30; }},
      {"fps_limit = 30.0", [](Settings&) {}},
      {"galaxy_quality = 9", [](Settings& s) { s.galaxy_quality = 3; }},
      {"terrain_quality = 4", [](Settings& s) { s.terrain_quality = 3; }},
      {"atmo_quality = 0", [](Settings& s) { s.atmo_quality = 0; }},
      {"tonemapper = 4", [](Settings& s) { s.tonemapper = 3; }},
      {"lensing_quality = 99", [](Settings& s) { s.lensing_quality = 3; }},
      {"vsync = 5", [](Settings& s) { s.vsync = 2; }},
      {"texture_quality = 3", [](Settings& s) { s.texture_quality = 2; }},
      {"labels = TRUE", [](Settings&) {}},
      {"labels = off", [](Settings& s) { s.labels = false; }},
      {"labels = ", [](Settings&) {}},
      {"imperial = yes", [](Settings& s) { s.imperial = true; }},
      {"imperial = on", [](Settings& s) { s.imperial = true; }},
      {"fullscreen = 1", [](Settings& s) { s.fullscreen = true; }},
      {"clouds = 0", [](Settings& s) { s.clouds = false; }},
      {"eclipses = no", [](Settings& s) { s.eclipses = false; }},
      {"deep_sky = false", [](Settings& s) { s.deep_sky = false; }},
      {"universe_seed = 18446744073709551615", [](Settings& s) { s.universe_seed = 18446744073709551615u; }},
      {"universe_seed = 18446744073709551616", [](Settings&) {}},
      {"bloom = 0.1\nbloom = word", [](Settings& s) { s.bloom = 0.1; }},
      {"bloom = 0.1\nbloom = 0.2", [](Settings& s) { s.bloom = 0.2; }},
      {"bloom = 0.5", [](Settings& s) { s.bloom = 0.3; }},
      {"dso_brightness = 0.05", [](Settings& s) { s.dso_brightness = 0.05; }},
      {"exposure_bias = -9", [](Settings& s) { s.exposure_bias = -8; }},
      {"star_count = 5", [](Settings& s) { s.star_count = 20000; }},
      {"star_count = 1e6", [](Settings& s) { s.star_count = 400000; }},
      {"hud_opacity = 0\r\nhud_scale = 9", [](Settings& s) { s.hud_opacity = 0.2; s.hud_scale = 2.5; }},
  };
  for (const Case& c : cases) {
    // Comparing the whole record, not just the field named, also shows that the line touched no
    // other setting.
    Settings expected = default_settings();
    c.expect(expected);
    EXPECT_EQ(parsed(c.text), expected) << c.text;
  }
}

TEST(SettingsText, BoolAndSectorReaders) {
  for (const char* t : {"1", "on", "yes", "true"}) EXPECT_EQ(parse_settings_bool(t), ParsedBool::True) << t;
  for (const char* t : {"0", "off", "no", "false"}) EXPECT_EQ(parse_settings_bool(t), ParsedBool::False) << t;
  // The words are case-sensitive, and " on" fails because this reader does not trim; blanks around
  // a value are removed earlier, when the line is split.
  for (const char* t : {"", "True", "YES", "2", " on", "y"})
    EXPECT_EQ(parse_settings_bool(t), ParsedBool::Invalid) << t;

  // 9223372036854775808 is one above the largest int64_t and reads as 0; it is not held at the
  // maximum. Trailing letters, a lone minus and an empty piece read as 0 too.
  const std::string_view pieces[] = {"12", "-9223372036854775808", "+4", "9223372036854775808", "", "-", "1x"};
  const int64_t expected[] = {12, std::numeric_limits<int64_t>::min(), 4, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(pieces); ++i) EXPECT_EQ(parse_field_i64(pieces, i), expected[i]) << i;
  // An index past the last piece gives 0 instead of reading out of bounds.
  EXPECT_EQ(parse_field_i64(pieces, std::size(pieces)), 0);
}

TEST(SettingsText, BookmarkLines) {
  // The first line is cut at its last "|" and so has eleven fields, and the second has "|8" added
  // and so has thirteen. Both are dropped whole, which leaves four bookmarks from six lines and
  // puts the one with the empty name first.
  SettingsData d = parse_settings(
      "bookmark = " + twelve_fields("eleven").substr(0, twelve_fields("eleven").rfind('|')) + "\n" +
      "bookmark = " + twelve_fields("thirteen") + "|8\n" +
      "bookmark = " + twelve_fields("") + "\n" +
      "bookmark =    padded front and back  |x|2|3|4|5|6|0|0|0|1|7\n" +
      "bookmark = bad numbers|1|2|3|1e999|nan|-inf|0|0|0|1| 7\n" +
      "bookmark = a=b|1|2|3|4|5|6|0|0|0|1|7\n");
  ASSERT_EQ(d.bookmarks.size(), 4u);
  EXPECT_EQ(d.bookmarks[0].name, "");
  EXPECT_EQ(d.bookmarks[0].position.sector[2], 3);
  EXPECT_EQ(d.bookmarks[0].position.offset[0], 4);
  EXPECT_EQ(d.bookmarks[0].time, 7);
  // Blanks before a name are lost with the value's trim; blanks after it stay.
  EXPECT_EQ(d.bookmarks[1].name, "padded front and back  ");
  EXPECT_EQ(d.bookmarks[1].position.sector[0], 0);
  // The "x" in the first sector spoils that field alone; its neighbours keep their values and the
  // bookmark stays.
  EXPECT_EQ(d.bookmarks[1].position.sector[1], 2);
  // Numbers that do not read as finite values are 0, never infinite.
  const Bookmark& bad = d.bookmarks[2];
  EXPECT_EQ(bad.position.offset[0], 0);
  EXPECT_EQ(bad.position.offset[1], 0);
  EXPECT_EQ(bad.position.offset[2], 0);
  // The last field is " 7", whose leading blank sits inside the line, out of reach of the value's
  // trim. It does not read as a number, so the time is 0.
  EXPECT_EQ(bad.time, 0);
  EXPECT_EQ(bad.orientation.w, 1);
  // The line is split at its first equals sign, so later ones belong to the value.
  EXPECT_EQ(d.bookmarks[3].name, "a=b");
}

TEST(SettingsText, BookmarkNamesCannotBreakTheirLine) {
  // Names made to upset the format: one holds the field separator, one a line break followed by a
  // valid setting, one broken UTF-8. The last is sound text beyond ASCII and must come through
  // untouched.
  const std::vector<Bookmark> marks = {
      bookmark("Alpha|Centauri", 1),
      bookmark("two\nfov = 120\rlines\ttab\x01\x7f\u0085end", 2),
      bookmark("bad \xff\xc3 utf-8 \xe2\x82", 3),
      bookmark("Ångström ☉", 4),
  };
  const std::string text = settings_file_text(default_settings(), marks);
  // 1 header + 41 settings + one line per bookmark.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 42 + static_cast<long>(marks.size()));
  SettingsData d = parse_settings(text);
  // Had the line break in the second name been written as it is, "fov = 120" would have been read
  // as a setting of its own.
  EXPECT_EQ(d.settings, default_settings());
  ASSERT_EQ(d.bookmarks.size(), marks.size());
  EXPECT_EQ(d.bookmarks[0].name, "Alpha/Centauri");
  // The three blanks before "end" stand for \x01, \x7f and U+0085. The last of these takes two
  // bytes in UTF-8 but still becomes one blank.
  EXPECT_EQ(d.bookmarks[1].name, "two fov = 120 lines tab   end");
  // \xff and the lone lead byte \xc3 give one replacement character each, while the cut-off
  // sequence \xe2\x82 gives one for its two bytes.
  EXPECT_EQ(d.bookmarks[2].name, "bad \uFFFD\uFFFD utf-8 \uFFFD");
  EXPECT_EQ(d.bookmarks[3].name, "Ångström ☉");
  for (size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(d.bookmarks[i].time, marks[i].time);
}

TEST(SettingsText, BookmarkNamesSettleOnTheFirstRead) {
  // A name is held as it will be written: parse, write and parse again give
  // the same bookmark, whatever bytes the first file held.
  SplitMix64 rng{11};
  using namespace std::string_literals;
  // Separators, ASCII and Unicode blanks, control characters, and UTF-8 both whole and cut short.
  // The s suffix keeps "\0" as a string of one byte; as a plain literal it would turn into an
  // empty string.
  const std::string pieces[] = {"a",  "Z",        " ",    "\t",           "|",      "\x01",     "\x7f",
                                "\xc2\x85", "\xff", "\xc3", "\xe2\x82", "\u3000", "\u2009", "\u00e5",
                                "\u2609", "=",  "#",    "\0"s};
  for (int round = 0; round < 2000; ++round) {
    std::string raw;
    // Joins 0 to 7 pieces, so empty names come up too, and neighbouring pieces can complete or
    // break a UTF-8 sequence.
    for (uint64_t n = rng.next_u64() % 8; n > 0; --n) raw += pieces[rng.next_u64() % std::size(pieces)];
    const std::string line = "bookmark = " + twelve_fields(raw) + "\n";
    const SettingsData first = parse_settings(line);
    if (first.bookmarks.size() != 1) continue;  // a "|" in the name split the line
    const Bookmark& held = first.bookmarks[0];
    // Cleaning a name that is already clean must change nothing, or a bookmark's name would drift
    // with each save and load.
    EXPECT_EQ(bookmark_name(held.name), held.name);
    const SettingsData second = parse_settings(settings_file_text(default_settings(), first.bookmarks));
    ASSERT_EQ(second.bookmarks.size(), 1u);
    EXPECT_EQ(second.bookmarks[0].name, held.name) << "from a name of " << raw.size() << " bytes";
  }
  // A name of one NUL byte becomes a blank, and leading blanks are dropped, so the name ends up
  // empty. The separators still make twelve fields; without a bookmark, at(0) would throw.
  EXPECT_EQ(parse_settings(std::string("bookmark = ") + '\0' + "|||||||||||\n").bookmarks.at(0).name, "");
  // The control byte and the blank in front are dropped, the "|" becomes "/", and the \x7f at the
  // end stays as a blank.
  EXPECT_EQ(bookmark_name("\x01 Vega|b\x7f"), "Vega/b ");
}

// The documented changes of a name on its way through the file.
std::string name_as_read(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Where char is signed, a byte of 0x80 or more is negative and would pass for a control
    // character below 0x20. The bytewise rules here cover ASCII, which is enough for the names
    // made in the test below.
    const auto u = static_cast<unsigned char>(c);
    out += c == '|' ? '/' : (u < 0x20 || u == 0x7f) ? ' ' : c;
  }
  // Blanks are cut at the front alone, since those at the end of a name are kept by the file.
  const size_t first = out.find_first_not_of(" \t\n\v\f\r");
  return first == std::string::npos ? std::string{} : out.substr(first);
}

TEST(SettingsText, WrittenRecordsReadBackEqual) {
  SplitMix64 rng{2026};
  // Values that are easily lost in text: 5e-324 is the smallest positive double,
  // 0.30000000000000004 needs 17 digits to differ from 0.3, and -0.0 compares equal to 0.
  const double awkward[] = {0.1, 1.0 / 3, 2.0 / 3, 1e-300, 5e-324, 999999999999.9999, -0.0,
                            0.25, 1e-7, 123456.789, 0.30000000000000004};
  // Of the eight equally likely draws, one gives the lower bound, one the upper, one an awkward
  // value and five a value within the range. An awkward value may lie outside lo and hi, which is
  // why the settings first go through the reader to be clamped.
  const auto pick = [&](double lo, double hi) {
    // Mostly values across the range, sometimes an awkward one or a bound.
    const uint64_t r = rng.next_u64() % 8;
    if (r == 0) return lo;
    if (r == 1) return hi;
    if (r == 2) return awkward[rng.next_u64() % std::size(awkward)];
    return lo + (hi - lo) * rng.next_f64();
  };
  // Dividing by a power of ten from 0 to 19 spreads the values over many magnitudes, so both long
  // whole parts and long fractions get written.
  const auto any = [&] { return pick(-1e13, 1e13) * std::pow(10.0, -static_cast<double>(rng.next_u64() % 20)); };

  for (int round = 0; round < 300; ++round) {
    // Arbitrary values made in range by one pass through the reader; the
    // second pass must change nothing.
    Settings raw;
    raw.render_scale = pick(0, 3);
    raw.galaxy_quality = static_cast<uint32_t>(rng.next_u64() % 5);
    raw.cube_res = static_cast<uint32_t>(rng.next_u64() % 4000);
    raw.bloom = pick(0, 0.4);
    raw.vignette = pick(0, 1);
    raw.fps_limit = static_cast<uint32_t>(rng.next_u64());
    raw.clouds = rng.next_u64() % 2 != 0;
    raw.imperial = rng.next_u64() % 2 != 0;
    raw.fov = pick(10, 130);
    raw.hud_opacity = pick(0, 1);
    raw.exposure_bias = pick(-9, 9);
    raw.camera_inertia = pick(0, 1);
    raw.universe_seed = rng.next_u64();
    raw.star_count = pick(20000, 400000);
    raw.start_at_now = rng.next_u64() % 2 != 0;

    std::vector<Bookmark> marks;
    for (uint64_t n = rng.next_u64() % 4; n > 0; --n) {
      Bookmark b;
      // In round 3 with n = 1 this is "  3|mark", a tab, "1", a carriage return, a newline and a
      // blank, and it should read back as "3/mark 1" with three blanks after it.
      b.name = fmt::format("  {}|mark\t{}\r\n ", round, n);
      for (int axis = 0; axis < 3; ++axis) {
        // Covers the full range of int64_t, negative sectors included.
        b.position.sector[axis] = static_cast<int64_t>(rng.next_u64());
        b.position.offset[axis] = pick(0, 999999999999.9999);
      }
      b.orientation = {any(), any(), any(), any()};
      b.time = any();
      marks.push_back(b);
    }

    const Settings in_range = parsed(settings_file_text(raw, {}));
    const SettingsData back = parse_settings(settings_file_text(in_range, marks));
    ASSERT_EQ(back.settings, in_range);
    ASSERT_EQ(back.bookmarks.size(), marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
      Bookmark expected = marks[i];
      expected.name = name_as_read(marks[i].name);
      ASSERT_EQ(back.bookmarks[i], expected) << settings_file_text(in_range, marks);
      // == does not see the sign of zero; the file keeps it.
      EXPECT_EQ(std::signbit(back.bookmarks[i].orientation.x), std::signbit(marks[i].orientation.x));
      EXPECT_EQ(std::signbit(back.bookmarks[i].time), std::signbit(marks[i].time));
    }
  }
}

// --- Files -------------------------------------------------------------------------

std::string read_text(const fs::path& p) {
  // A file that cannot be opened gives an empty string, not an error of its own.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Sorted because a directory is listed in no fixed order. Names that start with a dot are listed
// too, so a leftover temporary file does not go unseen.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder per test, and the environment as it was.
class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's name keep tests that run at the same time in separate folders.
    root_ = fs::temp_directory_path() / fmt::format("kc-settings-{}-{}", ::getpid(), info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      // An unset variable is stored as nullopt, not as an empty string, so that TearDown can
      // remove it again instead of setting it to nothing.
      saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// The XDG Base Directory rules: an empty or relative XDG_CONFIG_HOME counts
// as unset.
TEST_F(SettingsFiles, ConfigDirFromTheEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* dir;
  };
  const Case cases[] = {
      {"/tmp/xdg", "/home/pilot", "/tmp/xdg/korvane-cosmos"},
      {"", "/home/pilot", "/home/pilot/.config/korvane-cosmos"},
      {"xdg", "/home/pilot", "/home/pilot/.config/korvane-cosmos"},
      {"./xdg", "/home/pilot", "/home/pilot/.config/korvane-cosmos"},
      {nullptr, "/home/pilot", "/home/pilot/.config/korvane-cosmos"},
      {"", nullptr, "."},
      {nullptr, nullptr, "."},
  };
  for (const Case& c : cases) {
    // Both variables are set or removed for each case, so nothing carries over from the one before
    // or from the caller's environment.
    for (const auto& [name, value] : {std::pair{"XDG_CONFIG_HOME", c.xdg}, std::pair{"HOME", c.home}}) {
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    // Streaming a null char pointer is undefined, hence the "(unset)" text in its place.
    EXPECT_EQ(config_dir(), fs::path(c.dir)) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  // Relies on the last case having left both variables unset, which makes the folder ".".
  EXPECT_EQ(config_dir() / SETTINGS_FILE_NAME, fs::path("./settings.cfg"));
}

TEST_F(SettingsFiles, MissingFileGivesDefaultsAndMayBeWritten) {
  // This regular file stands where the third path below expects a folder, so opening that path
  // fails in another way than a missing file does.
  write_text(root_ / "file", "");
  // A missing folder, or a regular file where the folder should be, hold no
  // settings either.
  for (const fs::path& p :
       {root_ / "settings.cfg", root_ / "no" / "such" / "settings.cfg", root_ / "file" / "settings.cfg"}) {
    LoadedSettings l = read_settings_file(p);
    EXPECT_EQ(l.settings, default_settings());
    EXPECT_TRUE(l.bookmarks.empty());
    EXPECT_TRUE(l.may_overwrite);
  }
}

TEST_F(SettingsFiles, UnreadableFileMustNotBeSavedOver) {
  // Reading a folder fails like an I/O error would (permissions do not stop root).
  fs::create_directories(root_ / "settings.cfg");
  LoadedSettings l = read_settings_file(root_ / "settings.cfg");
  EXPECT_EQ(l.settings, default_settings());
  EXPECT_TRUE(l.bookmarks.empty());
  // Unlike a missing file, something is there that could not be read, and a save would destroy it.
  EXPECT_FALSE(l.may_overwrite);
}

// What a start-up read of one settings file left, found in a child process
// of its own: a read that never ends is cut short by an address-space limit,
// so the child dies instead of the test.
struct ChildRead {
  bool exited = false;  // false: killed (std::bad_alloc, say)
  std::string log;      // the child's standard error, its report last
};

// Forks a child that reads the file, changes a setting, saves, and writes one report line to its
// standard error, which a pipe brings back here along with the program's own warnings. feed_fifo
// starts a writer for a FIFO, so that a reader that blocks on opening it gets data instead of
// waiting for good. If the pipe cannot be made, the result says exited = false and the calling
// test fails.
ChildRead read_in_child(const fs::path& file, bool feed_fifo) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::dup2(out[1], STDERR_FILENO);
    // Room for any real settings file above what the process holds now.
    long pages = 0;
    // The first number in statm is the size of the process's address space in pages.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // RLIMIT_AS counts all address space, including what is already mapped, so the allowance is
    // added to the present size. With 10000 pages of 4096 bytes that is 40960000 + 536870912 =
    // 577830912 bytes. A read without end soon exceeds it and throws std::bad_alloc.
    const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
    rlimit as{room, room};
    ::setrlimit(RLIMIT_AS, &as);
    // A reader that waits for a writer gets one, so that it does not hang
    // the test; one that never waits leaves the writer to the release below.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread feeder;
    if (feed_fifo) {
      feeder = std::thread([&] {
        // Opening a FIFO for writing blocks until some reader opens it, so this has to happen on a
        // thread of its own.
        const int w = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (w >= 0) {
          (void)!::write(w, "fov = 90\n", 9);
          ::close(w);
        }
      });
    }
    // Nothing may leave the child but its report: an exception would go on
    // to run the rest of the tests here.
    try {
      LoadedSettings loaded = read_settings_file(file);
      // The program's own save, as after a change in the menu.
      App app;
      app.settings = loaded.settings;
      // A changed value gives the save something to write, so the file left untouched shows that
      // the save was refused and not merely pointless.
      app.settings.fov = 75;
      app.bookmarks = loaded.bookmarks;
      // Carries the reader's verdict over to save_settings; the App made here knows nothing else
      // about the read.
      app.settings_writable = loaded.may_overwrite;
      ::setenv("XDG_CONFIG_HOME", file.parent_path().parent_path().c_str(), 1);
      // XDG_CONFIG_HOME is now two levels above the file, and config_dir adds "korvane-cosmos" to
      // it, so this save aims at the very file just read.
      save_settings(app);
      if (feeder.joinable()) {
        // If the reader never opened the FIFO, the feeder still waits in its open. Opening the
        // read end here lets it go on, and O_NONBLOCK keeps this open from waiting in turn. The
        // descriptor stays open until after the join, so the feeder's write has a reader.
        const int release = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        feeder.join();
        if (release >= 0) ::close(release);
      }
      const std::string report = fmt::format("report: defaults {} bookmarks {} writable {}\n",
                                             loaded.settings == default_settings(), loaded.bookmarks.size(),
                                             loaded.may_overwrite);
      (void)!::write(STDERR_FILENO, report.data(), report.size());
    } catch (const std::exception& e) {
      const std::string report = fmt::format("child: {}\n", e.what());
      (void)!::write(STDERR_FILENO, report.data(), report.size());
      ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  ChildRead result;
  char buf[4096];
  // read returns 0 once the last write end is closed, which is why the parent closes its own copy
  // first. The pipe is drained before waitpid, because a child with a full pipe would block and
  // never exit.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.log.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Status 3, which the child uses after an exception, counts as a failure in the same way as
  // death by a signal.
  result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Counts lines, not occurrences, so a text that appears twice in one line counts once. The callers
// expect exactly 1, which catches both a missing and a repeated warning.
size_t count_lines_with(const std::string& log, const std::string& text) {
  size_t n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) n += line.find(text) != std::string::npos;
  return n;
}

// Files that are not a settings file: the start goes on at once with the
// defaults and one warning naming the file, which is never saved over.
TEST_F(SettingsFiles, SpecialFilesGiveTheDefaultsAndAreLeftAlone) {
  const fs::path folder = root_ / "korvane-cosmos";
  const fs::path file = folder / "settings.cfg";
  const std::string first_line = "fov = 90\n";
  // make puts the special file in place, and still_there checks after the child's read and save
  // that it was neither replaced nor changed.
  struct Case {
    const char* name;
    const char* refusal;  // in the warning
    std::function<void()> make;
    std::function<void()> still_there;
  };
  const Case cases[] = {
      {"FIFO", "not a regular file",
       [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       [&] { EXPECT_TRUE(fs::is_fifo(file)); }},
      {"link to /dev/zero", "not a regular file",
       [&] { fs::create_symlink("/dev/zero", file); },
       [&] {
         EXPECT_TRUE(fs::is_symlink(file));
         EXPECT_EQ(fs::read_symlink(file), fs::path("/dev/zero"));
       }},
      {"folder", "not a regular file",
       [&] {
         fs::create_directories(file);
         write_text(file / "mine", "x");
       },
       [&] { EXPECT_EQ(entries(file), std::vector<std::string>{"mine"}); }},
      {"above the limit", "larger than the 16 MiB limit",
       [&] {
         write_text(file, first_line);
         // Growing the file fills the rest with zero bytes and leaves the valid "fov = 90" at the
         // front. The size alone must cause the refusal.
         fs::resize_file(file, SETTINGS_FILE_LIMIT + 1);
       },
       [&] {
         EXPECT_EQ(fs::file_size(file), SETTINGS_FILE_LIMIT + 1);
         EXPECT_EQ(read_text(file).substr(0, first_line.size()), first_line);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make();
    const ChildRead child = read_in_child(file, std::string_view(c.name) == "FIFO");
    if (!child.exited) {
      ADD_FAILURE() << "the read did not end: " << child.log;
      // Without a finished child there is no report to check, so go on to the next kind of file.
      continue;
    }
    // "defaults true" also shows that nothing was taken from the oversized file, whose first line
    // would have set fov to 90.
    EXPECT_EQ(count_lines_with(child.log, "report: defaults true bookmarks 0 writable false"), 1u) << child.log;
    const std::string warning = fmt::format("settings file {} could not be read ({})", file.string(), c.refusal);
    EXPECT_EQ(count_lines_with(child.log, warning), 1u) << child.log;
    c.still_there();
    // A temporary file left beside the settings file would show up here.
    EXPECT_EQ(entries(folder), std::vector<std::string>{"settings.cfg"});
  }

  // A file of exactly the limit is still read.
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Padded with newlines, which read as empty lines, so the file reaches the limit without
  // changing what it says.
  write_text(file, first_line + std::string(SETTINGS_FILE_LIMIT - first_line.size(), '\n'));
  ASSERT_EQ(fs::file_size(file), SETTINGS_FILE_LIMIT);
  LoadedSettings l = read_settings_file(file);
  EXPECT_EQ(l.settings.fov, 90);
  EXPECT_TRUE(l.may_overwrite);
}

TEST_F(SettingsFiles, InvalidUtf8KeepsTheGoodLines) {
  write_text(root_ / "settings.cfg",
             "fov = 90\n\xff\xfe garbage\xc0\nbloom = 0.1\xff\nvignette = 0.5\n"
             "bookmark = caf\xe9|1|2|3|4|5|6|0|0|0|1|7\n");
  LoadedSettings l = read_settings_file(root_ / "settings.cfg");
  EXPECT_TRUE(l.may_overwrite);
  EXPECT_EQ(l.settings.fov, 90);
  EXPECT_EQ(l.settings.bloom, default_settings().bloom);  // its value holds a bad byte
  EXPECT_EQ(l.settings.vignette, 0.5);
  ASSERT_EQ(l.bookmarks.size(), 1u);
  // \xe9 announces a three-byte UTF-8 character, but the "|" after it must not be swallowed with
  // it, or the line would have eleven fields and be dropped.
  EXPECT_EQ(l.bookmarks[0].name, "caf\uFFFD");
  EXPECT_EQ(l.bookmarks[0].time, 7);
}

TEST_F(SettingsFiles, WriteCreatesTheFolderAndReplacesTheFile) {
  // None of these three folders exists yet, so the first write has to create the whole chain.
  const fs::path folder = root_ / "a" / "b" / "korvane-cosmos";
  Settings s;
  s.fov = 75;
  ASSERT_TRUE(write_settings_file(folder, s, {bookmark("one", 1)}));
  s.fov = 80;
  const std::vector<Bookmark> marks = {bookmark("two", 2), bookmark("three", 3)};
  // The second write meets an existing file with other contents; the text must match the new
  // records exactly, with nothing of the old left.
  ASSERT_TRUE(write_settings_file(folder, s, marks));
  EXPECT_EQ(read_text(folder / "settings.cfg"), settings_file_text(s, marks));
  EXPECT_EQ(entries(folder), std::vector<std::string>{"settings.cfg"});  // no temporary file left

  LoadedSettings l = read_settings_file(folder / "settings.cfg");
  EXPECT_EQ(l.settings, s);
  EXPECT_EQ(l.bookmarks, marks);
}

TEST_F(SettingsFiles, AKilledSaveLeavesAtMostOneTemporaryFileBehind) {
  // A save killed between creating its temporary file and the rename leaves
  // that file; the next save takes the same name and replaces it.
  const fs::path folder = root_ / "korvane-cosmos";
  fs::create_directories(folder);
  write_text(folder / ".settings.cfg.tmp", "half a save");
  Settings s;
  s.fov = 70;
  ASSERT_TRUE(write_settings_file(folder, s, {}));
  EXPECT_EQ(entries(folder), std::vector<std::string>{"settings.cfg"});
  EXPECT_EQ(read_settings_file(folder / "settings.cfg").settings.fov, 70);
}

TEST_F(SettingsFiles, WriteKeepsLinkAndPermissions) {
  fs::create_directories(root_ / "dotfiles");
  fs::create_directories(root_ / "cfg");
  write_text(root_ / "dotfiles" / "settings.cfg", "fov = 30\n");
  // Readable and writable by the owner alone, which usually differs from what a new file gets, so
  // a replacement that forgot to copy the permissions would be noticed.
  fs::permissions(root_ / "dotfiles" / "settings.cfg", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(root_ / "dotfiles" / "settings.cfg", root_ / "cfg" / "settings.cfg");

  ASSERT_TRUE(write_settings_file(root_ / "cfg", default_settings(), {}));
  // Renaming a new file onto the link itself would have put a regular file in its place and left
  // the linked one out of date.
  EXPECT_TRUE(fs::is_symlink(root_ / "cfg" / "settings.cfg"));
  EXPECT_EQ(read_text(root_ / "dotfiles" / "settings.cfg"), settings_file_text(default_settings(), {}));
  EXPECT_EQ(fs::status(root_ / "dotfiles" / "settings.cfg").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entries(root_ / "dotfiles"), std::vector<std::string>{"settings.cfg"});
}

TEST_F(SettingsFiles, FailedWriteLeavesTheOldFileWhole) {
  const fs::path folder = root_ / "korvane-cosmos";
  std::vector<Bookmark> many;
  // Enough bookmarks to take the file past 8192 bytes, so the limit of 4096 set below is reached
  // in the middle of the write.
  for (int i = 0; i < 200; ++i) many.push_back(bookmark(fmt::format("mark {}", i), i));
  ASSERT_TRUE(write_settings_file(folder, default_settings(), many));
  const std::string old = read_text(folder / "settings.cfg");
  ASSERT_GT(old.size(), 8192u);

  // A file-size limit makes the write fail part-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ kills the process when a write passes the limit. Ignored, it lets the write
  // fail with "File too large" instead.
  auto* saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowers the soft limit alone; the hard limit stays, so the old value can be put back without
  // special rights.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  many.push_back(bookmark("one more", 1));
  // The result is kept and judged after the limit and the signal handler are restored, since a
  // failed ASSERT returns at once and would leave both in force for the tests that follow.
  Result<void> r = write_settings_file(folder, default_settings(), many);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  ASSERT_FALSE(r);
  // The message names the temporary file because that is where the write failed; the settings file
  // itself was not touched yet.
  EXPECT_EQ(r.message(), (folder / ".settings.cfg.tmp").string() + ": File too large");
  EXPECT_EQ(read_text(folder / "settings.cfg"), old);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"settings.cfg"});
}

TEST_F(SettingsFiles, SaveWritesIntoTheConfigDir) {
  ::setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  Settings s;
  s.universe_seed = 42;
  // Stands for a save still pending; save_settings sets it to 0 because the change is now written.
  double timer = 0.3;
  save_settings(s, {bookmark("here", 5)}, timer);
  EXPECT_EQ(timer, 0);
  LoadedSettings l = read_settings_file(root_ / "xdg" / "korvane-cosmos" / "settings.cfg");
  EXPECT_EQ(l.settings.universe_seed, 42u);
  ASSERT_EQ(l.bookmarks.size(), 1u);
}

// A failed save says which folder or file failed, in its result and in the
// log, and leaves what is there as it was.
TEST_F(SettingsFiles, AFailedSaveNamesThePathThatFailed) {
  ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  const fs::path folder = root_ / "korvane-cosmos";
  // failed is the path the message must name, which is not always the settings file: it may be the
  // folder that could not be made.
  struct Case {
    const char* name;
    std::function<void()> make;
    fs::path failed;
    const char* error;
  };
  const Case cases[] = {
      // The configuration folder's name is taken by a regular file.
      {"file for the folder", [&] { write_text(folder, "not a folder\n"); }, folder, "Not a directory"},
      {"file above the folder",
       [&] {
         write_text(root_ / "plain", "not a folder\n");
         ::setenv("XDG_CONFIG_HOME", (root_ / "plain").c_str(), 1);
       },
       root_ / "plain" / "korvane-cosmos", "Not a directory"},
      // The settings file's name is taken by a folder that is not empty.
      {"folder for the file",
       [&] {
         fs::create_directories(folder / "settings.cfg");
         write_text(folder / "settings.cfg" / "mine", "x");
       },
       folder / "settings.cfg", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left. remove_all takes a file or a whole folder and does not
    // mind a missing one.
    for (const fs::path& p : {folder, root_ / "plain"}) fs::remove_all(p);
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    c.make();
    // Taken after make has run, so the comparison below shows whether the failed saves added or
    // removed anything under root_.
    const std::vector<std::string> before = entries(root_);
    const std::string expected = fmt::format("{}: {}", c.failed.string(), c.error);

    Result<void> r = write_settings_file(config_dir(), default_settings(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), expected);

    double timer = 0.6;
    ::testing::internal::CaptureStderr();
    save_settings(default_settings(), {}, timer);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("korvane_cosmos::sim could not save settings: " + expected), std::string::npos) << log;
    // The timer is cleared after a failure too. A timer at 0 is not due, so the save is not tried
    // again on each frame until something changes.
    EXPECT_EQ(timer, 0);
    EXPECT_EQ(entries(root_), before);
    // The blocking regular file is the failed path itself in the first case and its parent in the
    // second; in the third neither is a regular file and the check is skipped.
    for (const fs::path& p : {c.failed.parent_path(), c.failed}) {
      if (fs::is_regular_file(p)) {
        EXPECT_EQ(read_text(p), "not a folder\n");
      }
    }
  }
  EXPECT_EQ(read_text(folder / "settings.cfg" / "mine"), "x");  // the last case's folder
}

// --- The pending save ------------------------------------------------------------------

TEST(SaveTimer, SavesOnceAfterTheLastChange) {
  double timer = 0;
  EXPECT_FALSE(save_timer_due(timer, 0.016));  // nothing pending
  EXPECT_EQ(timer, 0);

  timer = SETTINGS_SAVE_DELAY;
  EXPECT_FALSE(save_timer_due(timer, 0.5));
  timer = SETTINGS_SAVE_DELAY;  // a second change restarts the delay
  // The restart makes this 0.6 - 0.5 = 0.1, still pending. Without it the 0.1 left from the first
  // change would have dropped to -0.4 and been due here.
  EXPECT_FALSE(save_timer_due(timer, 0.5));
  EXPECT_TRUE(save_timer_due(timer, 0.1));  // 0.6 - 0.5 - 0.1 reaches 0 (or just below)

  timer = SETTINGS_SAVE_DELAY;
  EXPECT_TRUE(save_timer_due(timer, 1.0));  // one long frame
  timer = 0;                                 // as save_settings leaves it
  // 0 means that nothing is pending, so even a long frame does not cause a second save.
  EXPECT_FALSE(save_timer_due(timer, 1.0));
}

}  // namespace
}  // namespace kc
