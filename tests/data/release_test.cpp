/*
 * Runs the updater against an HTTPS server on the loopback address, from comparing versions and
 * reading the feed to replacing an executable in a temporary folder. check_release answers with
 * one UpdateMessage, while install_release reports through a callback: progress first, if there is
 * any, then a final message. The last tests put such messages into the channel of an UpdateState
 * and drain them, which sets the status text and the flags that the starters look at. Tests that
 * expect a refusal also check that the executable is untouched, and several count requests to show
 * that nothing was fetched.
 */
#include "data/release.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "data/release_check.h"
#include "loopback_https.h"
#include "pack_fixture.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using testing::folder_names;
using testing::HeldRun;
using testing::LoopbackHttps;
using testing::read_all;
using testing::sha256_of;

// Gives a fixed text for the other kinds of message, so a comparison with an expected failure
// fails with something readable instead of following a null pointer.
std::string failure_of(const UpdateMessage& m) {
  const auto* f = m.get<UpdateMessage::Failed>();
  return f ? f->message : "(not a failure)";
}

TEST(ReleaseVersion, ComparesAsListsOfNumbers) {
  struct Case {
    const char* feed;
    bool newer;
  };
  // The table is written for a program at version 0.4.2 and has to move along with APP_VERSION.
  // Parts compare as numbers, so 0.4.10 is newer than 0.4.2 although it sorts before it as text. A
  // trailing zero part adds nothing, and a name without numbers is never newer.
  const Case cases[] = {
      {"0.4.2", false}, {"v0.4.2", false}, {"0.4.2.0", false}, {"0.4", false},   {"latest", false},
      {"", false},      {"0.4.3", true},   {"V0.5", true},     {"0.4.2.1", true}, {"1", true},
      {"0.4.10", true}, {"0.4.3-beta", true}, {" vv0.4.3 ", true}, {"0.4.1+9", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(version_is_newer(parse_version(c.feed), parse_version(APP_VERSION)), c.newer) << c.feed;
  EXPECT_EQ(parse_version("0.4.3-beta"), (std::vector<uint64_t>{0, 4, 3}));
  // The second part is above the largest 64-bit value. The list ends before it, and the 2 behind
  // it is dropped too, rather than moving up a place.
  EXPECT_EQ(parse_version("1.99999999999999999999.2"), (std::vector<uint64_t>{1}));
  EXPECT_TRUE(parse_version("latest").empty());
}

TEST(ReleaseCheck, TurnsTheFeedIntoOneMessage) {
  LoopbackHttps server;
  // Longer than the 2000 characters of notes that a release keeps, so the cut can be seen below.
  std::string long_notes(2500, 'n');
  struct Case {
    const char* name;
    std::string feed;  // empty: no feed published
    std::string failure;  // empty: no failure expected
  };
  const Case cases[] = {
      {"/none", "", "No release has been published yet."},
      {"/same", R"({"version":"0.4.2","files":{"linux":{"url":"https://x/y","sha256":"ab"}}})", ""},
      {"/no-version", R"({"files":{}})", ""},
      {"/no-linux", R"({"version":"v0.4.3","files":{"windows":{}}})", "Version 0.4.3 has no linux build"},
      {"/http", R"({"version":"0.5","files":{"linux":{"url":"http://h/k"}}})", "Refusing a non-HTTPS download URL"},
      {"/caps", R"({"version":"0.5","files":{"linux":{"url":"HTTPS://h/k"}}})", "Refusing a non-HTTPS download URL"},
      {"/broken", "{\n  \"version\": }", "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 2 column 14"},
  };
  for (const Case& c : cases)
    if (!c.feed.empty()) server.serve(c.name, c.feed);
  // The digest is given in upper case and must come back in lower case. It has only six digits:
  // the check passes it on as it is, and its length is judged when the release is installed.
  server.serve("/newer", R"({"version":"v0.4.3","notes":")" + long_notes +
                             R"(","published":1767225600,"files":{"linux":{"url":"https://h/k","sha256":"ABCDEF"}}})");
  // There is no digest here, and the release is still offered. A time before 1970 does not fit the
  // unsigned field and becomes 0.
  server.serve("/negative-time", R"({"version":"0.4.3","published":-5,"files":{"linux":{"url":"https://h/k"}}})");
  HttpsAgent client = server.client();

  for (const Case& c : cases) {
    UpdateMessage m = check_release(client, server.url(c.name));
    if (c.failure.empty())
      EXPECT_NE(m.get<UpdateMessage::UpToDate>(), nullptr) << c.name << ": " << failure_of(m);
    else
      EXPECT_EQ(failure_of(m), c.failure) << c.name;
  }

  UpdateMessage newer = check_release(client, server.url("/newer"));
  const auto* available = newer.get<UpdateMessage::Available>();
  ASSERT_NE(available, nullptr) << failure_of(newer);
  EXPECT_EQ(available->release.version, "0.4.3");
  EXPECT_EQ(available->release.url, "https://h/k");
  EXPECT_EQ(available->release.sha256, "abcdef");
  EXPECT_EQ(available->release.notes, std::string(2000, 'n'));
  EXPECT_EQ(available->release.published, 1767225600u);
  UpdateMessage negative = check_release(client, server.url("/negative-time"));
  ASSERT_NE(negative.get<UpdateMessage::Available>(), nullptr);
  EXPECT_EQ(negative.get<UpdateMessage::Available>()->release.published, 0u);

  // The program's ordinary client lacks the test CA, so the same feed that was accepted above now
  // fails at the certificate. rfind with position 0 tests for a prefix, because the rest of the
  // message is left open.
  EXPECT_EQ(failure_of(check_release(https_agent(), server.url("/same"))).rfind("Update check failed: ", 0), 0u);
}

TEST(ReleaseCheck, ABuildWithoutAServerFailsWithoutReachingAHost) {
  EXPECT_EQ(failure_of(check_release(https_agent(), "")), "Update check failed: this build names no release server");
  EXPECT_EQ(update_channel_text(""), "(not configured)");
  // A scheme or file name that occurs twice is taken off twice, leaving only the host and folder
  // to show.
  EXPECT_EQ(update_channel_text("https://https://releases.example.org/kc/latest.json/latest.json"),
            "releases.example.org/kc");

  // The program's own check in a build that names no server.
  UpdateState state = make_update_state();
  // With a real server named, starting the check would go out to the network, so the test ends
  // here. The expectations above have already run by then.
  if (!RELEASE_URL.empty()) GTEST_SKIP() << "this build names a release server";
  start_update_check(state);
  EXPECT_TRUE(state.busy);
  EXPECT_EQ(state.status, "Checking for updates...");
  // Takes the message straight from the channel instead of draining it, so the result of the check
  // can be looked at by itself.
  std::optional<UpdateMessage> m = state.receiver.recv();
  ASSERT_TRUE(m);
  EXPECT_EQ(failure_of(*m), "Update check failed: this build names no release server");
}

// The fractions are kept in the order they arrived. The last message stays empty if an install
// ends without reporting a result, which the tests check before they read it.
struct InstallRun {
  std::vector<float> progress;
  std::optional<UpdateMessage> last;
};

// The callback writes into a local by reference, so this relies on install_release sending every
// message before it returns. The cap can be lowered so that a test need not transfer 512 MiB.
InstallRun install(const HttpsAgent& client, const ReleaseInfo& release, const fs::path& exe,
                   uint64_t largest = LARGEST_EXECUTABLE) {
  InstallRun run;
  install_release(
      client, release, exe,
      [&](UpdateMessage m) {
        // Each message that is not progress replaces the one before, so what remains is the
        // outcome.
        if (const auto* p = m.get<UpdateMessage::Progress>())
          run.progress.push_back(p->fraction);
        else
          run.last = std::move(m);
      },
      largest);
  return run;
}

TEST(ReleaseInstall, RefusesEveryUnverifiedDownloadAndLeavesTheExecutable) {
  LoopbackHttps server;
  // The two sizes lie on either side of the smallest size accepted: 100000 bytes get as far as the
  // digest check, and 99999 are refused although their digest is right.
  std::string good(100000, 'k');
  std::string small(99999, 's');
  server.serve("/good", good);
  server.serve("/small", small);
  test::TempFolder dir;
  fs::path exe = dir.path() / "korvane-cosmos";
  std::ofstream(exe) << "the running program";

  struct Case {
    const char* name;
    ReleaseInfo release;
    const char* failure;
  };
  const std::string good_sha = sha256_of(good);
  // Each case is wrong in one respect only. The first three point at a file that exists, so a
  // request sent too early would show in the count of hits below. "mismatch" pairs the good file
  // with the digest of the small one.
  const Case cases[] = {
      {"http", {"0.5", "http://127.0.0.1/good", good_sha, "", 0}, "HTTPS is required for updates"},
      {"63 digits", {"0.5", server.url("/good"), good_sha.substr(1), "", 0},
       "A verified SHA-256 checksum is required for updates"},
      {"letter g", {"0.5", server.url("/good"), "g" + good_sha.substr(1), "", 0},
       "A verified SHA-256 checksum is required for updates"},
      {"too small", {"0.5", server.url("/small"), sha256_of(small), "", 0}, "Downloaded file is too small - aborting"},
      {"mismatch", {"0.5", server.url("/good"), sha256_of(small), "", 0},
       "The download is corrupted (checksum mismatch) - nothing was changed."},
      {"404", {"0.5", server.url("/missing"), good_sha, "", 0}, "Download failed: "},
  };
  HttpsAgent client = server.client();
  for (const Case& c : cases) {
    InstallRun run = install(client, c.release, exe);
    ASSERT_TRUE(run.last) << c.name;
    EXPECT_EQ(failure_of(*run.last).rfind(c.failure, 0), 0u) << c.name << ": " << failure_of(*run.last);
    EXPECT_EQ(read_all(exe), "the running program") << c.name;
    // The folder holds nothing but the executable, so a refused download also takes its partial
    // file away.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"korvane-cosmos"}) << c.name;
  }
  EXPECT_EQ(server.hits("/good"), 1);  // only the mismatch got as far as a request
}

TEST(ReleaseInstall, ADownloadLargerThanTheCapIsRefused) {
  LoopbackHttps server;
  const std::string block(65536, 'x');
  // Announced as larger than 512 MiB (it would break off after 1 MiB).
  server.server().Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    // One byte above the cap is enough, since the announced length alone has to cause the refusal.
    res.set_content_provider(LARGEST_EXECUTABLE + 1, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               return offset < (1u << 20) && sink.write(block.data(), block.size());
                             });
  });
  // Sent without a length, 16 MiB, against a cap of 1 MiB.
  server.server().Get("/unannounced", [&](const httplib::Request&, httplib::Response& res) {
    // A chunked answer carries no length, so the cap can only be applied by counting the bytes as
    // they arrive.
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      if (offset >= (16u << 20)) {
        sink.done();
        return true;
      }
      return sink.write(block.data(), block.size());
    });
  });
  test::TempFolder dir;
  fs::path exe = dir.path() / "korvane-cosmos";
  std::ofstream(exe) << "the running program";
  HttpsAgent client = server.client();
  // The digest of a single block matches neither download. The expected messages speak of size, so
  // the size has to be judged first.
  const std::string sha = sha256_of(block);

  InstallRun announced = install(client, {"0.5", server.url("/announced"), sha, "", 0}, exe);
  ASSERT_TRUE(announced.last);
  EXPECT_EQ(failure_of(*announced.last), "Downloaded file is too large (over 512 MiB) - aborting");
  // No progress was reported, so the refusal came before any of the body was counted.
  EXPECT_TRUE(announced.progress.empty());

  // The size in the message follows the cap passed in: 1 MiB here, 512 MiB above.
  InstallRun unannounced = install(client, {"0.5", server.url("/unannounced"), sha, "", 0}, exe, 1u << 20);
  ASSERT_TRUE(unannounced.last);
  EXPECT_EQ(failure_of(*unannounced.last), "Downloaded file is too large (over 1 MiB) - aborting");

  EXPECT_EQ(read_all(exe), "the running program");
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"korvane-cosmos"});
}

