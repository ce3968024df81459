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
  test::write_file(folder.path() / "bad.json", "{\"name\": \"\xce Cen\"}");
  EXPECT_TRUE(read_text_file(folder.path() / "ok.json"));
  Result<std::string> bad = read_text_file(folder.path() / "bad.json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "stream did not contain valid UTF-8");
  Result<std::string> missing = read_text_file(folder.path() / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory");
}

TEST(Utf8Text, MaximalInvalidSubsequencesBecomeOneReplacementEach) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string_view in;
    std::string out;
  };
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
    EXPECT_EQ(is_valid_utf8(c.in), out == c.in) << c.in;
  }
}

}  // namespace
}  // namespace kc
