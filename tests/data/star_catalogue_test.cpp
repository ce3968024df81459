/*
 * Feeds the star catalogue reader through several entry points: bytes in memory, an opened
 * stars.bin, and a pack folder whose catalogue is published in a process-wide slot. Fixture
 * builders make the file bytes, some cases then trim or damage them, and the resulting columns are
 * compared with values worked out by hand or with a parse made without a worker pool. The slot,
 * the log settings and stderr belong to the whole process. Tests that publish therefore set the
 * slot back to null before they end, since the slot test starts by expecting it empty.
 */
#include "data/star_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/worker_pool.h"
#include "data/pack_files.h"
#include "pack_fixture.h"

namespace kc {
namespace {

using test::NameFileEntry;
using test::StarFileRecord;

// Copies the characters without a closing zero. A literal is measured up to its first zero byte,
// because string_view is built from the char pointer.
std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(StarCatalogueSlot, EmptyUntilPublished) {
  EXPECT_EQ(star_catalogue(), nullptr);
  auto catalogue = std::make_shared<StarCatalogue>();
  catalogue->star_position.push_back({1, 2, 3});
  star_catalogue_slot().set(catalogue);
  // A shared owner: it keeps this catalogue alive after the slot lets go of it.
  std::shared_ptr<const StarCatalogue> held = star_catalogue();
  EXPECT_EQ(held, catalogue);
  star_catalogue_slot().set(std::make_shared<StarCatalogue>());  // a reload replaces it whole
  EXPECT_EQ(held->star_count(), 1u);                            // readers keep their copy
  EXPECT_EQ(star_catalogue()->star_count(), 0u);
  // The slot outlives the test, so it is emptied for whichever test runs next.
  star_catalogue_slot().set(nullptr);
}

TEST(StarCatalogueFile, HeaderErrors) {
  std::vector<uint8_t> one_star = test::stars_file({{}});
  // 16 header bytes and one 24-byte record make 40; this copy has 39.
  const std::vector<uint8_t> cut(one_star.begin(), one_star.end() - 1);
  std::vector<uint8_t> wrong_magic = one_star;
  // The last of the four magic bytes. The rest stays valid, so nothing but the magic can cause the
  // refusal.
  wrong_magic[3] = 'X';
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* error;
  };
  // Two messages, in order of checking: a file under 16 bytes or with the wrong magic is no
  // catalogue at all, while a good magic with a wrong record size or too few bytes is unsupported
  // or truncated. 178956971 is the smallest count whose records pass 32 bits: 24 x 178956971 =
  // 4294967304, which is 2^32 + 8.
  const Case cases[] = {
      {"empty", {}, "stars.bin: not a star catalogue"},
      {"15 bytes", bytes("KCST01234567890"), "stars.bin: not a star catalogue"},
      {"magic", wrong_magic, "stars.bin: not a star catalogue"},
      {"record size 20", test::stars_file_header(0, 20), "stars.bin: unsupported or truncated"},
      {"record size 0", test::stars_file_header(0, 0), "stars.bin: unsupported or truncated"},
      {"one byte short", cut, "stars.bin: unsupported or truncated"},
      // 24 x 4294967295 overflows 32 bits; the check must not.
      {"count 2^32 - 1", test::stars_file_header(0xFFFFFFFFu), "stars.bin: unsupported or truncated"},
      {"count 178956971", test::stars_file_header(178956971u), "stars.bin: unsupported or truncated"},
  };
  for (const Case& c : cases) {
    Result<StarCatalogue> r = parse_star_catalogue(c.file, {});
    // Stops here on success, as the next line needs a failed result to take a message from.
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.message(), c.error) << c.what;
  }
}

TEST(StarCatalogueFile, EmptyAndTrailingBytes) {
  Result<StarCatalogue> empty = parse_star_catalogue(test::stars_file_header(0), {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->star_count(), 0u);

  std::vector<uint8_t> file = test::stars_file({{}, {}});
  // 23 bytes are one short of a further record. The header's count decides how many stars are
  // read, so a file may be longer than its records need but not shorter.
  file.insert(file.end(), 23, 0xAB);
  Result<StarCatalogue> two = parse_star_catalogue(file, {});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->star_count(), 2u);
  EXPECT_EQ(two->star_luminosity.size(), 2u);
  EXPECT_EQ(two->star_tycho.size(), 2u);
}

