/*
 * Runs data pack downloads against a loopback HTTPS server and checks the files left on disk, the
 * statuses reported and the requests made. Most tests build a Fixture, publish a manifest with its
 * files, prepare the folders and then call run(), which hands a job to run_data_download and
 * returns the final status. Statuses, reloads and server hits add up over repeated runs of one
 * fixture, so a second run is judged by the sums. The last tests call the path, digest and version
 * helpers directly, or set the process-wide status themselves.
 */
#include "data/data_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "data/data_download_job.h"
#include "data/data_pack.h"
#include "loopback_https.h"
#include "pack_fixture.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using testing::folder_names;
using testing::LoopbackHttps;
using testing::read_all;
using testing::sha256_of;
using test::write_file;

// A release server with a data pack, the per-user root and one other pack
// folder, and the status changes and reloads of one download.
struct Fixture {
  LoopbackHttps server;
  // Declared before the paths because their initialisers read it, and members are initialised in
  // order of declaration.
  test::TempFolder dir;
  fs::path root = dir.path() / "user";
  fs::path other_pack = dir.path() / "other";
  // Equals the job's data_root joined with its data_version, so a test that changes root has to
  // change this too.
  fs::path install = root / "2026.10.1";
  std::vector<DataStatus> states;
  int reloads = 0;
  // The text published last, kept so that the installed manifest can be compared with it byte for
  // byte.
  std::string manifest;

  // Serves only the files it is given. A file that the manifest lists but the map lacks is how
  // tests get a failed fetch, or leave room for a handler of their own.
  void publish(const std::string& manifest_text, const std::map<std::string, std::string>& files) {
    manifest = manifest_text;
    server.serve("/data/2026.10.1/manifest.json", manifest);
    for (const auto& [path, bytes] : files) server.serve("/data/2026.10.1/" + path, bytes);
  }
  int hits(const std::string& path) { return server.hits("/data/2026.10.1/" + path); }

  // Builds the job from the current members on each call, so a test may change root or install
  // beforehand. The callbacks refer to this fixture, which outlives the call because the download
  // runs to its end inside it.
  DataStatus run() {
    DataDownloadJob job{
        .data_base = server.url("/data/2026.10.1/"),
        .data_root = root,
        .data_version = "2026.10.1",
        .candidates = {other_pack, install},
        .publish = [this](DataStatus s) { states.push_back(std::move(s)); },
        .reload = [this] { ++reloads; },
    };
    return run_data_download(server.client(), job);
  }
  std::string failure(const DataStatus& s) {
    const auto* f = s.get<DataStatus::Failed>();
    // A text that matches no expected failure, so a download that wrongly succeeds fails the
    // comparison with a readable message.
    return f ? f->message : "(no failure)";
  }
};

// Partial files a download left in a folder, under any name.
std::vector<std::string> partial_files(const fs::path& folder) {
  std::vector<std::string> found;
  // Looks for ".part" anywhere in the name, so a name with a further suffix, such as
  // "stars.part.Stale123", counts too.
  for (const std::string& name : folder_names(folder))
    if (name.find(".part") != std::string::npos) found.push_back(name);
  return found;
}

// Makes one manifest entry with the true size and digest of the bytes: entry("LICENSE", "free",
// false) gives {"path":"LICENSE","size":4}. The path is not escaped, so tests that need odd
// characters write their entry by hand.
std::string entry(const std::string& path, const std::string& bytes, bool with_digest = true) {
  std::string e = R"({"path":")" + path + R"(","size":)" + std::to_string(bytes.size());
  if (with_digest) e += R"(,"sha256":")" + sha256_of(bytes) + "\"";
  return e + "}";
}

