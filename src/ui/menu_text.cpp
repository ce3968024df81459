/*
 * Sizes, wraps and groups short texts from their arguments alone; wrapping counts bytes, not
 * characters, and fills each line as far as it goes.
 */
#include "ui/menu_text.h"

#include <algorithm>
#include <cmath>

namespace kc {

size_t status_wrap_limit(float w, float s) {
  double cells = std::floor(static_cast<double>(w) / (7.2 * static_cast<double>(s)));
  if (!(cells > 40)) return 40;  // also a NaN width
  return static_cast<size_t>(cells);
}

std::vector<std::string> wrap_words(std::string_view text, size_t limit) {
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (true) {
    size_t end = text.find(' ', start);
    std::string_view word = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The extra 1 is the joining space: with a limit of 5, "ab" and "cd" make 5 and share a line.
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::string group_thousands(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: 1234567 gets commas before i = 1 and i = 4, where 6 and 3
    // remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace kc
