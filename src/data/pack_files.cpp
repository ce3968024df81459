#include "data/pack_files.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "base/utf8.h"

namespace kc {
namespace {

constexpr const char* ABOVE_TEXT_LIMIT = "larger than the 64 MiB limit";
static_assert(PACK_TEXT_LIMIT == uint64_t(64) << 20, "the limit's text names 64 MiB");

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path) {
  // One byte past the limit tells a file of exactly the limit from a longer one.
  Result<FileBytes> bytes = read_file_bytes(path, PACK_TEXT_LIMIT + 1);
  if (!bytes) return bytes.error();
  if (bytes->size > PACK_TEXT_LIMIT) return Error{ABOVE_TEXT_LIMIT};
  std::string text(reinterpret_cast<const char*>(bytes->data.get()), bytes->size);
  if (!is_valid_utf8(text)) return Error{"stream did not contain valid UTF-8"};
  return text;
}

bool is_refused_file(const Error& error) {
  return error.message == NOT_A_REGULAR_FILE || error.message == ABOVE_TEXT_LIMIT;
}

namespace {

using nlohmann::json;

// The tree builder on the reader's public event interface: keeps the first
// error with the reader's position instead of throwing (number overflow, which
// the reader reports without a position when it throws, comes here with one)
// and stops at JSON_DEPTH_LIMIT levels of nesting.
class TreeBuilder final : public nlohmann::json_sax<json> {
 public:
  explicit TreeBuilder(json& root) : root_(root) {}

  struct Failure {
    size_t byte;  // bytes read, the last being the one the reader stopped at
    std::string what;
  };
  std::optional<Failure> error;

  // Bytes the reader has taken so far, for a failure found here rather than
  // by the reader.
  const size_t* bytes_read = nullptr;

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t& v) override { return add(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool key(string_t& k) override {
    // A repeated key keeps its last value.
    member_ = &(*stack_.back())[std::move(k)];
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string& /*token*/, const json::exception& e) override {
    if (!error) error = Failure{position, e.what()};
    return false;
  }

 private:
  // The new value's place: the root, the end of the open array or the member
  // named by the last key.
  json* place(json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool add(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json&& container) {
    if (stack_.size() >= JSON_DEPTH_LIMIT) {
      if (!error) error = Failure{bytes_read ? *bytes_read : 0, "nesting deeper than 256 levels"};
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  json& root_;
  std::vector<json*> stack_;
  json* member_ = nullptr;
};
static_assert(JSON_DEPTH_LIMIT == 256, "the depth error's text names 256 levels");

// A pointer into the text that counts how far the reader has taken it: the
// reader takes one byte at a time and has just taken the '[' or '{' when it
// reports it.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at;
  const char* start;
  size_t* taken;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    *taken = static_cast<size_t>(at - start);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
};

}  // namespace

Result<nlohmann::json> parse_json_text(std::string_view text) {
  nlohmann::json root;
  TreeBuilder builder(root);
  size_t taken = 0;
  builder.bytes_read = &taken;
  const CountingIterator begin{text.data(), text.data(), &taken};
  const CountingIterator end{text.data() + text.size(), text.data(), &taken};
  nlohmann::json::sax_parse(begin, end, &builder);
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
