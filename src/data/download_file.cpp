/*
 * Writes downloaded data so that a finished file appears under its final name in one step. A
 * staged file is created under a random name, locked, filled, and then either committed by a
 * rename or discarded, which its destructor also does. The cleaner uses the same name pattern and
 * the same lock to tell abandoned files from those still being written. Folders are addressed by
 * descriptor throughout, so the work stays in the opened folder even if its path changes. Most
 * failures come back as the system's text, with an empty optional meaning success.
 */
#include "data/download_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/crash.h"
#include "base/write_all.h"
#include "data/data_download.h"

namespace kc {
namespace {

constexpr size_t SUFFIX_LENGTH = 8;
constexpr std::string_view SUFFIX_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t HASH_BLOCK = 65536;

std::string random_suffix() {
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, SUFFIX_CHARS.size() - 1);
  std::string suffix(SUFFIX_LENGTH, ' ');
  for (char& c : suffix) c = SUFFIX_CHARS[pick(random)];
  return suffix;
}

// Only the exact pattern matches: with base "a.zip", "a.zip.Ab3dE6gH" is a staged name, while
// "a.zip.part" and "a.zip" are not.
bool is_staged_name(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + 1 + SUFFIX_LENGTH || !name.starts_with(base) || name[base.size()] != '.')
    return false;
  return name.substr(base.size() + 1).find_first_not_of(SUFFIX_CHARS) == std::string_view::npos;
}

}  // namespace

std::optional<double> progress_fraction(uint64_t done, uint64_t total) {
  // Zero stands for an unknown total and must be caught before the division.
  if (total == 0) return std::nullopt;
  return done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
}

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

std::optional<std::string> sha256_of_fd(int fd) {
  Sha256 digest;
  std::vector<char> block(HASH_BLOCK);
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    // A signal may interrupt the read before any data arrives; that is not a failure, so the same
    // block is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return digest.hex_digest();
    digest.update(std::span<const char>(block.data(), static_cast<size_t>(n)));
  }
}

// --- Descriptors and folders ---

std::optional<std::string> open_folder(const std::filesystem::path& path, UniqueFd& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system_error_text(errno);
  out.reset(fd);
  return std::nullopt;
}

std::optional<std::string> remove_name(int folder, const std::string& name) {
  // A name that is already absent counts as removed.
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return system_error_text(errno);
  return std::nullopt;
}

// --- Staged files ---

std::optional<std::string> StagedFile::create(int folder, const std::string& base, unsigned mode, StagedFile& out) {
  // Any file that out still holds is removed first, so it cannot be left behind when its members
  // are replaced.
  out.discard();
  // The staged file keeps its own descriptor of the folder, so the caller may close the one passed
  // in while the file is still open.
  int folder_copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (folder_copy < 0) return system_error_text(errno);
  UniqueFd dir(folder_copy);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = base + "." + random_suffix();
    int fd = ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    // O_EXCL refuses a name already taken, even by a link; another random name is tried, up to 100
    // in all.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return system_error_text(errno);
    UniqueFd file(fd);
    // The lock tells a cleaner of stale files that this one is in use. One
    // may have taken the new file for stale between the open and the lock
    // and removed it: then it has no name left, and another is made.
    int locked = 0;
    while ((locked = ::flock(file.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (locked != 0 || ::fstat(file.get(), &st) != 0) {
      // The text is made before the unlink, which could overwrite errno.
      std::string error = system_error_text(errno);
      ::unlinkat(dir.get(), name.c_str(), 0);
      return error;
    }
    // Leaving this pass closes the nameless file through its owner and frees the lock.
    if (st.st_nlink == 0) continue;
    // Ownership passes to out only after every check has succeeded, so a failed call leaves it
    // empty.
    out.folder_ = std::move(dir);
    out.fd_ = std::move(file);
    out.name_ = std::move(name);
    return std::nullopt;
  }
  return system_error_text(EEXIST);
}

std::optional<std::string> StagedFile::write_all(std::span<const char> bytes) {
  if (!kc::write_all(fd_.get(), bytes.data(), bytes.size())) return system_error_text(errno);
  return std::nullopt;
}

std::optional<std::string> StagedFile::set_mode(unsigned mode) {
  if (::fchmod(fd_.get(), static_cast<mode_t>(mode)) != 0) return system_error_text(errno);
  return std::nullopt;
}

std::optional<std::string> StagedFile::commit(const std::string& target) {
  // Renamed while still locked, so no cleaner can remove the name first.
  if (::renameat(folder_.get(), name_.c_str(), folder_.get(), target.c_str()) != 0) {
    // The error is read before discard, whose system calls could change errno.
    std::string error = system_error_text(errno);
    discard();
    return error;
  }
  // The old name is gone after the rename; clearing it keeps a later discard from unlinking
  // anything.
  name_.clear();
  folder_.reset();
  // Released from its owner so that the result of close can be checked, as some file systems
  // report write errors only then.
  int fd = fd_.release();
  if (::close(fd) != 0) return system_error_text(errno);
  return std::nullopt;
}

void StagedFile::discard() {
  // The name is removed while the lock is still held and the folder still open. With no name there
  // is nothing to unlink, so repeated calls do no harm.
  if (!name_.empty()) ::unlinkat(folder_.get(), name_.c_str(), 0);
  name_.clear();
  fd_.reset();
  folder_.reset();
}

void remove_stale_staged_files(int folder, const std::string& base) {
  // The directory stream takes over its descriptor and closes it, so it gets a duplicate.
  // Duplicates share one read position, hence the rewind before listing.
  int listing_fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  ::rewinddir(listing);
  // Names are gathered first so that the folder is not changed while it is being read.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing))
    if (is_staged_name(entry->d_name, base)) names.emplace_back(entry->d_name);
  ::closedir(listing);

  for (const std::string& name : names) {
    // O_NONBLOCK keeps a pipe with a matching name from stalling the open, and O_NOFOLLOW makes a
    // link fail.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // A writer holds its lock until its file is renamed or removed.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Between the open and the lock a writer may have renamed the file and the name may now belong
    // to another. Only when device and inode still agree is the name removed.
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (named.st_dev == held.st_dev && named.st_ino == held.st_ino) ::unlinkat(folder, name.c_str(), 0);
  }
}

}  // namespace kc
