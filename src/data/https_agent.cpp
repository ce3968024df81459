/*
 * Performs blocking HTTPS GETs with libcurl and hands back a response whose body is pulled in
 * pieces. HttpsAgent::get sets up an easy handle, drives it through a multi handle until the final
 * headers are in, and turns a failure or a non-2xx status into HttpsError; otherwise the running
 * Transfer moves into an HttpsResponse. Each read drives that Transfer on until on_body has left
 * bytes in pending, and an unread piece pauses libcurl. The callbacks hold a raw pointer to the
 * Transfer, which works because it stays at one heap address while its unique_ptr moves.
 */
#include "data/https_agent.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/crash.h"
#include "base/utf8.h"
#include "data/release.h"

namespace kc {
namespace {

// OpenSSL's names for the suites, most preferred first.
constexpr const char* TLS13_SUITES = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* TLS12_SUITES =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
// The X25519 + ML-KEM-768 hybrid would come first, but OpenSSL 3.0 has no
// ML-KEM; these are offered in the same order without it.
constexpr const char* KEY_GROUPS = "X25519:P-256:P-384";
// A redirect loop would otherwise run until the header buffer overflows.
constexpr long REDIRECT_LIMIT = 10;

void init_curl_once() {
  // libcurl's global setup has to precede its handles. Every get comes through here, and call_once
  // makes threads that arrive together wait for the first one to finish.
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fail("libcurl could not be initialised");
  });
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z alone, independent of the locale: 'L' is 76, and 76 - 65 + 97 = 108 is 'l'.
    // Other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// One transfer driven through a multi handle, so the body can be pulled in
// pieces: the write callback takes one piece at a time and pauses the
// transfer until the reader has taken it.
struct HttpsResponse::Transfer {
  // Both handles are owned here and stay null until get creates them, so the destructor tests each
  // one.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // libcurl writes into this buffer during the transfer, so it has to live as long as the easy
  // handle.
  char error_text[CURL_ERROR_SIZE] = {};
  std::vector<std::pair<std::string, std::string>> headers;  // of the latest response
  // What get waits for: set by the blank line that ends a final response's headers, or by the
  // first body bytes.
  bool headers_done = false;
  // Once set, drive does no more work and result holds the outcome.
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::string pending;  // body bytes received and not yet read
  // Bytes of pending from here on are unread; when it equals pending.size() the next piece may be
  // accepted.
  size_t pending_at = 0;
  bool paused = false;
  std::chrono::steady_clock::duration read_timeout{};
  std::chrono::steady_clock::time_point last_data{};

  ~Transfer() {
    // The easy handle must leave the multi handle before either is cleaned up.
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_data = std::chrono::steady_clock::now();
    std::string_view line(data, size * count);
    // A status line opens a new response, so headers collected from a redirect or interim answer
    // are dropped.
    if (line.starts_with("HTTP/")) {
      t->headers.clear();
      t->headers_done = false;
      // libcurl aborts the transfer unless a callback returns the full byte count it was given.
      return line.size();
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      // A redirect or an interim answer is followed by another response.
      bool followed = (code >= 300 && code < 400 && t->header_value("location")) || (code >= 100 && code < 200);
      // A 302 with Location or a 103 leaves the flag unset and the wait goes on; a 200, or a 302
      // without Location, sets it.
      if (!followed) t->headers_done = true;
      return size * count;
    }
    size_t colon = line.find(':');
    // A line without a colon is skipped. "Content-Length: 42" is stored as the name
    // "Content-Length" and the value "42".
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      t->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    // The count is computed afresh because line has lost its line ending by now.
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // The last piece is not fully read. After a pause libcurl delivers the same bytes again, so
    // refusing them here loses nothing.
    if (t->pending_at < t->pending.size()) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->last_data = std::chrono::steady_clock::now();
    t->pending.assign(data, size * count);
    t->pending_at = 0;
    // Body bytes come only after complete headers, so the wait in get ends here even if the blank
    // line left the flag unset.
    t->headers_done = true;
    return size * count;
  }

  std::optional<std::string> header_value(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [k, v] : headers)
      if (ascii_iequal(k, name)) found = v;
    return found;
  }

