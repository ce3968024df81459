/*
 * Checks how a data pack is found, judged and loaded, using temporary folders and raw manifest
 * text. parse_pack_manifest fills a DataPackInfo even from poor input and shows trouble as a false
 * complete flag or an absent texture; read_pack_manifest adds the file access and its warnings.
 * Later tests follow a program start: the environment gives a candidate list, choose_data_pack
 * ranks the packs, and load_data_pack publishes the winner and starts a loader thread. That last
 * step writes process-wide state, so its test empties the star slot at the end.
 */
#include "data/data_pack.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "base/process.h"
#include "data/pack_files.h"
#include "data/catalogues.h"
#include "data/star_catalogue.h"
#include "pack_fixture.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using test::EnvGuard;
using test::TempFolder;
using test::write_file;

// A manifest listing the given files (path, size) with the given version.
std::string manifest(std::string_view version, std::string_view files = "[]", std::string_view textures = "{}") {
  // Doubled braces are fmt's escape for a literal brace. The arguments go in unescaped, so files
  // and textures must already be JSON. With the defaults the pack needs no files and counts as
  // complete.
  return fmt::format(R"({{"version": "{}", "files": {}, "textures": {}}})", version, files, textures);
}

// The total is what the manifest claims, while completeness compares the claims with the disk. The
// two are judged apart: an entry whose path is 5 names no usable file, yet its size of 10 is
// added.
TEST(DataPack, ManifestFileListDecidesTotalAndCompleteness) {
  TempFolder pack;
  write_file(pack.path() / "stars.bin", std::string(10, 'x'));
  write_file(pack.path() / "sub/empty.bin", "");
  // Written beside the pack folder, so that the refusal of this path comes from the path rule and
  // not from a missing file.
  write_file(pack.path() / "../outside.bin", std::string(10, 'x'));
  struct Case {
    const char* files;
    uint64_t total;
    bool complete;
  };
  // A size counts only as a non-negative integer: -10 and 10.0 both read as 0, which disagrees
  // with the 10 bytes on disk. In the last row 10 + 18446744073709551615 would wrap to 9 in 64
  // bits, so the sum has to stop at UINT64_MAX.
  const Case cases[] = {
      {"[]", 0, true},
      {R"([{"path": "stars.bin", "size": 10}])", 10, true},
      {R"([{"path": "stars.bin", "size": 11}])", 11, false},
      {R"([{"path": "missing.bin", "size": 0}])", 0, false},
      {R"([{"path": "sub/empty.bin"}])", 0, true},       // a missing size passes for an empty file only
      {R"([{"path": "stars.bin"}])", 0, false},
      {R"([{"path": "stars.bin", "size": -10}])", 0, false},
      {R"([{"path": "stars.bin", "size": 10.0}])", 0, false},
      {R"([{"path": 5, "size": 10}])", 10, false},
      {R"([7, {"path": "stars.bin", "size": 10}])", 10, false},
      {R"([{"path": "sub", "size": 0}])", 0, false},     // a folder is no file
      // Paths that leave the pack fail even when the file exists.
      {R"([{"path": "../outside.bin", "size": 10}])", 10, false},
      {R"([{"path": "/etc/hostname", "size": 0}])", 0, false},
      {R"([{"path": "sub\\empty.bin", "size": 0}])", 0, false},
      // The system would stop reading the name at the NUL, at "stars.bin".
      {R"([{"path": "stars.bin\u0000junk", "size": 10}])", 10, false},
      {R"([{"path": "stars.bin\n", "size": 10}])", 10, false},
      {R"([{"path": "stars.bin", "size": 10}, {"path": "stars.bin", "size": 18446744073709551615}])",
       UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    std::optional<DataPackInfo> info = parse_pack_manifest(pack.path(), manifest("v", c.files));
    ASSERT_TRUE(info) << c.files;
    EXPECT_EQ(info->total_bytes, c.total) << c.files;
    EXPECT_EQ(info->complete, c.complete) << c.files;
  }
  fs::remove(pack.path() / "../outside.bin");
}

// Well-formed JSON gives an info here even when the top level is an array. A file list that is
// absent or an object cannot vouch for the pack, so complete stays false, unlike with an empty
// array, which states that no files are needed.
TEST(DataPack, ManifestWithoutFileListIsIncompleteAndVersionIsText) {
  TempFolder pack;
  struct Case {
    const char* text;
    const char* version;
  };
  const Case cases[] = {{"{}", ""}, {R"({"version": 2026, "files": {}})", ""}, {R"({"version": "x"})", "x"},
                        {"[1, 2]", ""}};
  for (const Case& c : cases) {
    std::optional<DataPackInfo> info = parse_pack_manifest(pack.path(), c.text);
    ASSERT_TRUE(info) << c.text;
    EXPECT_FALSE(info->complete) << c.text;
    EXPECT_EQ(info->total_bytes, 0u) << c.text;
    EXPECT_EQ(info->version, c.version) << c.text;
    EXPECT_EQ(info->folder, pack.path());
  }
}

TEST(DataPack, UnreadableManifestYieldsNothing) {
  TempFolder pack;
  EXPECT_FALSE(read_pack_manifest(pack.path()));  // missing
  // The first text ends in mid-object; the second is well structured, but its byte 0xff cannot
  // occur in UTF-8.
  for (std::string_view text : {std::string_view("{\"version\": "), std::string_view("{\"version\": \"\xff\"}")}) {
    write_file(pack.path() / "manifest.json", text);
    EXPECT_FALSE(read_pack_manifest(pack.path())) << text;
  }
  write_file(pack.path() / "manifest.json", manifest("1"));
  EXPECT_TRUE(read_pack_manifest(pack.path()));
}

TEST(DataPack, AManifestThatIsNoFileIsSkippedWithAWarning) {
  // Without colour no escape codes can split the text that the searches below look for.
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  TempFolder pack;
  const fs::path path = pack.path() / "manifest.json";
  for (test::NotAFile kind : test::NOT_FILES) {
    test::make_not_a_file(path, kind);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(read_pack_manifest(pack.path())) << test::not_a_file_name(kind);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("korvane_cosmos::data data pack: " + path.string() + ": not a regular file"),
              std::string::npos)
        << log;
  }
  fs::remove_all(path);
  // One byte past the limit is the smallest size that must be refused. A sparse file gets that
  // length without 64 MiB being written.
  test::make_sparse_file(path, PACK_TEXT_LIMIT + 1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(read_pack_manifest(pack.path()));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("data pack: " + path.string() + ": larger than the 64 MiB limit"), std::string::npos) << log;
  // A missing manifest is the common case and stays silent.
  fs::remove(path);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(read_pack_manifest(pack.path()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The order is that of the keys as written, before lowercasing: Earth (0x45), Mars (0x4d), earth
// (0x65), moon (0x6d). Keys that differ only in case stay separate entries, so two textures can
// share a name.
TEST(DataPack, TextureTableInByteOrderWithDefaults) {
  TempFolder pack;
  write_file(pack.path() / "maps/mars.png", "png");
  write_file(pack.path() / "maps/earth.png", "png");
  write_file(pack.path() / "../escape.png", "png");
  const std::string outside = (pack.path() / "maps/mars.png").string();  // absolute, inside the pack
  // Each field is checked by itself, so a wrong type costs only that field. mean is read by
  // position: [0.1, "x", 0.2, 9] keeps 0.1 and 0.2, takes the default 0.3 between them and ignores
  // the fourth value.
  const std::string textures = fmt::format(R"({{
    "earth": {{"files": {{"color": "maps/earth.png", "aux": "maps/none.png"}}, "credit": "NASA",
               "w": 4294967297, "gain": 0.5, "mean": [0.1, "x", 0.2, 9]}},
    "Mars": {{"files": {{"color": "maps/mars.png", "clouds": "{}", "ring": "maps/../maps/mars.png",
                         "aux": 3}}, "mean": [1], "gain": "2", "w": -4, "credit": 1}},
    "Earth": 7,
    "moon": {{"files": {{"color": "../escape.png"}}, "mean": 5, "w": 2.0}}
  }})",
                                           outside);
  std::optional<DataPackInfo> info = parse_pack_manifest(pack.path(), manifest("v", "[]", textures));
  // Removed before the first ASSERT, because a failed ASSERT leaves the test at once.
  fs::remove(pack.path() / "../escape.png");
  ASSERT_TRUE(info);
  ASSERT_EQ(info->textures.size(), 4u);
  // Upper-case letters sort first; Earth and earth both become earth.
  const char* names[] = {"earth", "mars", "earth", "moon"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(info->textures[i].name, names[i]);

  const PackTexture& big_earth = info->textures[0];  // not an object: every default
  EXPECT_FALSE(big_earth.color);
  EXPECT_EQ(big_earth.w, 0u);
  EXPECT_EQ(big_earth.gain, 1.0f);
  EXPECT_EQ(big_earth.mean, (std::array<float, 3>{0.3f, 0.3f, 0.3f}));

  const PackTexture& mars = info->textures[1];
  EXPECT_EQ(mars.color, pack.path() / "maps/mars.png");
  EXPECT_FALSE(mars.clouds);  // begins with "/"
  EXPECT_FALSE(mars.ring);    // holds ".."
  EXPECT_FALSE(mars.aux);     // not a string
  EXPECT_EQ(mars.mean, (std::array<float, 3>{1.0f, 0.3f, 0.3f}));
  EXPECT_EQ(mars.gain, 1.0f);
  EXPECT_EQ(mars.w, 0u);
  EXPECT_EQ(mars.credit, "");

  const PackTexture& earth = info->textures[2];
  EXPECT_EQ(earth.color, pack.path() / "maps/earth.png");
  EXPECT_FALSE(earth.aux);  // the file does not exist
  EXPECT_EQ(earth.credit, "NASA");
  EXPECT_EQ(earth.w, 1u);  // low 32 bits of 2^32 + 1
  EXPECT_EQ(earth.gain, 0.5f);
  EXPECT_EQ(earth.mean, (std::array<float, 3>{0.1f, 0.3f, 0.2f}));

  const PackTexture& moon = info->textures[3];
  EXPECT_FALSE(moon.color);
  EXPECT_EQ(moon.w, 0u);
  EXPECT_EQ(moon.mean, (std::array<float, 3>{0.3f, 0.3f, 0.3f}));
}

// A map named in the table that is there but no file is absent, with one
// warning naming it; a missing one is absent without a word.
TEST(DataPack, ATextureThatIsNoFileIsAbsentWithAWarning) {
  log::init(log::parse_filter("info"), log::ColourStyle::Never);
  TempFolder pack;
  const fs::path path = pack.path() / "earth.ktx";
  const std::string textures = R"({"earth": {"files": {"color": "earth.ktx", "clouds": "missing.ktx"}}})";
  for (test::NotAFile kind : test::NOT_FILES) {
    test::make_not_a_file(path, kind);
    ::testing::internal::CaptureStderr();
    std::optional<DataPackInfo> info = parse_pack_manifest(pack.path(), manifest("v", "[]", textures));
    const std::string log = ::testing::internal::GetCapturedStderr();
    fs::remove_all(path);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->textures.size(), 1u);
    EXPECT_FALSE(info->textures[0].color) << test::not_a_file_name(kind);
    EXPECT_FALSE(info->textures[0].clouds);
    EXPECT_NE(log.find("korvane_cosmos::data data pack: " + path.string() + ": not a regular file\n"),
              std::string::npos)
        << log;
    // One newline means one line of output, which proves that missing.ktx was passed over in
    // silence.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

// The rule looks at the text alone, not at the disk. Two dots in a row are refused wherever they
// stand, so even a..b fails. Bytes from 0x80 up pass, so the test for control characters must not
// take them for negative chars.
TEST(DataPack, PackRelativePathRule) {
  struct Case {
    std::string_view path;
    bool inside;
  };
  // The sv suffix keeps the full length; read as a plain C string, the first NUL row would end at
  // stars.bin and pass.
  const Case cases[] = {{"stars.bin", true},   {"maps/earth.png", true}, {"", true},
                        {"/etc/passwd", false}, {"../../x", false},      {"a/../b", false},
                        {"a..b", false},        {"maps\\earth.png", false},
                        // Control characters, the NUL first among them.
                        {"stars.bin\0junk"sv, false}, {"\0"sv, false}, {"a\tb", false}, {"a\x1f", false},
                        {"a\x7f", false}, {"caf\xc3\xa9/\xce\xb1.bin", true}};
  for (const Case& c : cases) EXPECT_EQ(is_pack_relative_path(c.path), c.inside) << testing::PrintToString(c.path);
}

// A matching DATA_VERSION outweighs completeness: the incomplete pack of this version beats a
// complete 1.0. Completeness decides between packs equal in version, as b over c shows, and on a
// full tie the earliest stays, so callers must list packs in order of preference.
TEST(DataPack, ChoiceByScoreKeepsCandidateOrderOnTies) {
  auto pack = [](const char* folder, const char* version, bool complete) {
    DataPackInfo p;
    p.folder = folder;
    p.version = version;
    p.complete = complete;
    return p;
  };
  struct Case {
    std::vector<DataPackInfo> packs;
    const char* chosen;
  };
  const Case cases[] = {
      {{pack("other-complete", "1.0", true), pack("mine-incomplete", DATA_VERSION, false)}, "mine-incomplete"},
      {{pack("a", DATA_VERSION, true), pack("b", DATA_VERSION, true)}, "a"},
      {{pack("a", "1", false), pack("b", "2", false)}, "a"},
      {{pack("a", "1", false), pack("b", DATA_VERSION, true), pack("c", DATA_VERSION, false)}, "b"},
      {{pack("only", "", false)}, "only"},
  };
  for (const Case& c : cases) {
    const DataPackInfo* chosen = choose_data_pack(c.packs);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->folder, c.chosen);
  }
  EXPECT_EQ(choose_data_pack({}), nullptr);
}

// The XDG Base Directory rules: an empty or relative XDG_DATA_HOME counts as
// unset, and so does an empty KORVANE_DATA.
TEST(DataPack, DataFoldersFromTheEnvironment) {
  remember_executable_path();
  const fs::path exe_dir = executable_path().parent_path();
  struct Case {
    const char* xdg;
    const char* home;
    const char* data;
    const char* root;
    fs::path first;  // of the candidates
  };
  // The fallback runs from XDG_DATA_HOME to HOME and then to ./data, which has no korvane-cosmos
  // part. KORVANE_DATA follows another rule: a relative packs/mine is taken as it stands, and it
  // changes the first candidate but not the root.
  const Case cases[] = {
      {"/x", "/h", nullptr, "/x/korvane-cosmos/data", exe_dir / "data"},
      {"", "/h", nullptr, "/h/.local/share/korvane-cosmos/data", exe_dir / "data"},
      {"x", "/h", nullptr, "/h/.local/share/korvane-cosmos/data", exe_dir / "data"},
      {"./x", nullptr, nullptr, "./data", exe_dir / "data"},
      {nullptr, "/h", nullptr, "/h/.local/share/korvane-cosmos/data", exe_dir / "data"},
      {nullptr, nullptr, nullptr, "./data", exe_dir / "data"},
      {"/x", "/h", "", "/x/korvane-cosmos/data", exe_dir / "data"},
      {"/x", "/h", "packs/mine", "/x/korvane-cosmos/data", "packs/mine"},
      {"/x", "/h", "/packs/mine", "/x/korvane-cosmos/data", "/packs/mine"},
  };
  for (const Case& c : cases) {
    EnvGuard xdg("XDG_DATA_HOME", c.xdg);
    EnvGuard home("HOME", c.home);
    EnvGuard data("KORVANE_DATA", c.data);
    const std::string what = fmt::format("XDG_DATA_HOME={} HOME={} KORVANE_DATA={}", c.xdg ? c.xdg : "(unset)",
                                         c.home ? c.home : "(unset)", c.data ? c.data : "(unset)");
    EXPECT_EQ(user_data_root(), fs::path(c.root)) << what;
    const std::vector<fs::path> candidates = data_pack_candidates();
    ASSERT_FALSE(candidates.empty()) << what;
    EXPECT_EQ(candidates.front(), c.first) << what;
    EXPECT_EQ(candidates.back(), fs::path(c.root) / DATA_VERSION) << what;
  }
}

TEST(DataPack, CandidatesInOrder) {
  EnvGuard xdg("XDG_DATA_HOME", "/x");
  {
    EnvGuard data("KORVANE_DATA", "/packs/mine");
    std::vector<fs::path> c = data_pack_candidates();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c.front(), "/packs/mine");
    EXPECT_EQ(c.back(), fs::path("/x/korvane-cosmos/data") / DATA_VERSION);
  }
  EnvGuard data("KORVANE_DATA", nullptr);
  remember_executable_path();
  const fs::path exe_dir = executable_path().parent_path();
  // Paths compare by spelling, element by element, so the ".." must still be there; a normalised
  // path to the same folder would not be equal.
  EXPECT_EQ(data_pack_candidates(),
            (std::vector<fs::path>{exe_dir / "data", exe_dir / ".." / "share" / "korvane-cosmos" / "data",
                                   fs::path("/x/korvane-cosmos/data") / DATA_VERSION}));
}

