#include "app/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kc {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or more decimal digits and nothing else, at most max.
std::optional<uint64_t> parse_digits(std::string_view s, uint64_t max) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > max / 10 || (v == max / 10 && d > max % 10)) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::optional<double> parse_finite_f64(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const size_t unsigned_begin = i;

  const size_t int_begin = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::string_view int_digits = s.substr(int_begin, i - int_begin);
  std::string_view frac_digits;
  if (i < s.size() && s[i] == '.') {
    const size_t frac_begin = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    frac_digits = s.substr(frac_begin, i - frac_begin);
  }
  if (int_digits.empty() && frac_digits.empty()) return std::nullopt;

  // The exponent is kept only to tell overflow from underflow below, so it
  // saturates far beyond any double's range.
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    const size_t exp_begin = i;
    while (i < s.size() && is_digit(s[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    if (i == exp_begin) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;

  // The grammar is checked; from_chars converts exactly (correctly rounded).
  double magnitude = 0;
  const char* first = s.data() + unsigned_begin;
  const char* last = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(first, last, magnitude, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Out of range is either past the largest double or below the smallest
    // subnormal; the decimal magnitude of the leading digit tells which.
    int64_t leading = 0;
    size_t k = int_digits.find_first_not_of('0');
    if (k != std::string_view::npos) {
      leading = static_cast<int64_t>(int_digits.size() - k);
    } else {
      k = frac_digits.find_first_not_of('0');
      leading = -static_cast<int64_t>(k == std::string_view::npos ? 0 : k);
    }
    if (leading + exponent > 0) return std::nullopt;
    magnitude = 0;
  } else if (ec != std::errc{} || ptr != last) {
    return std::nullopt;
  }
  if (!std::isfinite(magnitude)) return std::nullopt;
  return negative ? -magnitude : magnitude;
}

std::optional<uint64_t> parse_u64(std::string_view s, uint64_t max) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return parse_digits(s, max);
}

std::optional<int64_t> parse_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  constexpr uint64_t max_positive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  auto magnitude = parse_digits(s, negative ? max_positive + 1 : max_positive);
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<int64_t>(*magnitude);
  // -(2^63) has no positive counterpart; negate in unsigned arithmetic.
  return static_cast<int64_t>(0 - *magnitude);
}

std::string f64_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";

  // to_chars gives the shortest round-trip digits; it spells them in
  // scientific form ("-3.25e+02"), which is re-spelled here as plain decimal.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;  // 64 bytes hold any double in scientific form
  std::string_view sci(buf, static_cast<size_t>(end - buf));

  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = static_cast<int>(parse_i64(sci.substr(e + 1)).value_or(0));

  // point = how many digits stand before the decimal point.
  const int n = static_cast<int>(digits.size());
  const int point = exponent + 1;
  if (digits == "0") {
    out += "0";
  } else if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

}  // namespace kc
