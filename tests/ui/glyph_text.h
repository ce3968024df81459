#pragma once
// Reads the text back out of a glyph list, for tests that check what the HUD
// and menus show and where: one line per run of characters of one size on one
// baseline, with the gaps between characters turned back into spaces.

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/records.h"

namespace kc::testing {

struct TextLine {
  std::string text;
  float x = 0, y = 0;  // top-left corner of the first character
  float height = 0;    // size x UI scale
  // What its quads cover, the shadows' included: left, top, right, bottom.
  float ink[4] = {0, 0, 0, 0};
};

// Characters continue a line while they follow each other in drawing order on
// one baseline at one size; a rectangle drawn between them or a wide gap
// starts a new line.
inline std::vector<TextLine> read_glyph_text(std::span<const GlyphInstance> glyphs) {
  std::vector<TextLine> lines;
  const GlyphInstance* last = nullptr;    // the previous character of the current line
  const GlyphInstance* shadow = nullptr;  // the shadow drawn just before a character
  const auto cover = [](float* ink, const GlyphInstance& q) {
    ink[0] = std::min(ink[0], q.rect.x);
    ink[1] = std::min(ink[1], q.rect.y);
    ink[2] = std::max(ink[2], q.rect.x + q.rect.z);
    ink[3] = std::max(ink[3], q.rect.y + q.rect.w);
  };
  for (const GlyphInstance& g : glyphs) {
    if (g.glyph.x < 0) {
      last = nullptr;
      shadow = nullptr;
      continue;
    }
    if (g.color.x == 0 && g.color.y == 0 && g.color.z == 0) {
      shadow = &g;
      continue;
    }
    const float advance = 0.92f * g.rect.z;  // rect: x, y, width, height
    const bool same_run = last != nullptr && last->rect.y == g.rect.y && last->rect.z == g.rect.z;
    const long steps = same_run ? std::lround((g.rect.x - last->rect.x) / advance) : 0;
    // Runs of up to a dozen spaces stand inside a line.
    if (!same_run || steps > 12 || steps < 1) {
      lines.push_back({"", g.rect.x, g.rect.y, g.rect.w, {g.rect.x, g.rect.y, g.rect.x, g.rect.y}});
    } else {
      lines.back().text.append(static_cast<size_t>(steps - 1), ' ');
    }
    cover(lines.back().ink, g);
    if (shadow) cover(lines.back().ink, *shadow);
    shadow = nullptr;
    const int cell = static_cast<int>(g.glyph.x);
    lines.back().text += cell >= 1 && cell <= 94 ? static_cast<char>(cell + 32) : '~';
    last = &g;
  }
  return lines;
}

inline std::optional<TextLine> find_line(std::span<const TextLine> lines, std::string_view text) {
  for (const TextLine& l : lines) {
    if (l.text == text) return l;
  }
  return std::nullopt;
}

inline bool has_line(std::span<const TextLine> lines, std::string_view text) {
  return find_line(lines, text).has_value();
}

}  // namespace kc::testing