TEST(DataDownload, InstallsThePackWithProgressAndReloads) {
  Fixture f;
  std::string stars(200000, 's'), earth(70000, 'e'), license = "free";
  f.publish(R"({"version":"2026.10.1","files":[)" + entry("stars.bin", stars) + "," + entry("textures/earth.tex", earth) +
                "," + entry("LICENSE", license, false) + "]}",
            {{"stars.bin", stars}, {"textures/earth.tex", earth}, {"LICENSE", license}});
  // Other versions and a user's folder go; plain files and a link's target stay.
  write_file(f.root / "2025.1.0" / "stars.bin", "old");
  write_file(f.root / "mine" / "keep.txt", "x");
  write_file(f.root / "notes.txt", "plain file");
  write_file(f.dir.path() / "elsewhere" / "precious.txt", "untouched");
  // The cleanup has to remove the link itself without following it: "linked" is missing from the
  // list below, while precious.txt keeps its text.
  fs::create_directory_symlink(f.dir.path() / "elsewhere", f.root / "linked");

  DataStatus last = f.run();
  ASSERT_TRUE(last.is<DataStatus::Done>()) << f.failure(last);
  EXPECT_EQ(f.reloads, 1);
  EXPECT_EQ(read_all(f.install / "stars.bin"), stars);
  EXPECT_EQ(read_all(f.install / "textures" / "earth.tex"), earth);
  EXPECT_EQ(read_all(f.install / "LICENSE"), license);
  EXPECT_EQ(read_all(f.install / "manifest.json"), f.manifest);
  EXPECT_FALSE(fs::exists(f.install / "stars.part"));
  EXPECT_FALSE(fs::exists(f.install / "textures" / "earth.part"));

  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(f.root)) left.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"2026.10.1", "notes.txt"}));
  EXPECT_EQ(read_all(f.dir.path() / "elsewhere" / "precious.txt"), "untouched");

  // Progress: every block, then each finished file at its listed size, then Done.
  uint64_t total = stars.size() + earth.size() + license.size();
  // Three finished files and Done make four statuses; a fifth shows that progress also comes while
  // a file is still arriving.
  ASSERT_GE(f.states.size(), 5u);
  uint64_t previous = 0;
  // Leaves out the final status, which is Done. The bytes done count across files, so they must
  // not fall back when the next file starts; the total is 200000 + 70000 + 4 = 270004 from the
  // first status on.
  for (size_t i = 0; i + 1 < f.states.size(); ++i) {
    const auto* d = f.states[i].get<DataStatus::Downloading>();
    ASSERT_NE(d, nullptr) << i;
    EXPECT_EQ(d->total, total);
    EXPECT_GE(d->done, previous);
    previous = d->done;
  }
  const auto* finished = f.states[f.states.size() - 2].get<DataStatus::Downloading>();
  EXPECT_EQ(finished->file, "LICENSE");
  EXPECT_EQ(finished->done, total);
  EXPECT_TRUE(f.states.back().is<DataStatus::Done>());

  // Again: present files are kept without a request, the one without a digest is fetched.
  f.run();
  // Hits count both runs: 1 means that the second run accepted the file on disk by its digest.
  // LICENSE has no digest to check it against, hence its 2.
  EXPECT_EQ(f.hits("stars.bin"), 1);
  EXPECT_EQ(f.hits("textures/earth.tex"), 1);
  EXPECT_EQ(f.hits("LICENSE"), 2);
}

TEST(DataDownload, CopiesAFileFromAnotherPackFolder) {
  Fixture f;
  std::string stars(1000, 's');
  f.publish(R"({"files":[)" + entry("stars.bin", stars) + "]}", {{"stars.bin", stars}});
  write_file(f.other_pack / "stars.bin", stars);
  ASSERT_TRUE(f.run().is<DataStatus::Done>());
  // The server has the file too, so only the absence of a request proves that it came from the
  // other folder.
  EXPECT_EQ(f.hits("stars.bin"), 0);
  EXPECT_EQ(read_all(f.install / "stars.bin"), stars);
}