TEST(ReleaseInstall, AVerifiedDownloadReplacesTheExecutable) {
  LoopbackHttps server;
  std::string program(150000, '\0');
  // A period of 251 does not divide the usual power-of-two block sizes, so a block that is lost,
  // repeated or misplaced changes the contents.
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i % 251);
  server.serve("/korvane-cosmos", program);
  test::TempFolder dir;
  fs::path exe = dir.path() / "korvane-cosmos";
  std::ofstream(exe) << "the running program";
  // Whatever sits at the download's name, a link included, goes first.
  fs::path outside = dir.path() / "outside";
  std::ofstream(outside) << "not ours";
  // Opening this name for writing would follow the link and overwrite the file outside. That file
  // is read again after the install to show that only the link went.
  fs::create_symlink(outside, dir.path() / "korvane-cosmos.download");
  // Of the downloads earlier runs left under names of their own, one that a
  // running install still holds is kept.
  std::ofstream(dir.path() / "korvane-cosmos.download.Stale123") << "left by a run that crashed";
  std::ofstream(dir.path() / "korvane-cosmos.download.Held4567") << "another install's";
  int held = ::open((dir.path() / "korvane-cosmos.download.Held4567").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description, not to the process. An install in this same
  // process, opening the file anew, therefore finds it locked just as it would with another
  // program.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  InstallRun run = install(server.client(), {"0.5", server.url("/korvane-cosmos"), sha256_of(program), "", 0}, exe);
  ASSERT_TRUE(run.last);
  EXPECT_NE(run.last->get<UpdateMessage::Installed>(), nullptr) << failure_of(*run.last);
  EXPECT_EQ(read_all(exe), program);
  EXPECT_EQ(read_all(outside), "not ours");
  // The link and the stale download are gone; the locked one remains.
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"korvane-cosmos", "korvane-cosmos.download.Held4567", "outside"}));
  ::close(held);
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  // The stream that wrote the old program gave it no execute bits, so the mode must have been set
  // by the install.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(::access(exe.c_str(), X_OK), 0);
  ASSERT_FALSE(run.progress.empty());
  EXPECT_FLOAT_EQ(run.progress.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
}

