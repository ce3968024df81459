#pragma once
// Numbers as the settings file spells them: a strict, locale-free grammar on
// reading and the shortest exact plain decimal on writing, so that every value
// written reads back bit for bit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kc {

// The whole text must be a decimal number: an optional sign, digits with an
// optional decimal point (at least one digit on either side of it), and an
// optional exponent "e" or "E" with an optional sign and at least one digit.
// No blanks, no "inf" or "nan". The result is the nearest double; a value too
// large for a double gives nullopt, one too small gives zero of its sign.
std::optional<double> parse_finite_f64(std::string_view text);

// Decimal digits with an optional leading "+" and nothing else, at most max.
std::optional<uint64_t> parse_u64(std::string_view text, uint64_t max);

// An optional leading "+" or "-", then decimal digits and nothing else, within
// the signed 64-bit range.
std::optional<int64_t> parse_i64(std::string_view text);

// The shortest decimal text that parse_finite_f64 reads back to exactly v, in
// plain notation: "1", "0.045", "-8", "0.000001", "100000000000000000000000".
// Negative zero is "-0". Not-a-number and infinities, which no reader takes
// back, are "NaN", "inf" and "-inf".
std::string f64_text(double v);

}  // namespace kc