TEST(DataDownload, ACopyReplacesALinkPlantedAtTheTarget) {
  Fixture f;
  std::string stars(1000, 's');
  f.publish(R"({"files":[)" + entry("stars.bin", stars) + "]}", {{"stars.bin", stars}});
  write_file(f.other_pack / "stars.bin", stars);
  write_file(f.dir.path() / "victim.txt", "mine");
  fs::create_directories(f.install);
  // Writing through this link would overwrite victim.txt, so the copy has to replace the link
  // instead of opening it.
  fs::create_symlink(f.dir.path() / "victim.txt", f.install / "stars.bin");
  ASSERT_TRUE(f.run().is<DataStatus::Done>());
  EXPECT_EQ(f.hits("stars.bin"), 0);
  EXPECT_EQ(read_all(f.dir.path() / "victim.txt"), "mine");
  // Uses symlink_status because is_regular_file on the path alone follows links and would accept a
  // link to a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.install / "stars.bin")));
  EXPECT_EQ(read_all(f.install / "stars.bin"), stars);
  EXPECT_FALSE(fs::exists(f.install / "stars.part"));
}

TEST(DataDownload, FailuresStopWithTheirTexts) {
  std::string good(5000, 'g'), bad(5000, 'b');
  struct Case {
    const char* name;
    std::string manifest;
    // Only the start of the expected text, since some messages go on with details from the
    // transfer.
    std::string failure;
  };
  // Each case breaks one thing. For "checksum" the size of 5000 is right and only the digest
  // belongs to other bytes; for "length" the digest is right and the size is one short. Most cases
  // list ok.bin first, to show that files before the bad entry are still installed.
  const Case cases[] = {
      {"checksum", R"({"files":[)" + entry("ok.bin", good) + R"(,{"path":"bad.bin","size":5000,"sha256":")" +
                       sha256_of(good) + "\"}]}",
       "bad.bin is corrupted (checksum mismatch) - try again later"},
      {"climbs out", R"({"files":[)" + entry("ok.bin", good) + R"(,{"path":"a/../../x","size":1}]})",
       "Refusing an unsafe path in the data manifest"},
      {"empty component", R"({"files":[)" + entry("ok.bin", good) + R"(,{"path":"a//b","size":1}]})",
       "Refusing an unsafe path in the data manifest"},
      // The system would take the name only up to the NUL: "ok.bin", whose digest matches.
      {"NUL", R"({"files":[)" + entry("ok.bin", good) + R"(,{"path":"ok.bin\u0000.x","size":5000,"sha256":")" +
                  sha256_of(good) + "\"}]}",
       "Refusing an unsafe path in the data manifest"},
      {"control character", R"({"files":[)" + entry("ok.bin", good) + R"(,{"path":"ok\u001b.bin","size":5000}]})",
       "Refusing an unsafe path in the data manifest"},
      {"no path", R"({"files":[)" + entry("ok.bin", good) + R"(,{"size":1}]})", "bad manifest entry"},
      {"length", R"({"files":[)" + entry("ok.bin", good) + R"(,{"path":"bad.bin","size":4999,"sha256":")" +
                     sha256_of(bad) + "\"}]}",
       "Downloading bad.bin failed: 5000 bytes arrived, the manifest lists 4999"},
      {"missing", R"({"files":[)" + entry("ok.bin", good) + "," + entry("gone.bin", good) + "]}",
       "Downloading gone.bin failed: "},
      {"no list", R"({"files":{}})", "The data manifest has no file list"},
      {"not json", "{\"files\": [}", "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 column 12"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.publish(c.manifest, {{"ok.bin", good}, {"bad.bin", bad}});
    // An older version that must survive: other folders are cleared only after a download has
    // succeeded, so a failure leaves the user with the old pack.
    write_file(f.root / "2025.1.0" / "stars.bin", "old");
    DataStatus last = f.run();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(f.failure(last).rfind(c.failure, 0), 0u) << c.name << ": " << f.failure(last);
    EXPECT_EQ(f.reloads, 0) << c.name;
    // The manifest must not appear in the install folder after a failure, or an incomplete pack
    // would look finished.
    EXPECT_FALSE(fs::exists(f.install / "manifest.json")) << c.name;
    // When the manifest itself cannot be used, the install folder may never have been made.
    if (fs::exists(f.install)) {
      EXPECT_TRUE(partial_files(f.install).empty()) << c.name;
    }
    EXPECT_TRUE(fs::exists(f.root / "2025.1.0")) << c.name;
    // Holds for the unsafe paths as well: a path is judged when its entry is reached, after ok.bin
    // has been installed.
    if (c.manifest.find("ok.bin") != std::string::npos) {
      EXPECT_EQ(read_all(f.install / "ok.bin"), good) << c.name;
    }
  }

  // Nothing is published here, so the request for the manifest fails, which has its own opening
  // text without a file name.
  Fixture unpublished;
  EXPECT_EQ(unpublished.failure(unpublished.run()).rfind("Data download failed: ", 0), 0u);
}

