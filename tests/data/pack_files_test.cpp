/*
 * Reads small files from a temporary folder and parses short JSON texts, then compares the bytes,
 * the tree or the exact error message with what is expected. Raw reads go through read_file_bytes,
 * which cuts at a limit. read_text_file refuses a file above its limit instead, and also refuses
 * bytes that are not UTF-8. Both turn away names that are not regular files, and is_refused_file
 * tells such a refusal from an ordinary system error. Messages are mostly compared whole, so a
 * change of wording or of a limit shows up here.
 */
#include "data/pack_files.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "pack_fixture.h"

namespace kc {
namespace {

TEST(PackFiles, JsonErrorsNameLineAndColumnCountedFromTheText) {
  struct Case {
    std::string_view text;
    const char* error;
  };
  const Case cases[] = {
      {"{\"systems\": [1,\n  2,, 3]}",
       "syntax error while parsing value - unexpected ','; expected '[', '{', or a literal at line 2 column 5"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 "
           "column 1"},
      {"[1]\r\n\r\n  x",
       "syntax error while parsing value - invalid literal; last read: '1]<U+000D><U+000A><U+000D><U+000A>  x'; "
       "expected end of input at line 3 column 3"},
      {"{\"a\": \"\xc3\xa9\xc3\xa9\", 5}",
       "syntax error while parsing object key - unexpected number literal; expected string literal at line 1 "
       "column 15"},  // columns count bytes
  };
  for (const Case& c : cases) {
    Result<nlohmann::json> r = parse_json_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.message(), c.error) << c.text;
  }
  EXPECT_TRUE(parse_json_text("{\"a\": [1, 2.5, \"x\"]}"));
}

TEST(PackFiles, TextMustBeUtf8) {
  test::TempFolder folder;
  test::write_file(folder.path() / "ok.json", "{\"name\": \"\xce\xb1 Cen\"}");
  // CE opens a two-byte sequence, but a blank follows it where a continuation byte has to be.
  test::write_file(folder.path() / "bad.json", "{\"name\": \"\xce Cen\"}");
  EXPECT_TRUE(read_text_file(folder.path() / "ok.json"));
  Result<std::string> bad = read_text_file(folder.path() / "bad.json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "stream did not contain valid UTF-8");
  Result<std::string> missing = read_text_file(folder.path() / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory");
}

TEST(PackFiles, OnlyRegularFilesAreReadAndNeverWaitedFor) {
  test::TempFolder folder;
  const std::filesystem::path path = folder.path() / "file";
  // Every kind takes its turn at the same path, as make_not_a_file clears the name first. The
  // refusal has to rest on the kind of file: waiting for data would hang on the FIFO, and the 1
  // MiB limit would let a read of /dev/zero succeed.
  for (test::NotAFile kind : test::NOT_FILES) {
    test::make_not_a_file(path, kind);
    Result<FileBytes> bytes = read_file_bytes(path, 1 << 20);
    ASSERT_FALSE(bytes) << test::not_a_file_name(kind);
    EXPECT_EQ(bytes.message(), "not a regular file") << test::not_a_file_name(kind);
    EXPECT_TRUE(is_refused_file(bytes.error())) << test::not_a_file_name(kind);
    Result<std::string> text = read_text_file(path);
    ASSERT_FALSE(text) << test::not_a_file_name(kind);
    EXPECT_EQ(text.message(), "not a regular file") << test::not_a_file_name(kind);
  }
  // A link to a regular file is read through.
  std::filesystem::remove_all(path);
  test::write_file(folder.path() / "target", "abc");
  // create_symlink fails on a name that exists, so the folder left by the last round had to be
  // removed first.
  std::filesystem::create_symlink(folder.path() / "target", path);
  Result<std::string> linked = read_text_file(path);
  ASSERT_TRUE(linked) << linked.message();
  EXPECT_EQ(*linked, "abc");
  Result<FileBytes> missing = read_file_bytes(folder.path() / "missing", 10);
  ASSERT_FALSE(missing);
  // A missing file is an error of the system, not a refusal, and callers can tell the two apart.
  EXPECT_FALSE(is_refused_file(missing.error()));
}

TEST(PackFiles, ReadsStopAtTheirLimit) {
  test::TempFolder folder;
  test::write_file(folder.path() / "ten", "0123456789");
  struct Case {
    uint64_t limit;
    std::string_view bytes;
  };
  // Limits of nothing, below, at and above the ten bytes. Reaching the limit is no error here: the
  // result is a success holding the first bytes, unlike read_text_file, which refuses a longer
  // file.
  for (const Case& c : {Case{0, ""}, Case{4, "0123"}, Case{10, "0123456789"}, Case{1000, "0123456789"}}) {
    Result<FileBytes> r = read_file_bytes(folder.path() / "ten", c.limit);
    ASSERT_TRUE(r) << c.limit;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(r->data.get()), r->size), c.bytes) << c.limit;
  }

  // A binary file is read up to the length its header implies, never more,
  // and never less than the header itself.
  const ImpliedLength first_digit = [](std::span<const uint8_t> header) -> uint64_t {
    // Takes the first digit as the whole length, so '6' means six bytes. An empty header must be
    // handled before header[0] is touched.
    return header.empty() ? 0 : header[0] - '0';
  };
  test::write_file(folder.path() / "six", "612345789");
  test::write_file(folder.path() / "one", "1234");
  test::write_file(folder.path() / "huge", "9");
  // With a header of 2 bytes, "six" shows "61", implies 6 and gives "612345". "one" implies 1,
  // less than the header already read, and so gives "12". "huge" implies 9 but the file ends after
  // one byte, and the read gives just that byte.
  const std::pair<const char*, std::string_view> implied[] = {{"six", "612345"}, {"one", "12"}, {"huge", "9"}};
  for (const auto& [name, bytes] : implied) {
    Result<FileBytes> r = read_file_bytes(folder.path() / name, 2, first_digit);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(r->data.get()), r->size), bytes) << name;
  }
}

