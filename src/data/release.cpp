/*
 * Checks a JSON release feed for a newer version and replaces the running executable with a
 * verified download. start_update_check and start_update_install each start a detached worker that
 * reports over a channel, and the busy flag in UpdateState keeps a second one from starting
 * meanwhile. drain_update_messages applies the messages to the state and clears busy on any but a
 * progress message. The download is staged beside the executable, hashed as it is written, and
 * takes the program's name only after its size and digest have passed. relaunch then starts the
 * program afresh.
 */
#include "data/release.h"

#include <fmt/format.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/path_error.h"
#include "base/process.h"
#include "base/thread.h"
#include "data/data_download.h"
#include "data/download_file.h"
#include "data/pack_files.h"
#include "data/release_check.h"

// POSIX leaves it to the program to declare this; relaunch passes it on to the new process.
extern char** environ;

namespace kc {
namespace {

// Counted in code points, not bytes.
constexpr size_t NOTES_LIMIT = 2000;
// In bytes; a shorter download is rejected before its digest is compared.
constexpr uint64_t SMALLEST_EXECUTABLE = 100000;
constexpr const char* DOWNLOAD_NAME = "korvane-cosmos.download";
constexpr const char* PLATFORM = "linux";

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view strip_v(std::string_view s) {
  while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  return s;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A value of the wrong type reads as empty, just like a missing one, so the callers' own tests
// reject both.
std::string string_or_empty(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// The first n characters (code points) of UTF-8 text.
std::string first_characters(const std::string& text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others count and the cut falls
    // before a whole character. With n = 1, "éa" is cut at byte 2, after both bytes of "é".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == n) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

bool is_sha256_text(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::optional<uint64_t> parse_content_length(std::string_view s) {
  // from_chars takes no plus sign, so one is removed first: "+42" gives 42, while "42 " and "-1"
  // give nothing.
  if (s.starts_with('+')) s.remove_prefix(1);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

UpdateMessage failed(std::string text) { return UpdateMessage{UpdateMessage::Failed{std::move(text)}}; }

// Whether the executable at path has this digest (lower-case hex).
bool already_installed(const std::filesystem::path& path, const std::string& sha256) {
  // The order matters for cost: the file is hashed only when there is a path and a well-formed
  // digest to compare with.
  return !path.empty() && is_sha256_text(sha256) && digest_matches(sha256_file(path), sha256);
}

}  // namespace

// --- Versions ---

std::vector<uint64_t> parse_version(std::string_view text) {
  std::string_view s = strip_v(trim(text));
  std::vector<uint64_t> numbers;
  size_t start = 0;
  for (;;) {
    // Splits at '.', '-' and '+', and stops at the first piece that is not wholly a number:
    // "v1.10.2-rc1" gives 1, 10, 2. Text that starts with no number gives an empty list.
    size_t end = s.find_first_of(".-+", start);
    std::string_view piece = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    uint64_t v = 0;
    auto [stop, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (piece.empty() || ec != std::errc{} || stop != piece.data() + piece.size()) break;
    numbers.push_back(v);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return numbers;
}

bool version_is_newer(const std::vector<uint64_t>& remote, const std::vector<uint64_t>& local) {
  for (size_t i = 0; i < std::max(remote.size(), local.size()); ++i) {
    // Missing parts count as zero, so 1.2 equals 1.2.0. Parts compare as numbers, so 1.10 is newer
    // than 1.9.
    uint64_t r = i < remote.size() ? remote[i] : 0;
    uint64_t l = i < local.size() ? local[i] : 0;
    if (r != l) return r > l;
  }
  return false;
}

// --- The check ---

UpdateMessage check_release(const HttpsAgent& agent, std::string_view feed_url, const std::filesystem::path& installed) {
  if (feed_url.empty()) return failed("Update check failed: this build names no release server");
  HttpsReply reply = agent.get(feed_url);
  if (!reply) {
    // A missing feed is reported as nothing published yet rather than as a failed request.
    if (reply.error().status == 404) return failed("No release has been published yet.");
    return failed(fmt::format("Update check failed: {}", reply.error().message));
  }
  Result<std::string> body = reply.response().read_text();
  if (!body) return failed(body.message());
  Result<nlohmann::json> parsed = parse_json_text(*body);
  if (!parsed) return failed(parsed.message());
  const nlohmann::json& feed = *parsed;
  if (!feed.is_object()) return UpdateMessage{UpdateMessage::UpToDate{}};
  std::string version(strip_v(string_or_empty(feed, "version")));
  // A missing or unreadable version parses to an empty list, which compares as all zeros and so is
  // never newer.
  if (!version_is_newer(parse_version(version), parse_version(APP_VERSION))) return UpdateMessage{UpdateMessage::UpToDate{}};

  auto files = feed.find("files");
  // Points into parsed, so it is usable only while that lives.
  const nlohmann::json* build = nullptr;
  if (files != feed.end() && files->is_object()) {
    auto it = files->find(PLATFORM);
    if (it != files->end() && it->is_object()) build = &*it;
  }
  if (!build) return failed(fmt::format("Version {} has no {} build", version, PLATFORM));
  ReleaseInfo info;
  info.version = version;
  info.url = string_or_empty(*build, "url");
  // A missing url is an empty string and fails this test too.
  if (!info.url.starts_with("https://")) return failed("Refusing a non-HTTPS download URL");
  // Lower-cased because install_release compares it as text with the computed digest. Its form is
  // tested there, not here.
  info.sha256 = lower_ascii(string_or_empty(*build, "sha256"));
  info.notes = first_characters(string_or_empty(feed, "notes"), NOTES_LIMIT);
  auto published = feed.find("published");
  if (published != feed.end() && published->is_number_unsigned()) info.published = published->get<uint64_t>();
  // A release that names a later version than the one it holds would
  // otherwise be installed again after every restart.
  if (already_installed(installed, info.sha256)) return UpdateMessage{UpdateMessage::UpToDate{}};
  return UpdateMessage{UpdateMessage::Available{std::move(info)}};
}

// --- The install ---

void install_release(const HttpsAgent& agent, const ReleaseInfo& release, const std::filesystem::path& exe,
                     const std::function<void(UpdateMessage)>& send, uint64_t largest) {
  // Shifting by 20 turns bytes into whole MiB: 104857600 becomes 100.
  const std::string too_large = fmt::format("Downloaded file is too large (over {} MiB) - aborting", largest >> 20);
  // A failure of the system names the path it concerns.
  const std::filesystem::path folder_path = exe.parent_path();
  auto at = [&](const std::filesystem::path& path, const std::string& error) { return failed(at_path(path, error)); };
  // The download is made in the executable's folder under a name of this
  // install's own, so that the file renamed over the program is the one this
  // install wrote and checked even when another instance installs at once.
  UniqueFd folder;
  // The handle stays open for the whole install, and the removal and staging below work relative
  // to it.
  if (std::optional<std::string> error = open_folder(folder_path, folder)) return send(at(folder_path, *error));
  // What an earlier run left; a download that runs now keeps its file.
  if (std::optional<std::string> error = remove_name(folder.get(), DOWNLOAD_NAME))
    return send(at(folder_path / DOWNLOAD_NAME, *error));
  remove_stale_staged_files(folder.get(), DOWNLOAD_NAME);
  // This and the two tests after it come before any request, so a release that cannot be
  // installed, or already is, costs no download.
  if (!is_sha256_text(release.sha256)) return send(failed("A verified SHA-256 checksum is required for updates"));
  if (!release.url.starts_with("https://")) return send(failed("HTTPS is required for updates"));
  if (already_installed(exe, release.sha256)) return send(UpdateMessage{UpdateMessage::UpToDate{}});

  HttpsReply reply = agent.get(release.url);
  if (!reply) return send(failed(fmt::format("Download failed: {}", reply.error().message)));
  HttpsResponse& response = reply.response();
  std::optional<uint64_t> total;
  if (std::optional<std::string> length = response.header("content-length")) total = parse_content_length(*length);
  // An early exit for an honest length. The header may be absent or wrong, so the loop below also
  // counts what it receives.
  if (total && *total > largest) return send(failed(too_large));

  StagedFile file;
  if (std::optional<std::string> error = StagedFile::create(folder.get(), DOWNLOAD_NAME, 0666, file))
    return send(at(folder_path, *error));
  // Discards the staged file before reporting, so the failure message is sent after the cleanup.
  auto give_up = [&](std::string text) {
    file.discard();
    send(failed(std::move(text)));
  };
  auto give_up_at_file = [&](const std::string& error) {
    give_up(at_path(folder_path / file.name(), error));
  };

  Sha256 digest;
  std::vector<char> block(HTTPS_READ_BLOCK);
  uint64_t received = 0;
  for (;;) {
    Result<size_t> n = response.read(block);
    if (!n) return give_up(n.message());
    if (*n == 0) break;
    // A compressed answer may decode to far more than it announced.
    if (received + *n > largest) return give_up(too_large);
    std::span<const char> piece(block.data(), *n);
    if (std::optional<std::string> error = file.write_all(piece)) return give_up_at_file(*error);
    // Hashes the same bytes that were just written, so the file need not be read again for the
    // check.
    digest.update(piece);
    received += *n;
    // The length counts the bytes as they came, compressed or not, and is
    // only what the server claims.
    if (std::optional<double> fraction = progress_fraction(response.received_bytes(), total.value_or(0)))
      send(UpdateMessage{UpdateMessage::Progress{static_cast<float>(*fraction)}});
  }
  if (received < SMALLEST_EXECUTABLE) return give_up("Downloaded file is too small - aborting");
  // A comparison of text, so release.sha256 must be in lower case here, as check_release leaves
  // it.
  if (digest.hex_digest() != release.sha256)
    return give_up("The download is corrupted (checksum mismatch) - nothing was changed.");
  // Made executable before the rename, so the program's name never refers to a file that cannot be
  // run.
  if (std::optional<std::string> error = file.set_mode(0755)) return give_up_at_file(*error);
  if (std::optional<std::string> error = file.commit(exe.filename().string()))
    return send(failed(fmt::format("Could not replace the executable: {}: {}", exe.string(), *error)));
  send(UpdateMessage{UpdateMessage::Installed{}});
}

// --- Thread bodies and starters ---

void update_check_main(Sender<UpdateMessage> sender) {
  HttpsAgent agent = https_agent();
  sender.send(check_release(agent, RELEASE_URL, executable_path()));
}

void update_install_main(Sender<UpdateMessage> sender, ReleaseInfo release) {
  const std::filesystem::path& exe = executable_path();
  // Without a path there is neither a folder to stage in nor a name to replace.
  if (exe.empty()) {
    sender.send(failed("The path of the running program could not be read"));
    return;
  }
  HttpsAgent agent = https_agent();
  // Capturing sender by reference works because install_release calls this on the same thread and
  // returns before sender goes.
  install_release(agent, release, exe, [&](UpdateMessage m) { sender.send(m); });
}

UpdateState make_update_state() {
  auto [sender, receiver] = make_channel<UpdateMessage>();
  UpdateState state;
  state.sender = std::move(sender);
  state.receiver = std::move(receiver);
  return state;
}

void start_update_check(UpdateState& state) {
  if (state.busy) return;
  // Noted at the start, so a check that fails also waits a full interval before the next is due.
  state.last_check = std::chrono::steady_clock::now();
  state.busy = true;
  state.status = "Checking for updates...";
  // The worker is detached and owns a copy of the sender, so it does not depend on state staying
  // alive.
  spawn_thread("", [sender = state.sender]() mutable { update_check_main(std::move(sender)); }).detach();
}

void start_update_install(UpdateState& state) {
  // Needs a release stored by an earlier Available message.
  if (!state.release || state.busy) return;
  state.busy = true;
  state.status = fmt::format("Downloading v{}...", state.release->version);
  // The worker gets its own copy, since a later message may replace state.release while it runs.
  spawn_thread("", [sender = state.sender, release = clone_release_info(*state.release)]() mutable {
    update_install_main(std::move(sender), std::move(release));
  }).detach();
}

bool update_check_due(const UpdateState& state, std::chrono::steady_clock::time_point now) {
  // Does not look at busy; start_update_check ignores a call while a worker runs.
  return !state.restart_pending && now - state.last_check >= UPDATE_CHECK_INTERVAL;
}

std::optional<UpdateMessage> drain_update_messages(UpdateState& state) {
  std::optional<UpdateMessage> last;
  // Every waiting message is applied in order, but the caller gets only the last: two progress
  // messages followed by Installed return Installed.
  for (UpdateMessage& m : state.receiver.drain()) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, UpdateMessage::UpToDate>) {
            state.busy = false;
            state.status = fmt::format("You have the latest version ({}).", APP_VERSION);
          } else if constexpr (std::is_same_v<V, UpdateMessage::Available>) {
            state.busy = false;
            state.status = fmt::format("Version {} is available.", v.release.version);
            // The message is only borrowed here and may be handed to the caller below, so the
            // state keeps a copy.
            state.release = clone_release_info(v.release);
          } else if constexpr (std::is_same_v<V, UpdateMessage::Progress>) {
            // Whatever a worker sends is shown within 0 to 100 %.
            const float fraction = v.fraction >= 0 ? std::min(v.fraction, 1.0f) : 0.0f;
            // A NaN fails the comparison above and shows as 0 %; 0.5 shows as 50 %.
            state.status = fmt::format("Downloading... {:.0f}%", fraction * 100.0f);
          } else if constexpr (std::is_same_v<V, UpdateMessage::Installed>) {
            state.busy = false;
            // From here on update_check_due answers false, so no new check is prompted before the
            // restart.
            state.restart_pending = true;
            state.status = "Update installed - restarting...";
          } else {
            state.busy = false;
            state.status = v.message;
          }
        },
        m.value);
    // Moved only after the visit, which still reads the message.
    last = std::move(m);
  }
  return last;
}

std::string update_channel_text(std::string_view release_url) {
  while (release_url.starts_with("https://")) release_url.remove_prefix(8);
  std::string channel = release_base_url(release_url);
  return channel.empty() ? std::string("(not configured)") : channel;
}

// --- Relaunch ---

void relaunch() {
  const std::filesystem::path& exe = executable_path();
  // _Exit does not flush the C streams, so buffered output would be lost without this.
  std::fflush(nullptr);
  if (!exe.empty()) {
    // argv needs writable characters, which this local string provides; the list has to end with a
    // null pointer.
    std::string program = exe.string();
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
  }
  // Workers may still run: end without static destructors, as main does.
  std::_Exit(0);
}

}  // namespace kc