// A file where the install needs a folder stops it with a text that names
// the place, not only the system's word for it.
TEST(DataDownload, AFileInTheWayOfAFolderIsNamed) {
  std::string good(5000, 'g');
  struct Case {
    const char* name;
    const char* file_at;     // below the per-user root
    const char* named;       // below the per-user root
  };
  const Case cases[] = {
      {"install folder", "2026.10.1", "2026.10.1"},
      {"folder of a file", "2026.10.1/textures", "2026.10.1/textures"},
      {"folder of a folder", "2026.10.1/textures/hd", "2026.10.1/textures/hd"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.publish(R"({"files":[)" + entry("ok.bin", good) + "," + entry("textures/hd/earth.tex", good) + "]}",
              {{"ok.bin", good}, {"textures/hd/earth.tex", good}});
    write_file(f.root / c.file_at, "in the way");
    DataStatus last = f.run();
    // Compared in full, because the path in front of the system's text is what this test is about.
    EXPECT_EQ(f.failure(last), (f.root / c.named).string() + ": Not a directory") << c.name;
    // The file in the way may belong to the user, so the download must leave it alone instead of
    // making room.
    EXPECT_EQ(read_all(f.root / c.file_at), "in the way") << c.name;
    EXPECT_EQ(f.reloads, 0) << c.name;
  }
}

// The Updates page shows a failure only while it is the last status; the log
// keeps it, once.
TEST(DataDownload, AFailureLeavesOneWarningLine) {
  std::string good(5000, 'g');
  Fixture f;
  f.publish(R"({"files":[)" + entry("ok.bin", good) + "," + entry("gone.bin", good) + "]}", {{"ok.bin", good}});
  ::testing::internal::CaptureStderr();
  DataStatus last = f.run();
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string reason = f.failure(last);
  ASSERT_EQ(reason.rfind("Downloading gone.bin failed: ", 0), 0u) << reason;
  size_t lines = 0, warnings = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    ++lines;
    // Adds 1 only if the level and the full reason stand on the same line. Together with the line
    // count below, this rules out a second report in other words.
    warnings += line.find("WARN") != std::string::npos &&
                line.find("korvane_cosmos::data data download: " + reason) != std::string::npos;
  }
  EXPECT_EQ(warnings, 1u) << log;
  EXPECT_EQ(lines, 1u) << log;

  // A download that succeeds says nothing.
  f.publish(R"({"files":[)" + entry("ok.bin", good) + "]}", {{"ok.bin", good}});
  ::testing::internal::CaptureStderr();
  // Runs in the folder that the failed download left behind, with gone.bin no longer listed.
  ASSERT_TRUE(f.run().is<DataStatus::Done>());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(DataDownload, ADroppedConnectionFailsTheFileAndKeepsTheInstalledOnes) {
  Fixture f;
  std::string good(5000, 'g');
  // cut.bin is listed without a digest, so the failure has to come from the broken transfer and
  // not from a checksum.
  f.publish(R"({"files":[)" + entry("ok.bin", good) + R"(,{"path":"cut.bin","size":100000}]})", {{"ok.bin", good}});
  f.server.server().Get("/data/2026.10.1/cut.bin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
      // The first call, at offset 0, sends 50000 of the announced 100000 bytes; the next starts at
      // 50000 and ends the response there.
      if (offset > 0) return false;  // closes the connection mid-body
      std::string half(50000, 'c');
      return sink.write(half.data(), half.size());
    });
  });
  DataStatus last = f.run();
  EXPECT_EQ(f.failure(last).rfind("Downloading cut.bin failed: ", 0), 0u) << f.failure(last);
  EXPECT_EQ(read_all(f.install / "ok.bin"), good);
}