// The Content-Length of a gzip-encoded answer counts the compressed bytes:
// progress is measured in those, and never passes 1.
TEST(ReleaseInstall, AGzipEncodedDownloadShowsProgressUpToAllOfIt) {
  LoopbackHttps server;
  std::string program(2 << 20, '\0');
  // Runs of 4096 equal bytes compress very well, which the next check depends on.
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i / 4096 % 7);
  const std::string encoded = testing::gzip(program);
  // With a ratio above 100, decoded bytes divided by the Content-Length would give fractions far
  // beyond 1, so a mix-up of the two counts can't go unnoticed.
  ASSERT_LT(encoded.size() * 100, program.size());
  server.server().Get("/korvane-cosmos", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(encoded, "application/octet-stream");
  });
  test::TempFolder dir;
  fs::path exe = dir.path() / "korvane-cosmos";
  std::ofstream(exe) << "the running program";

  // The digest is that of the decoded program, not of the bytes sent.
  InstallRun run = install(server.client(), {"0.5", server.url("/korvane-cosmos"), sha256_of(program), "", 0}, exe);
  ASSERT_TRUE(run.last);
  EXPECT_NE(run.last->get<UpdateMessage::Installed>(), nullptr) << failure_of(*run.last);
  EXPECT_EQ(read_all(exe), program);
  ASSERT_FALSE(run.progress.empty());
  EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
  EXPECT_GE(run.progress.front(), 0.0f);
  EXPECT_LE(*std::max_element(run.progress.begin(), run.progress.end()), 1.0f);
  EXPECT_FLOAT_EQ(run.progress.back(), 1.0f);

  // And so the status line: each message as the App shows it.
  UpdateState state = make_update_state();
  for (float fraction : run.progress) {
    state.sender.send(UpdateMessage{UpdateMessage::Progress{fraction}});
    drain_update_messages(state);
    // In "Downloading... 46%" the dots start at index 11, so the number starts at 15, and stoi
    // stops at the percent sign.
    const int percent = std::stoi(state.status.substr(state.status.find("... ") + 4));
    EXPECT_GE(percent, 0) << state.status;
    EXPECT_LE(percent, 100) << state.status;
  }
  EXPECT_EQ(state.status, "Downloading... 100%");
}

