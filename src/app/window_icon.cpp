/*
 * Computes the icon pixel by pixel, adding a bright core to spiral arms that fade outwards.
 */
#include "app/window_icon.h"

#include <algorithm>
#include <cmath>

namespace kc {
namespace {

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

WindowIcon make_window_icon() {
  WindowIcon icon{};
  for (int j = 0; j < WINDOW_ICON_SIZE; ++j) {
    for (int i = 0; i < WINDOW_ICON_SIZE; ++i) {
      // Samples pixel centres, from -0.984 to 0.984; 32 is half of WINDOW_ICON_SIZE and must
      // change with it.
      float y = (static_cast<float>(j) + 0.5f) / 32.0f - 1.0f;
      float x = (static_cast<float>(i) + 0.5f) / 32.0f - 1.0f;
      float r = std::sqrt(x * x + y * y);
      if (r > 1.0f) continue;
      float theta = std::atan2(y, x);
      float core = 1.6f * std::exp(-3.5f * r);
      // The factor 2 makes two arms; 0.05 keeps the logarithm finite at the centre.
      float wave = 0.5f * std::cos(2.0f * (theta - 2.2f * std::log(r + 0.05f))) + 0.5f;
      float arm = wave * wave * wave;
      float v = std::min(1.0f, core + 0.9f * std::exp(-2.2f * r) * arm);
      uint8_t* px = &icon[static_cast<size_t>((j * WINDOW_ICON_SIZE + i) * 4)];
      px[0] = to_byte(0.95f * (245.0f * v) + 10.0f);
      px[1] = to_byte(0.88f * (245.0f * v) + 14.0f);
      px[2] = to_byte(227.0f * v + 28.0f);
      // Softens the rim: r = 0.95 gives 0.6, an alpha of about 153.
      px[3] = to_byte(255.0f * std::min(1.0f, std::max(0.0f, 12.0f * (1.0f - r))));
    }
  }
  return icon;
}

}  // namespace kc