TEST(DataDownload, PartialFilesOfAnEarlierRunGoAndALinkThereIsNotFollowed) {
  Fixture f;
  std::string stars(3000, 's');
  f.publish(R"({"files":[)" + entry("stars.bin", stars) + "]}", {{"stars.bin", stars}});
  write_file(f.dir.path() / "victim.txt", "mine");
  fs::create_directories(f.install);
  // stars.part is the plain partial name for stars.bin. A download that opened it through the link
  // would overwrite victim.txt.
  fs::create_symlink(f.dir.path() / "victim.txt", f.install / "stars.part");
  // Leftovers with a suffix after the usual name; a run has to clear these too, not only the plain
  // partial name.
  write_file(f.install / "stars.part.Stale123", "left by a run that crashed");
  write_file(f.install / "manifest.json.Stale123", "{");
  ASSERT_TRUE(f.run().is<DataStatus::Done>());
  EXPECT_EQ(read_all(f.dir.path() / "victim.txt"), "mine");
  EXPECT_EQ(read_all(f.install / "stars.bin"), stars);
  // The exact list shows that the link and both leftovers are gone, and that this run left no
  // partial file of its own.
  EXPECT_EQ(folder_names(f.install), (std::vector<std::string>{"manifest.json", "stars.bin"}));
}

TEST(DataDownload, AFileIsStoppedAsSoonAsItOutgrowsItsListedSize) {
  Fixture f;
  f.publish(R"({"files":[)" + entry("stars.bin", std::string(1000, 'z')) + "]}", {});
  // A small gzip answer that decodes to 8 MiB.
  const std::string bomb = testing::gzip(std::string(8 << 20, 'z'));
  // Replaces the plain file that publish would serve. The compressed body is small, so only
  // counting the decoded bytes can reveal that it outgrows 1000.
  f.server.server().Get("/data/2026.10.1/stars.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(bomb, "application/octet-stream");
  });
  DataStatus last = f.run();
  const std::string failure = f.failure(last);
  EXPECT_EQ(failure.rfind("Downloading stars.bin failed: ", 0), 0u) << failure;
  // How many bytes had arrived when the download stopped depends on the block size, so only the
  // end of the text is fixed.
  EXPECT_TRUE(failure.ends_with(" bytes arrived, the manifest lists 1000")) << failure;
  uint64_t most = 0;
  for (const DataStatus& s : f.states)
    if (const auto* d = s.get<DataStatus::Downloading>()) most = std::max(most, d->done);
  // The excess must not be reported as progress either: no status may show more than the listed
  // 1000 bytes.
  EXPECT_LE(most, 1000u);
  EXPECT_TRUE(partial_files(f.install).empty());
}

