/*
 * Checks the menu's text helpers as pure functions: the line length derived from a width and a
 * scale, the word wrapping that takes such a length, and the digit grouping. Each test compares
 * whole return values, so spaces and commas count.
 */
#include "ui/menu_text.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(MenuText, WrapLimitFollowsTheContentWidthButNeverBelowForty) {
  // The scale divides the width: 800 at 2 gives the same 55 as 400 at 1. At that rate 200 would
  // give about 27, so the floor of 40 applies.
  EXPECT_EQ(status_wrap_limit(400, 1), 55u);
  EXPECT_EQ(status_wrap_limit(200, 1), 40u);
  EXPECT_EQ(status_wrap_limit(800, 2), 55u);
  EXPECT_EQ(status_wrap_limit(0, 1), 40u);
}

TEST(MenuText, WrapsAtSpaces) {
  struct Case {
    const char* text;
    size_t limit;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 40, {""}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 8, {"one two", "three"}},
      {"one two three", 13, {"one two three"}},
      // A word longer than the line stands alone.
      {"a abcdefghij b", 5, {"a", "abcdefghij", "b"}},
      // Two spaces keep an empty word between them.
      {"ab  cd", 40, {"ab  cd"}},
      {"ab  cd", 3, {"ab ", "cd"}},
      {"aa bb cc dd", 2, {"aa", "bb", "cc", "dd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_words(c.text, c.limit), c.lines) << c.text << " / " << c.limit;
}

TEST(MenuText, GroupsDigitsInThrees) {
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000), "1,000");
  EXPECT_EQ(group_thousands(1234567), "1,234,567");
  EXPECT_EQ(group_thousands(18446744073709551615ull), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace kc
