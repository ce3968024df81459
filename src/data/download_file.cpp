#include "data/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/crash.h"
#include "base/write_all.h"
#include "data/data_download.h"

namespace kc {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) fail("SHA-256 is not available");
}

void Sha256::update(std::span<const char> bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest, &length);
  return hex_lower(std::span<const unsigned char>(digest, length));
}

std::string system_error_text(int error_number) { return std::error_code(error_number, std::system_category()).message(); }

std::optional<std::string> DownloadFile::create(const std::filesystem::path& path, unsigned mode, DownloadFile& out) {
  // A fresh name that nobody else can have prepared: whatever was there goes,
  // and the new file must not exist nor be a link when it is made.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_error_text(errno);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return system_error_text(errno);
  if (out.fd_ >= 0) ::close(out.fd_);
  out.fd_ = fd;
  return std::nullopt;
}

DownloadFile::~DownloadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> DownloadFile::write_all(std::span<const char> bytes) {
  if (!kc::write_all(fd_, bytes.data(), bytes.size())) return system_error_text(errno);
  return std::nullopt;
}

std::optional<std::string> DownloadFile::set_mode(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return system_error_text(errno);
  return std::nullopt;
}

std::optional<std::string> DownloadFile::close() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return system_error_text(errno);
  return std::nullopt;
}

}  // namespace kc