// A failure of the system names the path it concerns.
TEST(ReleaseInstall, AnInstallThatFailsNamesThePath) {
  LoopbackHttps server;
  std::string program(150000, 'p');
  server.serve("/korvane-cosmos", program);
  test::TempFolder dir;
  fs::path exe = dir.path() / "korvane-cosmos";
  std::ofstream(exe) << "the running program";
  fs::create_directory(dir.path() / "korvane-cosmos.download");
  // The file inside keeps the folder from being removed the way a leftover file or link is, so the
  // name stays blocked.
  std::ofstream(dir.path() / "korvane-cosmos.download" / "inside") << "x";

  InstallRun blocked = install(server.client(), {"0.5", server.url("/korvane-cosmos"), sha256_of(program), "", 0}, exe);
  ASSERT_TRUE(blocked.last);
  EXPECT_EQ(failure_of(*blocked.last), (dir.path() / "korvane-cosmos.download").string() + ": Is a directory");

  // The folder of the executable does not exist, and the message names that folder rather than the
  // file in it.
  InstallRun no_folder = install(server.client(), {"0.5", server.url("/korvane-cosmos"), sha256_of(program), "", 0},
                                 dir.path() / "gone" / "korvane-cosmos");
  ASSERT_TRUE(no_folder.last);
  EXPECT_EQ(failure_of(*no_folder.last), (dir.path() / "gone").string() + ": No such file or directory");
  EXPECT_EQ(read_all(exe), "the running program");
  // Both installs failed before sending a request, so a target that can't be written costs no
  // download.
  EXPECT_EQ(server.hits("/korvane-cosmos"), 0);
}