TEST(StarCatalogueFile, RecordFields) {
  // A unit vector along x, so the expected position is the first column of the equatorial to
  // galactic rotation. The catalogue's axes are the galactic ones reordered: x is minus galactic
  // y, y is galactic z, z is minus galactic x.
  StarFileRecord equinox{.equatorial = {1, 0, 0}, .temperature = 0, .abs_magnitude = 4830, .star_class = 3,
                         .flags = 0x0A, .tycho = {4321, 65535}, .tycho_third = 2};
  // Ten units along z give ten times the third column. Fields left out keep the fixture's
  // defaults, which is where the temperature of 5772 below comes from.
  StarFileRecord bright{.equatorial = {0, 0, 10}, .abs_magnitude = -1000, .star_class = 9};
  Result<StarCatalogue> r = parse_star_catalogue(test::stars_file({equinox, bright}), {});
  ASSERT_TRUE(r);
  const StarCatalogue& c = *r;
  EXPECT_EQ(c.star_position[0], (std::array<float, 3>{-0.4941094279f, -0.867666149f, 0.0548755604f}));
  EXPECT_EQ(c.star_position[1],
            (std::array<float, 3>{float(10 * -0.7469822445), float(10 * 0.4559837762), float(10 * 0.4838350155)}));
  // Magnitudes are stored in thousandths. 4830 is 4.83, the reference, and gives 0.796 itself;
  // -1000 is -1.00, which is 5.83 brighter, so the factor is 10^(0.4 x 5.83), about 215, and the
  // luminosity about 171. The comparison is exact, so a change in rounding shows up here.
  EXPECT_EQ(c.star_luminosity[0], 0.796f);
  EXPECT_EQ(c.star_luminosity[1], float(0.796 * std::pow(10.0, 0.4 * 5.83)));
  EXPECT_EQ(c.star_temperature[0], 0);  // raised only where it is used
  EXPECT_EQ(c.star_temperature[1], 5772);
  EXPECT_EQ(c.star_abs_magnitude[1], -1000);
  EXPECT_EQ(c.star_class[0], 3);
  EXPECT_EQ(c.star_class[1], 9);  // kept as stored
  EXPECT_EQ(c.star_flags[0], 0x0A);
  // Two 16-bit numbers and a single byte in the file become one triple; 65535 shows that they are
  // read as unsigned.
  EXPECT_EQ(c.star_tycho[0], (std::array<uint16_t, 3>{4321, 65535, 2}));
  // No names file: every name column is empty, without closing values.
  EXPECT_TRUE(c.name_entry_star.empty());
  EXPECT_TRUE(c.name_entry_first.empty());
  EXPECT_TRUE(c.name_offset.empty());
  EXPECT_TRUE(c.name_star.empty());
  EXPECT_TRUE(c.name_text.empty());
}

TEST(StarCatalogueFile, RecordsWithoutAFinitePositionKeepTheirIndexButNoPlace) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float big = std::numeric_limits<float>::max();
  std::vector<StarFileRecord> records(7);
  records[0].equatorial = {1, 0, 0};
  records[1].equatorial = {nan, 0, 0};
  records[2].equatorial = {0, 0, -inf};
  records[3].equatorial = {0, 2, 0};
  // The rotated z is about 0.055 + 0.873 + 0.484 = 1.41 times the largest float, which overflows.
  // The finite check therefore has to look at the result as well as the input.
  records[4].equatorial = {big, big, big};  // finite, but not once turned into the galactic frame
  records[5].equatorial = {0, nan, inf};
  // Every factor in the first column is below 1 in size, so the largest float survives the
  // rotation.
  records[6].equatorial = {big, 0, 0};  // finite both ways
  Result<StarCatalogue> r =
      parse_star_catalogue(test::stars_file(records), test::names_file({{1, {"NaN Star"}}, {3, {"Kept"}}}));
  ASSERT_TRUE(r);
  const StarCatalogue& c = *r;
  ASSERT_EQ(c.star_count(), 7u);  // every index stays, so names and planets still point at their stars
  // Records 1, 2, 4 and 5.
  EXPECT_EQ(c.unplaced_count, 4u);
  const bool located[] = {true, false, false, true, false, false, true};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(c.star_located(i), located[i]) << i;
    if (!located[i]) {
      EXPECT_TRUE(std::isnan(c.star_position[i][0])) << i;
      EXPECT_EQ(c.star_luminosity[i], 0) << i;
    }
  }
  // One past the end answers false; it is not a precondition that the index exists.
  EXPECT_FALSE(c.star_located(7));
  // A star's position must not depend on its neighbours, so record 3 parsed by itself has to give
  // exactly the same floats.
  Result<StarCatalogue> alone = parse_star_catalogue(test::stars_file({records[3]}), {});
  ASSERT_TRUE(alone);
  EXPECT_EQ(c.star_position[3], alone->star_position[0]);
  // Star 1 has no place but keeps its name.
  EXPECT_EQ(c.name_entry_star, (std::vector<uint32_t>{1, 3}));
}

