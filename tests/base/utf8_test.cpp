/*
 * Checks that UTF-8 text decodes to the right code points, with each ill-formed part becoming a
 * replacement character, and that length and validity agree with the decoding.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kc {
namespace {

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  // next_utf8 moves i forward itself, so the loop ends only because bad input also advances it.
  for (size_t i = 0; i < text.size();) out.push_back(next_utf8(text, i));
  return out;
}

TEST(Utf8, DecodesAndReplacesIllFormedParts) {
  constexpr char32_t R = REPLACEMENT_CHARACTER;
  // A sequence cut short gives one replacement for all its bytes, while overlong, surrogate and
  // too large forms give one per byte. The last text needs its length of 3 because it contains a
  // zero byte.
  struct Case {
    std::string text;
    std::vector<char32_t> expected;
  } cases[] = {
      {"Az", {U'A', U'z'}},
      {"\xC2\xB0" "C", {0xB0, U'C'}},                 // two bytes
      {"\xE2\x8A\x99", {0x2299}},                      // three bytes
      {"\xF0\x9F\x8C\x8D", {0x1F30D}},                 // four bytes
      {"\x80" "A", {R, U'A'}},                         // stray continuation byte
      {"\xE2\x8A", {R}},                               // cut off at the end
      {"\xE2" "A", {R, U'A'}},                         // cut off before a character
      {"\xC0\xAF", {R, R}},                            // overlong
      {"\xED\xA0\x80", {R, R, R}},                     // surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},              // above U+10FFFF
      {"\xFF", {R}},
      {std::string("a\0b", 3), {U'a', 0, U'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.text), c.expected) << c.text;
    EXPECT_EQ(utf8_length(c.text), c.expected.size()) << c.text;
  }
}

TEST(Utf8, AReplacementCharacterInTheTextIsWellFormed) {
  size_t i = 0;
  // A genuine U+FFFD and a decoding error yield the same character, so only the valid flag
  // separates them.
  EXPECT_TRUE(decode_utf8("\xEF\xBF\xBD", i).valid);
  i = 0;
  EXPECT_FALSE(decode_utf8("\xEF\xBF", i).valid);
  EXPECT_TRUE(is_valid_utf8("a\xEF\xBF\xBD"));
  EXPECT_FALSE(is_valid_utf8("a\xEF\xBF"));
}

}  // namespace
}  // namespace kc