// Listed sizes whose sum passes 2^64 would wrap to a small total (here
// 1000000, against which the first file alone would show 800 %): the manifest
// is refused before anything is fetched or made.
TEST(DataDownload, AManifestWhoseSizesWrapIsRefusedBeforeAnyDownload) {
  Fixture f;
  const std::string stars(8000000, 's');
  // The size of huge.bin is 2^64 - 7000000, which fits in 64 bits by itself. Only adding the
  // 8000000 of stars.bin passes the limit, so checking each size alone would not catch it.
  f.publish(R"({"files":[)" + entry("stars.bin", stars) + R"(,{"path":"huge.bin","size":18446744073702551616}]})",
            {{"stars.bin", stars}});
  DataStatus last = f.run();
  EXPECT_EQ(f.failure(last),
            "The data manifest is broken: its file sizes add up to more than 18446744073709551615 bytes");
  // Unlike an unsafe path, which stops the download at its entry, a broken sum is found before the
  // first file is requested.
  EXPECT_EQ(f.hits("stars.bin"), 0);
  EXPECT_EQ(f.hits("huge.bin"), 0);
  EXPECT_FALSE(fs::exists(f.install));
  for (const DataStatus& s : f.states) EXPECT_FALSE(s.is<DataStatus::Downloading>());
  EXPECT_EQ(f.reloads, 0);
}

// The total holds the listed sizes: a file listed without one (here sent
// gzip-encoded, decoding to more than the rest together) adds nothing to the
// bytes done, so the progress never passes the total.
TEST(DataDownload, ProgressCountsOnlyTheBytesTheTotalCounts) {
  Fixture f;
  const std::string stars(1000, 's'), notes(300000, 'n');
  // NOTES has a digest but no size, and it comes first, so any of its 300000 bytes counted as done
  // would pass the total of 1000 at once.
  f.publish(R"({"files":[{"path":"NOTES","sha256":")" + sha256_of(notes) + R"("},)" + entry("stars.bin", stars) + "]}",
            {{"stars.bin", stars}});
  // The digest in the manifest is that of the decoded text, which is also what must end up on
  // disk.
  const std::string encoded = testing::gzip(notes);
  f.server.server().Get("/data/2026.10.1/NOTES", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(encoded, "application/octet-stream");
  });
  DataStatus last = f.run();
  ASSERT_TRUE(last.is<DataStatus::Done>()) << f.failure(last);
  EXPECT_EQ(read_all(f.install / "NOTES"), notes);
  size_t shown = 0;
  for (const DataStatus& s : f.states) {
    if (const auto* d = s.get<DataStatus::Downloading>()) {
      EXPECT_EQ(d->total, stars.size());
      EXPECT_LE(d->done, d->total) << d->file;
      ++shown;
    }
  }
  EXPECT_GE(shown, 3u);
}

TEST(DataDownload, TwoDownloadsOfOnePackAtOnceLeaveWholeFiles) {
  Fixture f;
  std::string stars(300000, '\0');
  // A repeat length of 241, a prime, keeps blocks at power-of-two offsets from looking alike, so a
  // block written to the wrong place changes the content.
  for (size_t i = 0; i < stars.size(); ++i) stars[i] = static_cast<char>(i % 241);
  std::string license = "free";
  const std::string manifest = R"({"files":[)" + entry("stars.bin", stars) + "," + entry("LICENSE", license) + "]}";
  f.publish(manifest, {{"stars.bin", stars}, {"LICENSE", license}});
  // The same pack from a server whose stars.bin breaks off after a third.
  f.server.serve("/broken/2026.10.1/manifest.json", manifest);
  f.server.server().Get("/broken/2026.10.1/stars.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(stars.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // 300000 / 3 = 100000: the response sends bytes up to there, and
                               // the next call, at offset 100000, returns false and breaks off.
                               size_t cut = stars.size() / 3;
                               return offset < cut && sink.write(stars.data() + offset, cut - offset);
                             });
  });
  const std::string old_stars(250000, 'o');

  for (const std::string& order : testing::TWO_RUN_ORDERS) {
    // Each order starts with an outdated stars.bin and no manifest, so the result cannot be left
    // over from the previous round.
    write_file(f.install / "stars.bin", old_stars);
    fs::remove(f.install / "manifest.json");
    // Optional, so that a run that never returned can be told from one that returned a status.
    std::optional<DataStatus> last[2];
    // Each download stops after the first block of stars.bin until it is let go.
    auto download_from = [&](int which, const char* base) {
      // which and base are copied because they are parameters of the outer lambda and are gone
      // once it returns; the rest is captured by reference and outlives the runs.
      return [&, which, base](const std::function<void()>& hold) {
        DataDownloadJob job{
            .data_base = f.server.url(base),
            .data_root = f.root,
            .data_version = "2026.10.1",
            .candidates = {},
            .publish =
                [&](const DataStatus& s) {
                  const auto* d = s.get<DataStatus::Downloading>();
                  // hold is called from inside the status callback, so the download stands still
                  // with stars.bin partly written while the other one proceeds.
                  if (d && d->file == "stars.bin" && d->done > 0) hold();
                },
            .reload = {},
        };
        last[which] = run_data_download(f.server.client(), job);
      };
    };
    testing::run_in_order(order, download_from(0, "/data/2026.10.1/"), download_from(1, "/broken/2026.10.1/"));

    ASSERT_TRUE(last[0] && last[1]) << order;
    // Only the download from the intact server has a fixed result. The other must leave the files
    // whole, but its own status is not checked.
    EXPECT_TRUE(last[0]->is<DataStatus::Done>()) << order << ": " << f.failure(*last[0]);
    // Compared with == inside EXPECT_TRUE so that a failure prints the file size and not 300000
    // bytes of content.
    EXPECT_TRUE(read_all(f.install / "stars.bin") == stars) << order << ": " << fs::file_size(f.install / "stars.bin")
                                                            << " bytes";
    EXPECT_EQ(read_all(f.install / "manifest.json"), manifest) << order;
    EXPECT_EQ(folder_names(f.install), (std::vector<std::string>{"LICENSE", "manifest.json", "stars.bin"})) << order;
  }
}

