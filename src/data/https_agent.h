#pragma once
// The one HTTPS client of the program: blocking GETs of https:// URLs with
// fixed time-outs, user agent and TLS settings, trusting only the root
// certificates built into the program. Each download worker builds its own
// client; clients are never shared between threads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kc {

inline constexpr size_t HTTPS_TEXT_LIMIT = 10485760;  // decoded bytes of a body read as text
inline constexpr size_t HTTPS_READ_BLOCK = 65536;     // the most one streamed read returns

struct HttpsSettings {
  std::chrono::seconds connect_timeout{10};
  std::chrono::seconds read_timeout{60};  // a transfer that receives nothing this long fails
  // Further trust anchors in PEM, added to the built-in ones (tests only).
  std::string extra_anchors_pem;
};

// A failed request: either the server's final answer was not 2xx (status
// holds its code, 3xx included) or the transfer itself failed (status 0: name
// resolution, connection, TLS, time-out, a refused redirect, more than 10
// redirects).
struct HttpsError {
  std::string message;
  long status = 0;
  bool is_status() const { return status != 0; }
};

// A response with a 2xx status whose body has not been read yet.
class HttpsResponse {
 public:
  struct Transfer;
  explicit HttpsResponse(std::unique_ptr<Transfer> transfer);
  HttpsResponse(HttpsResponse&&) noexcept;
  HttpsResponse& operator=(HttpsResponse&&) noexcept;
  ~HttpsResponse();

  long status() const;
  // The last value of a response header, by name in any case.
  std::optional<std::string> header(std::string_view name) const;

  // The body's bytes received so far as they came, before any content
  // decoding: what a Content-Length counts. Decoded bytes may be fewer or
  // many more, and the reader lags behind what has been received.
  uint64_t received_bytes() const;

  // Up to min(buffer size, 64 KiB) bytes of the decoded body; 0 at its end.
  Result<size_t> read(std::span<char> buffer);

  // The whole rest of the body as UTF-8 text, at most HTTPS_TEXT_LIMIT bytes.
  Result<std::string> read_text();

 private:
  std::unique_ptr<Transfer> transfer_;
};

class [[nodiscard]] HttpsReply {
 public:
  HttpsReply(HttpsResponse response) : response_(std::move(response)) {}
  HttpsReply(HttpsError error) : error_(std::move(error)) {}
  explicit operator bool() const { return response_.has_value(); }
  HttpsResponse& response() { return *response_; }
  const HttpsError& error() const { return error_; }

 private:
  std::optional<HttpsResponse> response_;
  HttpsError error_;
};

class HttpsAgent {
 public:
  explicit HttpsAgent(HttpsSettings settings = {});
  // GET of an absolute https:// URL; returns once the final response's
  // headers have arrived.
  HttpsReply get(std::string_view url) const;

 private:
  HttpsSettings settings_;
  std::string anchors_pem_;
};

// The program's client: the settings above with the built-in roots alone.
HttpsAgent https_agent();

// The built-in trust anchors, PEM, generated at build time.
std::string_view builtin_trust_anchors();

}  // namespace kc