// A complete pack of another version under KORVANE_DATA loses to an
// incomplete pack of this build's version in the per-user folder; the chosen
// pack is published and its catalogues load on the loader thread.
TEST(DataPack, LoadChoosesPublishesAndStartsTheLoader) {
  TempFolder env_pack, user;
  write_file(env_pack.path() / "manifest.json", manifest("1999.1.1"));
  const fs::path mine = user.path() / "korvane-cosmos/data" / DATA_VERSION;
  // The 99 bytes listed are not the true size of stars.bin, so the pack is incomplete. Its two
  // stars load all the same: completeness does not block loading.
  write_file(mine / "manifest.json", manifest(DATA_VERSION, R"([{"path": "stars.bin", "size": 99}])"));
  write_file(mine / "stars.bin", test::stars_file({{}, {}}));
  EnvGuard data("KORVANE_DATA", env_pack.path().c_str());
  EnvGuard xdg("XDG_DATA_HOME", user.path().c_str());

  // Read before the load, since the loader thread may move the counter at once and a later read
  // would miss the change.
  const uint32_t generation = CATALOGUE_GENERATION.load();
  load_data_pack();
  std::shared_ptr<const DataPackInfo> info = data_pack_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->folder, mine);
  EXPECT_EQ(info->version, DATA_VERSION);
  EXPECT_FALSE(info->complete);
  // Waits at most 500 times 10 ms, about 5 seconds. The checks below rely on the star catalogue
  // being in its slot by the time the counter moves.
  for (int i = 0; i < 500 && CATALOGUE_GENERATION.load() == generation; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(CATALOGUE_GENERATION.load(), generation);
  ASSERT_TRUE(star_catalogue());
  EXPECT_EQ(star_catalogue()->star_count(), 2u);
  // The slot outlives the test, so it is emptied to keep these two stars out of later ones.
  star_catalogue_slot().set(nullptr);
}

}  // namespace
}  // namespace kc