// The name columns nest by ranges: entry i owns the names from entry_first[i] up to entry_first[i
// + 1], and name k owns the text bytes from offset[k] up to offset[k + 1]. Both columns thus hold
// one closing value more than they have items. star repeats the owner for each name.
struct NameColumns {
  std::vector<uint32_t> entry_star, entry_first, offset, star;
  std::string text;
};

NameColumns names_of(const std::vector<uint8_t>& file) {
  StarCatalogue c;
  parse_star_names(file, c);
  // The offsets serve both texts, so this length must hold for every case, damaged files included.
  EXPECT_EQ(c.name_text_lower.size(), c.name_text.size());
  return {c.name_entry_star, c.name_entry_first, c.name_offset, c.name_star, c.name_text};
}

TEST(StarCatalogueFile, Names) {
  // Covers an entry without names, a star number beyond 16 bits and an empty name.
  const std::vector<NameFileEntry> three = {{1, {"Sirius", "alf CMa"}}, {4, {}}, {70000, {"", "Far"}}};
  std::vector<uint8_t> cut_name = test::names_file({{2, {"Vega", "Wega"}}});
  cut_name.resize(cut_name.size() - 2);  // "We" remains
  std::vector<uint8_t> cut_entry = test::names_file({{2, {"Vega"}}, {3, {"Deneb"}}});
  // 7 bytes are "Deneb" and the two bytes in front of it; 2 more reach into the count.
  cut_entry.resize(cut_entry.size() - 7 - 2);  // the second entry loses its name count
  std::vector<uint8_t> bad_magic = test::names_file(three);
  bad_magic[0] = 'X';

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    NameColumns want;
  };
  // The announced count is an upper limit: ten announced still gives the three present. In that
  // case the texts end at 6, 13, 13 and 16, the repeated 13 being the empty name, and the repeated
  // 2 in entry_first is star 4 without names. Each bad UTF-8 sequence becomes the three bytes EF
  // BF BD, so "Alp", the replacement and "ha" end at 8. A cut name keeps what is left, a cut entry
  // is dropped. No entries still leaves the closing zeros, whereas a refused header leaves the
  // columns empty.
  const Case cases[] = {
      {"three entries, ten announced", test::names_file(three, 10),
       {{1, 4, 70000}, {0, 2, 2, 4}, {0, 6, 13, 13, 16}, {1, 1, 70000, 70000}, "Siriusalf CMaFar"}},
      {"fewer read than present", test::names_file(three, 1), {{1}, {0, 2}, {0, 6, 13}, {1, 1}, "Siriusalf CMa"}},
      {"no entries", test::names_file({}), {{}, {0}, {0}, {}, ""}},
      {"invalid UTF-8", test::names_file({{0, {"Alp\xFFha"}}}),
       {{0}, {0, 1}, {0, 8}, {0}, "Alp\xEF\xBF\xBDha"}},
      {"truncated sequence", test::names_file({{0, {"a\xE2\x82", "b"}}}),
       {{0}, {0, 2}, {0, 4, 5}, {0, 0}, "a\xEF\xBF\xBD" "b"}},
      {"cut name", cut_name, {{2}, {0, 2}, {0, 4, 6}, {2, 2}, "VegaWe"}},
      {"cut entry", cut_entry, {{2}, {0, 1}, {0, 4}, {2}, "Vega"}},
      {"bad magic", bad_magic, {}},
      {"short header", bytes("KCNM\1\0\0\0\1\0\0"), {}},
  };
  for (const Case& c : cases) {
    NameColumns got = names_of(c.file);
    EXPECT_EQ(got.entry_star, c.want.entry_star) << c.what;
    EXPECT_EQ(got.entry_first, c.want.entry_first) << c.what;
    EXPECT_EQ(got.offset, c.want.offset) << c.what;
    EXPECT_EQ(got.star, c.want.star) << c.what;
    EXPECT_EQ(got.text, c.want.text) << c.what;
  }
}

