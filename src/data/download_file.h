#pragma once
// What the downloads share: a running SHA-256, and a new file written in
// blocks that is never a file or link planted at its name beforehand.

#include <openssl/evp.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kc {

class Sha256 {
 public:
  Sha256();
  void update(std::span<const char> bytes);
  std::string hex_digest();  // lower-case; ends the digest

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// The text of an errno value, as the system words it.
std::string system_error_text(int error_number);

class DownloadFile {
 public:
  // Removes whatever is at path (a link as a link) and creates a new, empty
  // file there with mode (before the umask); the error is the system's text.
  static std::optional<std::string> create(const std::filesystem::path& path, unsigned mode, DownloadFile& out);
  DownloadFile() = default;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  ~DownloadFile();

  // Writes every byte or returns the system's text.
  std::optional<std::string> write_all(std::span<const char> bytes);
  std::optional<std::string> set_mode(unsigned mode);
  std::optional<std::string> close();

 private:
  int fd_ = -1;
};

}  // namespace kc
