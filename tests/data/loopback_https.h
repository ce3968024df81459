#pragma once
// An HTTPS server on 127.0.0.1 for the download tests, with a CA and a server
// certificate made here, a client that trusts that CA on top of the built-in
// roots, downloads that can be held to order two against each other, and the
// checks on what a download left behind.

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/download_file.h"
#include "data/https_agent.h"

namespace kc::testing {

inline void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

inline std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  return pem;
}

inline void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

inline X509* make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (issuer) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
  }
  check(X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

// A test CA and a server certificate for 127.0.0.1 signed by it.
struct TestPki {
  EVP_PKEY* ca_key = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* server_key = nullptr;
  X509* server = nullptr;
  std::string ca_pem;

  TestPki() {
    ca_key = EVP_EC_gen("P-256");
    server_key = EVP_EC_gen("P-256");
    check(ca_key && server_key, "keys");
    ca = make_cert(ca_key, "Korvane test CA", nullptr, nullptr, 1);
    server = make_cert(server_key, "127.0.0.1", ca, ca_key, 2);
    ca_pem = pem_of(ca);
  }
  ~TestPki() {
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
  }
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;
};

// The server runs on its own thread from construction to destruction; routes
// are added before the first request.
class LoopbackHttps {
 public:
  LoopbackHttps() : server_(pki_.server, pki_.server_key) {
    check(server_.is_valid(), "server");
    port_ = server_.bind_to_any_port("127.0.0.1");
    check(port_ > 0, "bind");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listen_ended_ = true;
    });
    // A server that cannot listen fails the test instead of hanging it; a
    // working one starts at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!server_.is_running()) {
      if (listen_ended_ || std::chrono::steady_clock::now() > deadline) {
        server_.stop();
        thread_.join();
        throw std::runtime_error("the loopback HTTPS server did not start listening");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LoopbackHttps() {
    release_stalls = true;
    server_.stop();
    thread_.join();
  }

  httplib::SSLServer& server() { return server_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  const std::string& ca_pem() const { return pki_.ca_pem; }

  // A client of the program's settings that also trusts the test CA.
  HttpsAgent client(std::chrono::seconds read_timeout = std::chrono::seconds(60)) const {
    HttpsSettings settings;
    settings.read_timeout = read_timeout;
    settings.extra_anchors_pem = pki_.ca_pem;
    return HttpsAgent(settings);
  }

  // Serves fixed bodies by path and counts the requests of each.
  void serve(const std::string& path, std::string body) {
    {
      std::lock_guard guard(lock_);
      bodies_[path] = std::move(body);
    }
    server_.Get(path, [this, path](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock_);
      ++hits_[path];
      res.set_content(bodies_[path], "application/octet-stream");
    });
  }
  int hits(const std::string& path) {
    std::lock_guard guard(lock_);
    return hits_[path];
  }

  // Waits up to a few seconds, or until the server stops, inside a handler.
  void stall() {
    for (int i = 0; i < 500 && !release_stalls; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::atomic<bool> release_stalls{false};

 private:
  TestPki pki_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::atomic<bool> listen_ended_{false};
  std::thread thread_;
  std::mutex lock_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, int> hits_;
};

// A download on a thread of its own that stops where its body first calls
// hold, until finish lets it go on; started and finished in a chosen order, two
// of them run in that interleaving.
class HeldRun {
 public:
  using Body = std::function<void(const std::function<void()>& hold)>;
  HeldRun() = default;
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;
  ~HeldRun() {
    if (thread_.joinable()) finish();
  }

  // Returns once the body holds, or has ended without holding.
  void start(Body body) {
    thread_ = std::thread([this, body = std::move(body)] {
      body([this] {
        if (held_) return;
        held_ = true;
        reached_.set_value();
        go_on_.wait();
      });
      if (!held_) reached_.set_value();
    });
    reached_.get_future().wait();
  }
  // Lets the body go on and waits for its end.
  void finish() {
    go_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> reached_, go_;
  std::future<void> go_on_ = go_.get_future();
  bool held_ = false;
  std::thread thread_;
};

// Every order of starting and finishing two held runs a and b: a letter in
// lower case starts its run, in upper case finishes it.
inline const std::vector<std::string> TWO_RUN_ORDERS = {"aAbB", "abAB", "abBA", "bBaA", "baBA", "baAB"};

// Plays one of those orders with the two bodies.
inline void run_in_order(const std::string& order, const HeldRun::Body& a, const HeldRun::Body& b) {
  HeldRun runs[2];
  for (char step : order) {
    int which = (step == 'a' || step == 'A') ? 0 : 1;
    if (step == 'a' || step == 'b')
      runs[which].start(which == 0 ? a : b);
    else
      runs[which].finish();
  }
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The text in gzip format, for answers sent with that content encoding.
inline std::string gzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The whole file, or empty when it cannot be read.
inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lowercase hex digest a manifest or release feed lists for these bytes.
inline std::string sha256_of(const std::string& bytes) {
  Sha256 d;
  d.update(bytes);
  return d.hex_digest();
}

}  // namespace kc::testing