TEST(StarCatalogueFile, LowerCaseTextKeepsOffsets) {
  StarCatalogue c;
  parse_star_names(test::names_file({{0, {"ALF Ümlaut"}}}), c);
  // Ü stays as it is: lowering touches ASCII letters alone and never changes a length.
  EXPECT_EQ(c.name_text_lower, "alf Ümlaut");
}

TEST(StarCatalogueFile, LowerCaseTextLowersTheAsciiLettersAlone) {
  // Every ASCII byte but 0, at every offset from the text's start, beside
  // names with other characters.
  std::vector<std::string> names;
  // Each pass writes the 127 values once, in runs of the given length. As 127 is 8 x 16 - 1, every
  // pass moves a value one place back within blocks of 16, so 17 passes bring each value to all 16
  // alignments.
  for (int length = 1; length <= 17; ++length) {
    for (int first = 1; first < 128; first += length) {
      std::string name;
      // The last run may be shorter: with length 17 it starts at 120 and ends at 127.
      for (int b = first; b < std::min(first + length, 128); ++b) name += static_cast<char>(b);
      names.push_back(name);
    }
  }
  // Full Unicode lowering would turn the three-byte Kelvin sign into a one-byte k and shift every
  // later offset.
  names.push_back("\xC3\x89TOILE \xE2\x84\xAA-Star \xCE\xA9mega");  // É, the Kelvin sign, Ω
  // @ and [ stand just outside A to Z, ` and { just outside a to z, so a range off by one changes
  // them.
  names.push_back("Z\xFF@[`{");                                         // one byte replaced
  std::vector<NameFileEntry> entries;
  for (size_t k = 0; k < names.size(); ++k) entries.push_back({uint32_t(k), {names[k]}});
  StarCatalogue c;
  parse_star_names(test::names_file(entries), c);
  ASSERT_EQ(c.name_text_lower.size(), c.name_text.size());
  for (size_t i = 0; i < c.name_text.size(); ++i) {
    const char t = c.name_text[i];
    // Spelled out instead of calling std::tolower, whose answer depends on the locale.
    const char want = t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t;
    ASSERT_EQ(c.name_text_lower[i], want) << "byte " << i << " of " << c.name_text.size();
  }
  EXPECT_NE(c.name_text_lower.find("\xC3\x89toile \xE2\x84\xAA-star \xCE\xA9mega"), std::string::npos);
  EXPECT_NE(c.name_text_lower.find("z\xEF\xBF\xBD@[`{"), std::string::npos);
}

// A catalogue of n records of every kind, stars without a place among them
// (some at the edges of the ranges it is read in), and names for some of them.
struct LargeCatalogueFiles {
  std::vector<uint8_t> stars, names;

  explicit LargeCatalogueFiles(uint32_t n) {
    // A fixed seed gives the same files on every run. The upper half of the state is returned
    // because the low bits of such a generator repeat after short periods.
    uint64_t state = 7;
    auto next = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<uint32_t>(state >> 32);
    };
    std::vector<StarFileRecord> records(n);
    for (uint32_t i = 0; i < n; ++i) {
      StarFileRecord& r = records[i];
      // Braces evaluate their elements from left to right, which keeps the order of the random
      // draws, and so the files, fixed.
      r.equatorial = {float(next() % 20000) * 0.1f - 1000, float(next() % 20000) * 0.1f - 1000,
                      float(next() % 2000) * 0.1f - 100};
      r.temperature = static_cast<uint16_t>(next());
      r.abs_magnitude = static_cast<int16_t>(next());
      r.star_class = static_cast<uint8_t>(next() % 6);
      r.flags = static_cast<uint8_t>(next());
      r.tycho = {static_cast<uint16_t>(next()), static_cast<uint16_t>(next())};
      r.tycho_third = static_cast<uint8_t>(next());
      // With n = 70001 this marks stars 5, 9978 and so on up to 69816, eight in all, plus 17499
      // and 17500 on both sides of a quarter of the records: ten unplaced stars.
      if (i % 9973 == 5 || i == n / 4 - 1 || i == n / 4) r.equatorial[1] = std::numeric_limits<float>::quiet_NaN();
    }
    stars = test::stars_file(records);
    std::vector<NameFileEntry> entries;
    // Every 13th star gets two names. The odd ones hold the invalid byte C0, so replacement, which
    // lengthens the text, happens throughout the file.
    for (uint32_t i = 0; i < n; i += 13) entries.push_back({i, {"HIP " + std::to_string(i), i % 2 ? "x\xC0y" : "Alpha"}});
    names = test::names_file(entries);
  }
};