TEST(ReleaseInstall, AReleaseWithTheDigestOfTheExecutableIsAlreadyInstalled) {
  LoopbackHttps server;
  std::string program(150000, 'p');
  server.serve("/korvane-cosmos", program);
  // The feed names a later version than the program it holds reports.
  std::string upper = sha256_of(program);
  // Upper case makes sure the digest is matched without regard to case. The cast to unsigned char
  // is needed because toupper is undefined for negative values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  server.serve("/latest.json", R"({"version":"0.4.3","files":{"linux":{"url":")" + server.url("/korvane-cosmos") +
                                   R"(","sha256":")" + upper + R"("}}})");
  test::TempFolder dir;
  fs::path installed = dir.path() / "installed" / "korvane-cosmos";
  fs::path older = dir.path() / "older" / "korvane-cosmos";
  test::write_file(installed, program);
  test::write_file(older, "the running program");
  HttpsAgent client = server.client();

  // The third argument is the executable whose digest is compared with the feed. The version is
  // newer in both calls, so only the contents of the two files make the answers differ.
  UpdateMessage check = check_release(client, server.url("/latest.json"), installed);
  EXPECT_NE(check.get<UpdateMessage::UpToDate>(), nullptr) << failure_of(check);
  UpdateMessage other = check_release(client, server.url("/latest.json"), older);
  ASSERT_NE(other.get<UpdateMessage::Available>(), nullptr) << failure_of(other);

  // Asked to install it all the same, nothing is fetched.
  InstallRun run = install(client, other.get<UpdateMessage::Available>()->release, installed);
  ASSERT_TRUE(run.last);
  EXPECT_NE(run.last->get<UpdateMessage::UpToDate>(), nullptr) << failure_of(*run.last);
  EXPECT_TRUE(run.progress.empty());
  EXPECT_EQ(server.hits("/korvane-cosmos"), 0);
  EXPECT_EQ(read_all(installed), program);
}

