/*
 * Tests the text conversions of numbers: parsers that give nothing for input outside their grammar
 * or range, and a formatter that writes finite doubles with the shortest digits and no exponent.
 * Tables pin down each function by itself. The last test then joins the two, sending random bit
 * patterns through f64_text and parse_finite_f64 and expecting the same bits back.
 */
#include "app/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "sim/splitmix.h"

namespace kc {
namespace {

constexpr double DENORM_MIN = std::numeric_limits<double>::denorm_min();

TEST(ParseFiniteF64, AcceptsTheDecimalGrammar) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"1", 1},
      {"+1.5", 1.5},
      {"-8", -8},
      {".5", 0.5},
      {"5.", 5},
      {"007.250", 7.25},
      {"1e3", 1000},
      {"1E-3", 0.001},
      {"2.5e+2", 250},
      {"0.045", 0.045},
      {"999999999999.9999", 999999999999.9999},
      // More digits than a double holds still round correctly.
      {"0.1000000000000000055511151231257827", 0.1},
      {"123456789012345678901234567890e-10", 12345678901234567890.1234567890},
      {"5e-324", DENORM_MIN},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      // Below the smallest subnormal the nearest double is zero, not an error.
      {"1e-400", 0},
      {"0.0000e99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    auto v = parse_finite_f64(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    // The comparison is exact, so a result that is off by one unit in the last place fails.
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // Minus zero compares equal to zero, so only the sign bit shows that the sign survived, even
  // when the value underflows.
  EXPECT_TRUE(std::signbit(*parse_finite_f64("-0")));
  EXPECT_TRUE(std::signbit(*parse_finite_f64("-1e-400")));
  EXPECT_FALSE(std::signbit(*parse_finite_f64("+0")));
}

TEST(ParseFiniteF64, RejectsEverythingElse) {
  // Overflow is refused, unlike underflow: 1.8e308 lies just above the largest double, about
  // 1.798e308.
  const char* bad[] = {"",     "+",   "-",     ".",     "+.",   "e5",      "1e",       "1e+", " 1",
                       "1 ",   "1.5 # x", "inf", "-inf", "nan", "Infinity", "0x10", "1,5", "1..2",
                       "--1",  "+-1", "1e5.5", "1e999", "-1e999", "1.8e308", "1e99999999999999999999", "½"};
  for (const char* text : bad) EXPECT_FALSE(parse_finite_f64(text).has_value()) << '"' << text << '"';
}

TEST(ParseIntegers, DigitsSignsAndLimits) {
  constexpr uint64_t U32 = std::numeric_limits<uint32_t>::max();
  constexpr uint64_t U64 = std::numeric_limits<uint64_t>::max();
  // The second argument is the largest value accepted, so the limit itself passes and 4294967296
  // below does not.
  EXPECT_EQ(parse_u64("4294967295", U32), U32);
  EXPECT_EQ(parse_u64("+30", U32), 30u);
  EXPECT_EQ(parse_u64("007", U32), 7u);
  EXPECT_EQ(parse_u64("18446744073709551615", U64), U64);
  // The twenty nines exceed even 64 bits, which catches a parser that wraps around before it
  // compares with the limit. A minus sign is refused here even for zero, though parse_i64 takes
  // it.
  for (const char* text : {"4294967296", "-1", "-0", "", "+", "++1", " 7", "7 ", "1e3", "99999999999999999999"})
    EXPECT_FALSE(parse_u64(text, U32).has_value()) << '"' << text << '"';
  EXPECT_FALSE(parse_u64("18446744073709551616", U64).has_value());

  // The magnitude of the minimum is one more than the maximum, so it can't be read as a positive
  // int64_t and negated afterwards.
  EXPECT_EQ(parse_i64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(parse_i64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(parse_i64("+5"), 5);
  EXPECT_EQ(parse_i64("-0"), 0);
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "-", "+-5", "", "5x", "1.0"})
    EXPECT_FALSE(parse_i64(text).has_value()) << '"' << text << '"';
}

TEST(F64Text, ShortestPlainNotation) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1, "1"},
      {90000, "90000"},
      {-8, "-8"},
      {0.045, "0.045"},
      {0.35, "0.35"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {-2.0 / 3, "-0.6666666666666666"},
      {999999999999.9999, "999999999999.9999"},
      {1e-7, "0.0000001"},
      {123.456, "123.456"},
      {1e23, "100000000000000000000000"},
      {1152921504606846976.0, "1152921504606847000"},  // 2^60: shortest digits, then zeros
      {0.0, "0"},
      {-0.0, "-0"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(f64_text(c.value), c.text);

  const std::string tiny = f64_text(DENORM_MIN);
  // The smallest subnormal is about 4.94e-324 and its shortest digit is 5, in the 324th decimal
  // place: two characters for "0.", 323 zeros and the 5.
  EXPECT_EQ(tiny.size(), 2u + 323u + 1u);
  EXPECT_EQ(tiny.substr(0, 4), "0.00");
  EXPECT_EQ(tiny.back(), '5');
  EXPECT_EQ(f64_text(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(F64Text, EveryFiniteDoubleReadsBackBitForBit) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  SplitMix64 rng{0x5e771'4650};
  int checked = 0;
  while (checked < 200000) {
    const double v = std::bit_cast<double>(rng.next_u64());
    // Random bits can also form NaN or an infinity; these are skipped without being counted, so
    // 200000 finite values are really checked.
    if (!std::isfinite(v)) continue;
    ++checked;
    const std::string text = f64_text(v);
    auto back = parse_finite_f64(text);
    ASSERT_TRUE(back.has_value()) << text;
    // Comparing bits rather than values also tells -0 from 0.
    ASSERT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(v)) << text;
  }
}

}  // namespace
}  // namespace kc