template <typename Column>
bool same_bits(const Column& a, const Column& b) {
  // Sizes are compared first, since memcmp reads a's length from both. Unlike ==, this also tells
  // 0 from -0.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

void expect_same_catalogue(const StarCatalogue& a, const StarCatalogue& b) {
  // Bit for bit: a position without a place is NaN, unequal to itself.
  EXPECT_TRUE(same_bits(a.star_position, b.star_position));
  EXPECT_TRUE(same_bits(a.star_luminosity, b.star_luminosity));
  EXPECT_TRUE(same_bits(a.star_temperature, b.star_temperature));
  EXPECT_TRUE(same_bits(a.star_abs_magnitude, b.star_abs_magnitude));
  EXPECT_TRUE(same_bits(a.star_class, b.star_class));
  EXPECT_TRUE(same_bits(a.star_flags, b.star_flags));
  EXPECT_TRUE(same_bits(a.star_tycho, b.star_tycho));
  EXPECT_EQ(a.unplaced_count, b.unplaced_count);
  EXPECT_EQ(a.name_entry_star, b.name_entry_star);
  EXPECT_EQ(a.name_entry_first, b.name_entry_first);
  EXPECT_EQ(a.name_offset, b.name_offset);
  EXPECT_EQ(a.name_star, b.name_star);
  EXPECT_EQ(a.name_text, b.name_text);
  EXPECT_EQ(a.name_text_lower, b.name_text_lower);
}

TEST(StarCatalogueFile, ReadAlikeOnAnyNumberOfThreadsFromMemoryOrFromTheFile) {
  log::init(log::parse_filter("off"), log::ColourStyle::Never);
  // Odd, so neither two nor eight threads can share the records evenly.
  const uint32_t n = 70001;
  const LargeCatalogueFiles files(n);
  Result<StarCatalogue> alone = parse_star_catalogue(files.stars, files.names);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->star_count(), n);
  EXPECT_EQ(alone->unplaced_count, 10u);
  // One entry for each started group of 13 stars, two names each: 2 x 5385 = 10770.
  EXPECT_EQ(alone->name_count(), 2 * ((n + 12) / 13));
  // The records as they are stored, one checked field by field.
  const uint8_t* last = files.stars.data() + 16 + 24 * size_t(n - 1);
  // Stored low byte first, after the 12 bytes of the position.
  EXPECT_EQ(alone->star_temperature[n - 1], last[12] | last[13] << 8);
  EXPECT_EQ(alone->star_flags[n - 1], last[17]);
  EXPECT_EQ(alone->star_tycho[n - 1][2], last[22]);

  test::TempFolder pack;
  test::write_file(pack.path() / "stars.bin", files.stars);
  test::write_file(pack.path() / "names.bin", files.names);
  for (size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    WorkerPool workers(threads, "test-helper");
    // The caller's pool is used here, while the load below is given just a thread count; both must
    // match the parse without a pool.
    Result<StarCatalogue> parsed = parse_star_catalogue(files.stars, files.names, &workers);
    ASSERT_TRUE(parsed);
    expect_same_catalogue(*parsed, *alone);

    ASSERT_TRUE(load_star_catalogue(pack.path(), threads));
    ASSERT_TRUE(star_catalogue());
    expect_same_catalogue(*star_catalogue(), *alone);
    // Emptied so that the next round cannot pass on this round's catalogue.
    star_catalogue_slot().set(nullptr);
  }
}

TEST(StarCatalogueFile, AStarsFileCutShortWhileItIsReadIsTruncated) {
  test::TempFolder pack;
  const LargeCatalogueFiles files(40000);
  test::write_file(pack.path() / "stars.bin", files.stars);
  // The cuts leave 30000 whole records, all but the last byte, and the header with four bytes of
  // the first record.
  for (uint64_t cut : {uint64_t(16 + 24 * 30000), uint64_t(16 + 24 * 40000 - 1), uint64_t(20)}) {
    SCOPED_TRACE(cut);
    test::write_file(pack.path() / "stars.bin", files.stars);
    // Opened at full length and shortened afterwards. The header still announces 40000 records, so
    // the shortage has to be noticed while reading.
    Result<PackFile> file = PackFile::open(pack.path() / "stars.bin");
    ASSERT_TRUE(file);
    std::filesystem::resize_file(pack.path() / "stars.bin", cut);
    Result<StarCatalogue> r = read_star_catalogue(*file, pack.path() / "names.bin", 4);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), "stars.bin: unsupported or truncated");
  }
}