TEST(ReleaseInstall, TwoInstallsAtOnceLeaveTheNewExecutableWhole) {
  LoopbackHttps server;
  std::string program(300000, '\0');
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i % 253);
  server.serve("/good", program);
  // The same release from a transfer that breaks off after a third.
  server.server().Get("/broken", [&](const httplib::Request&, httplib::Response& res) {
    // Announces all 300000 bytes but sends 100000. The first call writes the whole third, and the
    // next one, at offset 100000, returns false and breaks the transfer off.
    res.set_content_provider(program.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               size_t cut = program.size() / 3;
                               return offset < cut && sink.write(program.data() + offset, cut - offset);
                             });
  });
  test::TempFolder dir;
  fs::path exe = dir.path() / "korvane-cosmos";
  const std::string old_program(120000, 'o');

  for (const std::string& order : testing::TWO_RUN_ORDERS) {
    // Every order starts again from the old program with mode 0755, as the round before has
    // replaced it.
    test::write_file(exe, old_program);
    fs::permissions(exe, fs::perms(0755));
    // Each run writes only its own element, and run_in_order has joined both threads before the
    // elements are read.
    std::optional<UpdateMessage> last[2];
    // Each install stops after its first block is written until it is let go.
    auto install_from = [&](int which, const char* path) {
      // The index and path are copied because the body runs after install_from has returned;
      // everything else outlives the runs and is taken by reference.
      return [&, which, path](const std::function<void()>& hold) {
        install_release(server.client(), {"0.5", server.url(path), sha256_of(program), "", 0}, exe,
                        [&](UpdateMessage m) {
                          // Only the first progress message stops the run, since hold returns at
                          // once after that. In "abBA" both installs are thus partway through when
                          // the broken one ends, and the good one finishes after it.
                          if (m.get<UpdateMessage::Progress>())
                            hold();
                          else
                            last[which] = std::move(m);
                        });
      };
    };
    testing::run_in_order(order, install_from(0, "/good"), install_from(1, "/broken"));

    ASSERT_TRUE(last[0] && last[1]) << order;
    EXPECT_NE(last[0]->get<UpdateMessage::Installed>(), nullptr) << order << ": " << failure_of(*last[0]);
    // The second run need not have failed: in "aAbB" it starts when the new program is already in
    // place. What matters is that it never claims to have installed anything.
    EXPECT_EQ(last[1]->get<UpdateMessage::Installed>(), nullptr) << order;
    // Comparing inside EXPECT_TRUE keeps the 300000 bytes out of the output when they differ.
    EXPECT_TRUE(read_all(exe) == program) << order << ": " << fs::file_size(exe) << " bytes";
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755)) << order;
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"korvane-cosmos"}) << order;
  }
}

