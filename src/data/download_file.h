#pragma once
// What the downloads share: their progress, a running SHA-256, open folders to work in by
// descriptor, and a new file written beside its final name under a name of
// its own, so that the file renamed into place is the one this writer wrote
// and checked, whatever another download in the same folder does meanwhile.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/unique_fd.h"

namespace kc {

// done of total as a fraction in [0, 1], for a progress shown to the user
// (more than the total, as a server may send, shows as all of it); nothing when
// the total is unknown (0).
std::optional<double> progress_fraction(uint64_t done, uint64_t total);

class Sha256 {
 public:
  Sha256();
  void update(std::span<const char> bytes);
  std::string hex_digest();  // lower-case; ends the digest

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// The SHA-256 of what is left to read on fd; nothing when a read fails.
std::optional<std::string> sha256_of_fd(int fd);

// Opens a folder to work in (links to it are followed); the system's text on failure.
std::optional<std::string> open_folder(const std::filesystem::path& path, UniqueFd& out);

// A new file "<base>.<8 random letters or digits>" in a folder, created with
// O_EXCL | O_NOFOLLOW and locked (flock) while it is open, so that
// remove_stale_staged_files of another run leaves it alone. Only commit
// renames it; a file that is not committed is removed when it goes.
class StagedFile {
 public:
  // The system's text when the file cannot be made.
  static std::optional<std::string> create(int folder, const std::string& base, unsigned mode, StagedFile& out);
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { discard(); }

  const std::string& name() const { return name_; }
  // Writes every byte or returns the system's text.
  std::optional<std::string> write_all(std::span<const char> bytes);
  std::optional<std::string> set_mode(unsigned mode);
  // Renames this file over target (a name in the same folder, replacing what
  // is there, a link as a link), then closes it; the system's text on failure,
  // after which the file is gone.
  std::optional<std::string> commit(const std::string& target);
  // Removes the file and closes it; nothing once committed.
  void discard();

 private:
  UniqueFd folder_;
  UniqueFd fd_;
  std::string name_;
};

// Removes the "<base>.*" files that StagedFile made in folder and that no
// writer holds any more (left by a run that ended early); errors are ignored.
void remove_stale_staged_files(int folder, const std::string& base);

// Removes whatever has the name in folder (a link as a link); nothing when
// there is nothing, else the system's text when it cannot be removed.
std::optional<std::string> remove_name(int folder, const std::string& name);

}  // namespace kc