TEST(DataDownload, AFolderLinkInsideTheInstallFolderIsRefused) {
  std::string good(5000, 'g'), evil(3000, 'e');
  struct Case {
    const char* path;     // in the manifest
    const char* link_at;  // below the install folder, a link to a folder outside
    const char* failure;
  };
  // The link stands once directly in the install folder and once a level deeper, so checking only
  // the first folder of a path is not enough.
  const Case cases[] = {
      {"sub/evil.bin", "sub", "Refusing sub/evil.bin: its folder sub is a symbolic link"},
      {"textures/sub/evil.bin", "textures/sub", "Refusing textures/sub/evil.bin: its folder textures/sub is a symbolic link"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.publish(R"({"files":[)" + entry("ok.bin", good) + "," + entry(c.path, evil) + "]}",
              {{"ok.bin", good}, {c.path, evil}});
    fs::path outside = f.dir.path() / "outside";
    write_file(outside / "keep.txt", "mine");
    fs::path link = f.install / c.link_at;
    // Makes the real folders above the link; for "textures/sub" that is textures, which the
    // download may pass through.
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(outside, link);

    DataStatus last = f.run();
    EXPECT_EQ(f.failure(last), c.failure) << c.path;
    EXPECT_EQ(folder_names(outside), std::vector<std::string>{"keep.txt"}) << c.path;
    EXPECT_EQ(read_all(f.install / "ok.bin"), good) << c.path;
    EXPECT_FALSE(fs::exists(f.install / "manifest.json")) << c.path;
    // The folder is checked before the request, so nothing is fetched for a place that will be
    // refused.
    EXPECT_EQ(f.hits(c.path), 0) << c.path;
  }
}

TEST(DataDownload, ARelativeDataRootKeepsItsOtherFolders) {
  Fixture f;
  // An empty list is valid: the download finishes and installs the manifest alone.
  f.publish(R"({"files":[]})", {});
  // Relative paths follow the working directory of the whole process, so the root "data" below
  // means a folder inside the temporary one.
  fs::current_path(f.dir.path());
  f.root = "data";
  f.install = f.root / "2026.10.1";
  write_file(f.root / "someone-elses" / "file", "x");
  ASSERT_TRUE(f.run().is<DataStatus::Done>());
  // Other folders go when the root is absolute, as in the first test, but stay when it is
  // relative. The check uses the full path, so it does not depend on the working directory.
  EXPECT_TRUE(fs::exists(f.dir.path() / "data" / "someone-elses" / "file"));
  EXPECT_TRUE(fs::exists(f.dir.path() / "data" / "2026.10.1" / "manifest.json"));
}

TEST(DataDownload, PathRulesAndHelpers) {
  for (const char* safe : {"stars.bin", "textures/earth.tex", "LICENSE", "a.b/c"})
    EXPECT_TRUE(download_path_is_safe(safe)) << safe;
  // Refused are empty, absolute and backslash paths, and those with an empty, "." or ".."
  // component; a trailing slash counts as an empty last component.
  for (const char* unsafe : {"", "/etc/passwd", "a/../b", "..", "a\\b", "a//b", "a/", ".", "./a", "a/./b"})
    EXPECT_FALSE(download_path_is_safe(unsafe)) << unsafe;
  // The extension is replaced, or added if there is none, and the folder stays, so the partial
  // file lies beside its target.
  EXPECT_EQ(partial_path("textures/earth.tex"), fs::path("textures/earth.part"));
  EXPECT_EQ(partial_path("LICENSE"), fs::path("LICENSE.part"));

  EXPECT_EQ(release_base_url("https://h/kc/latest.json"), "https://h/kc");
  // The ending is removed as often as it repeats, while an address with another file name is
  // returned whole.
  EXPECT_EQ(release_base_url("https://h/kc/latest.json/latest.json"), "https://h/kc");
  EXPECT_EQ(release_base_url("https://h/kc/feed.json"), "https://h/kc/feed.json");
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  // Each byte gives two digits, so the leading zeros of 0x00 and 0x0f are kept.
  EXPECT_EQ(hex_lower(bytes), "000fa0ff");

  test::TempFolder dir;
  write_file(dir.path() / "abc", "abc");
  EXPECT_EQ(sha256_file(dir.path() / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(sha256_file(dir.path() / "missing"));
  // Only a regular file has a digest: a device never ends, a folder is no file.
  fs::create_symlink("/dev/null", dir.path() / "null");
  EXPECT_FALSE(sha256_file(dir.path() / "null"));
  EXPECT_FALSE(sha256_file(dir.path()));
  EXPECT_TRUE(digest_matches(sha256_file(dir.path() / "abc"), sha256_of("abc")));
  // A file that could not be read matches nothing, not even an empty digest. The comparison below
  // is case-sensitive, so listed digests must be in lower case.
  EXPECT_FALSE(digest_matches(std::nullopt, ""));
  EXPECT_FALSE(digest_matches(std::string("ab"), "AB"));
}

TEST(DataDownload, APackIsFetchedWhenMissingOfAnotherVersionOrIncomplete) {
  DataPackInfo pack;
  // The blanks around the version must be ignored; otherwise a complete pack would be fetched
  // again.
  pack.version = " 2026.10.1\n";
  pack.complete = true;
  EXPECT_FALSE(data_pack_needs_download(&pack));
  EXPECT_TRUE(data_pack_needs_download(nullptr));
  // From here on one condition is broken at a time, so each is shown to be enough for a download.
  pack.complete = false;
  EXPECT_TRUE(data_pack_needs_download(&pack));
  pack.complete = true;
  pack.version = "2025.1.0";
  EXPECT_TRUE(data_pack_needs_download(&pack));
}

TEST(DataDownload, AStartWhileDownloadingChangesNothing) {
  // Sets the process-wide status as if a download were under way. A start has to see this and
  // return, since a second run would replace these numbers.
  set_data_status(DataStatus{DataStatus::Downloading{"stars.bin", 5, 10}});
  start_data_download();
  DataStatus now = data_status();
  // Points into now, so the copy of the status has to stay alive for the checks below.
  const auto* d = now.get<DataStatus::Downloading>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->file, "stars.bin");
  EXPECT_EQ(d->done, 5u);
}

}  // namespace
}  // namespace kc