TEST(UpdateChannel, DrainSetsTheStatusAndReturnsTheLastMessage) {
  UpdateState state = make_update_state();
  EXPECT_EQ(state.status, "Not checked yet.");
  // With nothing queued, draining returns an empty optional instead of waiting.
  EXPECT_FALSE(drain_update_messages(state));

  // Set by hand, as no starter runs here. Progress leaves the flag alone, while the final message
  // further down clears it.
  state.busy = true;
  state.sender.send(UpdateMessage{UpdateMessage::Progress{0.46f}});
  std::optional<UpdateMessage> last = drain_update_messages(state);
  ASSERT_TRUE(last);
  EXPECT_EQ(state.status, "Downloading... 46%");
  EXPECT_TRUE(state.busy);

  // A fraction from outside 0 to 1 is shown within 0 to 100 %.
  for (const auto& [fraction, text] : {std::pair{1028.7f, "Downloading... 100%"}, std::pair{-0.5f, "Downloading... 0%"},
                                       std::pair{NAN, "Downloading... 0%"}}) {
    state.sender.send(UpdateMessage{UpdateMessage::Progress{fraction}});
    drain_update_messages(state);
    // NaN compares false with both bounds, so clamping by comparison alone can let it through; it
    // has to be shown as 0%.
    EXPECT_EQ(state.status, text) << fraction;
  }

  // Both messages are handled by a single drain, which applies them in order and returns the
  // second.
  state.sender.send(UpdateMessage{UpdateMessage::Progress{0.9f}});
  state.sender.send(UpdateMessage{UpdateMessage::Installed{}});
  last = drain_update_messages(state);
  ASSERT_TRUE(last);
  EXPECT_NE(last->get<UpdateMessage::Installed>(), nullptr);
  EXPECT_EQ(state.status, "Update installed - restarting...");
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(state.restart_pending);

  // The failure sets the status because it comes last, but the release from the message before
  // stays known, so the install can be tried again.
  state.sender.send(UpdateMessage{UpdateMessage::Available{{"0.4.3", "https://h/k", "ab", "", 0}}});
  state.sender.send(UpdateMessage{UpdateMessage::Failed{"Download failed: x"}});
  last = drain_update_messages(state);
  EXPECT_NE(last->get<UpdateMessage::Failed>(), nullptr);
  EXPECT_EQ(state.status, "Download failed: x");
  ASSERT_TRUE(state.release);
  EXPECT_EQ(state.release->version, "0.4.3");

  state.sender.send(UpdateMessage{UpdateMessage::UpToDate{}});
  drain_update_messages(state);
  EXPECT_EQ(state.status, "You have the latest version (0.4.2).");
}

TEST(UpdateChannel, StartersRefuseWhileBusy) {
  UpdateState state = make_update_state();
  start_update_install(state);  // no release known
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(state.status, "Not checked yet.");

  state.busy = true;
  // With a release known, being busy is the only reason left for the install to be refused.
  state.release = ReleaseInfo{"0.4.3", "https://h/k", "ab", "", 0};
  auto before = state.last_check;
  start_update_check(state);
  start_update_install(state);
  EXPECT_EQ(state.status, "Not checked yet.");
  // A refused check must not move the time of the last one, or the next periodic check would be
  // put off.
  EXPECT_EQ(state.last_check, before);
  EXPECT_FALSE(state.receiver.try_recv());
}

TEST(UpdateChannel, ThePeriodicCheckIsDueAfterFourHoursUnlessARestartIsPending) {
  UpdateState state = make_update_state();
  auto start = state.last_check;
  // Four hours are 14400 seconds, and the check is due at that second, not after it. The time is
  // passed in, so the test needs no waiting.
  EXPECT_FALSE(update_check_due(state, start + std::chrono::seconds(14399)));
  EXPECT_TRUE(update_check_due(state, start + std::chrono::seconds(14400)));
  state.restart_pending = true;
  // 20000 seconds are well past the interval, so only the pending restart can hold the check back.
  EXPECT_FALSE(update_check_due(state, start + std::chrono::seconds(20000)));
}

}  // namespace
}  // namespace kc