  // Runs the transfer until ready() holds or it ends. Only the time spent
  // waiting here counts toward the read time-out.
  template <typename Ready>
  void drive(Ready ready) {
    last_data = std::chrono::steady_clock::now();
    if (paused && pending_at >= pending.size()) {
      // Cleared before the call because curl_easy_pause may run on_body before it returns, and
      // that may pause the transfer again.
      paused = false;
      curl_easy_pause(easy, CURLPAUSE_CONT);
    }
    // ready() is tested first, so bytes left from an earlier piece are served without touching the
    // network.
    while (!finished && !ready()) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi, &running);
      // A failure of the multi handle itself brings no CURLMSG_DONE, so the end and its text are
      // recorded here.
      if (mc != CURLM_OK) {
        finished = true;
        result = CURLE_RECV_ERROR;
        std::snprintf(error_text, sizeof error_text, "%s", curl_multi_strerror(mc));
        break;
      }
      int queued = 0;
      // The multi handle carries one easy handle, so a DONE message can only concern this
      // transfer.
      while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
        if (m->msg == CURLMSG_DONE) {
          finished = true;
          result = m->data.result;
        }
      }
      // Tested again after the callbacks have run, to avoid a needless wait in the poll below.
      if (finished || ready()) break;
      if (paused) break;  // waiting for the reader; nothing more can arrive
      // This limits silence, not total time: on_header and on_body both move last_data, so with a
      // limit of 60 s a piece every 50 s keeps a transfer alive.
      if (std::chrono::steady_clock::now() - last_data > read_timeout) {
        finished = true;
        result = CURLE_OPERATION_TIMEDOUT;
        std::snprintf(error_text, sizeof error_text, "Operation timed out: nothing received for %lld s",
                      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(read_timeout).count()));
        break;
      }
      // Returns on socket activity or after 100 ms, so the time-out above is checked regularly
      // even when nothing arrives.
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
  }

  std::string failure_text() const {
    // The buffer's text is more specific than the general text for the code, but libcurl may leave
    // it empty.
    if (error_text[0]) return error_text;
    return curl_easy_strerror(result);
  }
};

HttpsResponse::HttpsResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Transfer to
// delete it.
HttpsResponse::HttpsResponse(HttpsResponse&&) noexcept = default;
HttpsResponse& HttpsResponse::operator=(HttpsResponse&&) noexcept = default;
HttpsResponse::~HttpsResponse() = default;

