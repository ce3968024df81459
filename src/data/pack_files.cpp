#include "data/pack_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "base/utf8.h"

namespace kc {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string system_error_text(int error) {
  return error == 0 ? std::string("read failed") : std::string(std::strerror(error));
}

}  // namespace

Result<FileBytes> read_file_bytes(const std::filesystem::path& path) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Error{system_error_text(errno)};
  // The length only sizes the buffer; reading goes on to the end, so a file
  // that grows meanwhile is still read whole.
  std::error_code ec;
  const uintmax_t length = std::filesystem::file_size(path, ec);
  size_t capacity = !ec && length < (uintmax_t(1) << 40) ? static_cast<size_t>(length) + 1 : 1 << 16;
  FileBytes bytes{std::unique_ptr<uint8_t[]>(new uint8_t[capacity]), 0};
  for (;;) {
    bytes.size += std::fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file.get());
    if (bytes.size < capacity) break;
    capacity *= 2;
    std::unique_ptr<uint8_t[]> larger(new uint8_t[capacity]);
    std::memcpy(larger.get(), bytes.data.get(), bytes.size);
    bytes.data = std::move(larger);
  }
  if (std::ferror(file.get())) return Error{system_error_text(errno)};
  return bytes;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  Result<FileBytes> bytes = read_file_bytes(path);
  if (!bytes) return bytes.error();
  std::string text(reinterpret_cast<const char*>(bytes->data.get()), bytes->size);
  if (!is_valid_utf8(text)) return Error{"stream did not contain valid UTF-8"};
  return text;
}

namespace {

// The tree builder, keeping the first error with the reader's position
// instead of throwing; number overflow, which the reader reports without a
// position when it throws, comes here with one.
class TreeBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  explicit TreeBuilder(nlohmann::json& root) : json_sax_dom_parser(root, false) {}

  bool parse_error(std::size_t position, const std::string& /*token*/, const nlohmann::detail::exception& e) {
    if (!error) error = Failure{position, e.what()};
    return false;
  }

  struct Failure {
    size_t byte;  // bytes read, the last being the one the reader stopped at
    std::string what;
  };
  std::optional<Failure> error;
};

}  // namespace

Result<nlohmann::json> parse_json_text(std::string_view text) {
  nlohmann::json root;
  TreeBuilder builder(root);
  nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  if (!builder.error) return root;
  size_t at = builder.error->byte > 0 ? std::min<size_t>(builder.error->byte - 1, text.size()) : 0;
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // The reader's message reads "[json.exception.name] parse error at line L,
  // column C: reason" or "[json.exception.name] reason"; keep the reason alone.
  std::string_view reason = builder.error->what;
  if (size_t bracket = reason.find("] "); reason.starts_with('[') && bracket != std::string_view::npos) {
    reason.remove_prefix(bracket + 2);
  }
  if (reason.starts_with("parse error")) {
    if (size_t colon = reason.find(": "); colon != std::string_view::npos) reason.remove_prefix(colon + 2);
  }
  return make_error("{} at line {} column {}", reason, line, at - line_start + 1);
}

}  // namespace kc