TEST(StarCatalogueFile, LoadPublishesOrKeepsTheSlot) {
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  test::TempFolder pack;
  // Starts from an empty slot, so the null further down shows that the failed load published
  // nothing.
  star_catalogue_slot().set(nullptr);

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(load_star_catalogue(pack.path()));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("korvane_cosmos::data star catalogue: stars.bin: No such file or directory"),
            std::string::npos)
      << log;
  EXPECT_EQ(star_catalogue(), nullptr);

  test::write_file(pack.path() / "stars.bin", test::stars_file({{}, {}, {}}));
  test::write_file(pack.path() / "names.bin", test::names_file({{2, {"Sol"}}}));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(load_star_catalogue(pack.path()));
  log = ::testing::internal::GetCapturedStderr();
  // However long it took.
  EXPECT_TRUE(std::regex_search(log, std::regex("korvane_cosmos::data 3 real stars loaded in [0-9]+\\.[0-9]s\n")))
      << log;
  std::shared_ptr<const StarCatalogue> loaded = star_catalogue();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name_text, "Sol");

  // 24 bytes, longer than the header, so the magic decides and not the length.
  test::write_file(pack.path() / "stars.bin", "KCSX" + std::string(20, '\0'));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(load_star_catalogue(pack.path()));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("star catalogue: stars.bin: not a star catalogue"), std::string::npos) << log;
  // Compares pointers: the very same object must still be there, not an equal one.
  EXPECT_EQ(star_catalogue(), loaded);  // a failed load keeps the previous catalogue
  star_catalogue_slot().set(nullptr);
}

TEST(StarCatalogueFile, FilesThatAreNoFilesAreNotRead) {
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  test::TempFolder pack;
  for (test::NotAFile kind : test::NOT_FILES) {
    // The previous round published a catalogue, which would hide a failed load's empty slot.
    star_catalogue_slot().set(nullptr);
    test::make_not_a_file(pack.path() / "stars.bin", kind);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_star_catalogue(pack.path())) << test::not_a_file_name(kind);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("korvane_cosmos::data star catalogue: stars.bin: not a regular file"), std::string::npos)
        << log;
    EXPECT_EQ(star_catalogue(), nullptr);

    // Without its names file the catalogue loads nameless.
    std::filesystem::remove_all(pack.path() / "stars.bin");
    test::write_file(pack.path() / "stars.bin", test::stars_file({{}, {}}));
    test::make_not_a_file(pack.path() / "names.bin", kind);
    EXPECT_TRUE(load_star_catalogue(pack.path())) << test::not_a_file_name(kind);
    ASSERT_TRUE(star_catalogue());
    EXPECT_EQ(star_catalogue()->star_count(), 2u);
    // Empty, without even a closing zero, just as when no names are given at all.
    EXPECT_TRUE(star_catalogue()->name_offset.empty());
    // remove_all also takes a directory with contents, and the next kind needs the path free.
    std::filesystem::remove_all(pack.path() / "names.bin");
  }
  star_catalogue_slot().set(nullptr);
}

TEST(StarCatalogueFile, UnplacedRecordsAreCountedInOneWarning) {
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  test::TempFolder pack;
  std::vector<StarFileRecord> records(5);
  // Stars 2 and 4 fail, so the warning below gives 2 twice: once as the number of records, once as
  // the first star's index.
  records[2].equatorial = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
  records[4].equatorial = {0, std::numeric_limits<float>::infinity(), 0};
  test::write_file(pack.path() / "stars.bin", test::stars_file(records));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(load_star_catalogue(pack.path()));
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string warning = "star catalogue: stars.bin: 2 records without a finite position skipped, the first star 2";
  const size_t at = log.find(warning);
  EXPECT_NE(at, std::string::npos) << log;
  // No names.bin was written either, so this also shows that its absence brings no warning with
  // this prefix.
  EXPECT_EQ(log.find("star catalogue:", at + 1), std::string::npos) << log;  // one warning for the file
  // Unplaced stars keep their index and are counted as loaded.
  EXPECT_NE(log.find("5 real stars loaded"), std::string::npos) << log;
  star_catalogue_slot().set(nullptr);
}

}  // namespace
}  // namespace kc