long HttpsResponse::status() const {
  long code = 0;
  curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::optional<std::string> HttpsResponse::header(std::string_view name) const {
  return transfer_->header_value(name);
}

uint64_t HttpsResponse::received_bytes() const {
  curl_off_t bytes = 0;
  curl_easy_getinfo(transfer_->easy, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
  return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

Result<size_t> HttpsResponse::read(std::span<char> buffer) {
  Transfer& t = *transfer_;
  t.drive([&] { return t.pending_at < t.pending.size(); });
  if (t.pending_at < t.pending.size()) {
    // A piece can take several reads: 16384 bytes read with a buffer of 10000 come out as 10000
    // and then 6384.
    size_t n = std::min({buffer.size(), HTTPS_READ_BLOCK, t.pending.size() - t.pending_at});
    std::memcpy(buffer.data(), t.pending.data() + t.pending_at, n);
    t.pending_at += n;
    return n;
  }
  // Bytes that arrived before a failure are handed out first; the error shows once they are used
  // up.
  if (t.result != CURLE_OK) return Error{t.failure_text()};
  return size_t{0};
}

Result<std::string> HttpsResponse::read_text() {
  std::string text;
  std::vector<char> block(HTTPS_READ_BLOCK);
  for (;;) {
    Result<size_t> n = read(block);
    if (!n) return n.error();
    if (*n == 0) break;
    // Tested before appending, so text never grows past the limit; a body of exactly the limit
    // passes.
    if (text.size() + *n > HTTPS_TEXT_LIMIT)
      return make_error("the response body is longer than {} bytes", HTTPS_TEXT_LIMIT);
    text.append(block.data(), *n);
  }
  // Checked on the whole text because a block may end in the middle of a character.
  if (!is_valid_utf8(text)) return Error{"the response body is not valid UTF-8"};
  return text;
}

HttpsAgent::HttpsAgent(HttpsSettings settings) : settings_(std::move(settings)) {
  anchors_pem_ = std::string(builtin_trust_anchors());
  if (!settings_.extra_anchors_pem.empty()) {
    // Keeps the two PEM texts on separate lines even if the first has no final line break.
    anchors_pem_ += '\n';
    anchors_pem_ += settings_.extra_anchors_pem;
  }
}

HttpsReply HttpsAgent::get(std::string_view url) const {
  init_curl_once();
  // Owns the handles from the start, so every early return below frees them.
  auto t = std::make_unique<HttpsResponse::Transfer>();
  t->easy = curl_easy_init();
  t->multi = curl_multi_init();
  if (!t->easy || !t->multi) return HttpsError{"the HTTPS client could not be created"};
  CURL* e = t->easy;
  // The view need not end in a null byte, which libcurl requires.
  std::string url_text(url);
  std::string agent = fmt::format("KorvaneCosmos/{}", APP_VERSION);
  // CURL_BLOB_COPY gives libcurl its own copy, so a response can still be read after the agent is
  // gone.
  curl_blob anchors{const_cast<char*>(anchors_pem_.data()), anchors_pem_.size(), CURL_BLOB_COPY};

  bool ok = true;
  // Collects the results so that one test covers all the options. Among them, FAILONERROR turns a
  // status of 400 or more into a failed transfer, and clearing CAINFO and CAPATH leaves the blob
  // as the source of trust.
  auto set = [&](CURLcode c) { ok = ok && c == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_URL, url_text.c_str()));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_text));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, REDIRECT_LIMIT));
  set(curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L));
  set(curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str()));
  set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""));
  set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings_.connect_timeout.count())));
  set(curl_easy_setopt(e, CURLOPT_CAINFO, nullptr));
  set(curl_easy_setopt(e, CURLOPT_CAPATH, nullptr));
  set(curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &anchors));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpsResponse::Transfer::on_header));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get()));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpsResponse::Transfer::on_body));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()));
  if (!ok) fail("the HTTPS client rejected its fixed settings");
  // The TLS settings are fixed: a library that refuses them is a build fault.
  if (curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3)) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_TLS13_CIPHERS, TLS13_SUITES) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_SSL_CIPHER_LIST, TLS12_SUITES) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_SSL_EC_CURVES, KEY_GROUPS) != CURLE_OK)
    fail("supported TLS versions");
  if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return HttpsError{"the HTTPS client could not be started"};

  HttpsResponse::Transfer& tr = *t;
  // Has to be set before the first drive: the default of zero would time out almost at once.
  tr.read_timeout = settings_.read_timeout;
  tr.drive([&] { return tr.headers_done; });
  // An error status ends the transfer right after its headers.
  if (!tr.finished) {
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    // A condition that never holds runs the transfer to its end, so that libcurl's own error
    // result is there for the test below.
    if (code >= 400) tr.drive([] { return false; });
  }
  if (tr.finished && tr.result != CURLE_OK) {
    if (tr.result == CURLE_TOO_MANY_REDIRECTS)
      return HttpsError{fmt::format("too many redirects (more than {})", REDIRECT_LIMIT)};
    long code = 0;
    // Other failures keep status 0, which is how HttpsError::is_status tells them from an HTTP
    // status.
    if (tr.result == CURLE_HTTP_RETURNED_ERROR) curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    return HttpsError{tr.failure_text(), code};
  }
  // Only a 2xx answer carries the resource: a 3xx that was not followed (no
  // Location, or one libcurl does not follow) is a status error like a 4xx.
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || code > 299) {
    if (code == 0) return HttpsError{"the server sent no response status"};
    return HttpsError{fmt::format("The requested URL returned error: {}", code), code};
  }
  return HttpsResponse(std::move(t));
}

HttpsAgent https_agent() { return HttpsAgent(HttpsSettings{}); }

}  // namespace kc