TEST(PackFiles, TextAboveTheLimitIsRefused) {
  test::TempFolder folder;
  // The sparse file reads as zero bytes, which are valid UTF-8, so the size alone decides. The
  // limit itself is still allowed; one byte more is refused.
  test::make_sparse_file(folder.path() / "at.json", PACK_TEXT_LIMIT);
  Result<std::string> at = read_text_file(folder.path() / "at.json");
  ASSERT_TRUE(at) << at.message();
  EXPECT_EQ(at->size(), PACK_TEXT_LIMIT);
  test::make_sparse_file(folder.path() / "above.json", PACK_TEXT_LIMIT + 1);
  Result<std::string> above = read_text_file(folder.path() / "above.json");
  ASSERT_FALSE(above);
  EXPECT_EQ(above.message(), "larger than the 64 MiB limit");
  EXPECT_TRUE(is_refused_file(above.error()));
}

TEST(PackFiles, JsonTreeAsTheLibraryBuildsIt) {
  // 18446744073709551615 is the largest unsigned 64-bit value and does not fit a signed one.
  const std::string_view text =
      R"({"b": [1, -2, 3.5, "x", true, null, {}, []], "a": {"k": 1, "k": 2}, "u": 18446744073709551615})";
  Result<nlohmann::json> ours = parse_json_text(text);
  ASSERT_TRUE(ours) << ours.message();
  EXPECT_EQ(*ours, nlohmann::json::parse(text));
  EXPECT_EQ((*ours)["a"]["k"], 2);  // a repeated key keeps its last value
  // Comparing two JSON numbers goes by value across the number types, so the kind of number is
  // asked for separately.
  EXPECT_TRUE((*ours)["u"].is_number_unsigned());
  EXPECT_TRUE((*ours)["b"][1].is_number_integer());
  Result<nlohmann::json> scalar = parse_json_text(" 7 ");
  ASSERT_TRUE(scalar);
  EXPECT_EQ(*scalar, 7);
}

TEST(PackFiles, JsonNestingIsBounded) {
  const auto nested = [](size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_TRUE(parse_json_text(nested(JSON_DEPTH_LIMIT, '[', ']')));
  Result<nlohmann::json> deep = parse_json_text("\n" + nested(JSON_DEPTH_LIMIT + 1, '[', ']'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.message(), "nesting deeper than 256 levels at line 2 column 257");
  std::string objects;
  // The loop includes the limit and so opens 257 objects. Each level takes five bytes, which puts
  // the brace that is too deep at 256 * 5 + 1 = column 1281.
  for (size_t i = 0; i <= JSON_DEPTH_LIMIT; ++i) objects += "{\"a\":";
  Result<nlohmann::json> deep_objects = parse_json_text(objects + "1" + std::string(JSON_DEPTH_LIMIT + 1, '}'));
  ASSERT_FALSE(deep_objects);
  EXPECT_EQ(deep_objects.message(), "nesting deeper than 256 levels at line 1 column 1281");
  // A file of nothing but brackets stops at the limit instead of building
  // millions of levels.
  Result<nlohmann::json> brackets = parse_json_text(std::string(1 << 22, '['));
  // The brackets are never closed, so a depth error rather than an unexpected end shows that
  // parsing stopped at bracket 257 of about four million.
  ASSERT_FALSE(brackets);
  EXPECT_EQ(brackets.message(), "nesting deeper than 256 levels at line 1 column 257");
}

TEST(Utf8Text, MaximalInvalidSubsequencesBecomeOneReplacementEach) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string_view in;
    std::string out;
  };
  // A sequence that begins correctly and is then cut becomes one replacement for all its bytes, as
  // with E2 82 before x. Where the second byte can't follow the lead, the lead is replaced alone
  // and each stray byte after it gets its own, so E0 80 80 gives three. The literal with FF is
  // split because the b would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xce\xb1", "\xce\xb1"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\x80", R},
      {"\xC0\xAF", R + R},                // never valid leads
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"\xE0\x80\x80", R + R + R},        // overlong: E0 needs A0..BF next
      {"\xED\xA0\x80", R + R + R},        // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xE2\x82x", R + "x"},             // cut three-byte sequence: one replacement
      {"\xF0\x9F\x98", R},
      {"a\xFF" "b", "a" + R + "b"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_utf8_lossy(out, reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size());
    EXPECT_EQ(out, c.out) << c.in;
    // Ties the two functions together: text is valid exactly when the lossy copy leaves it
    // unchanged. A replacement character already in the input is valid and passes through.
    EXPECT_EQ(is_valid_utf8(c.in), out == c.in) << c.in;
  }
}

}  // namespace
}  // namespace kc
