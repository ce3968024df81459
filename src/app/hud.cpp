/*
 * Gathers one frame's HUD content, has it laid out, and uses the resulting rectangles to keep
 * world labels clear before the overlay is painted over them.
 */
#include "app/hud.h"

#include "app/app.h"
#include "app/hud_overlay.h"
#include "app/world_labels.h"

namespace kc {

HudLayout draw_hud_layers(App& app, GlyphList& list) {
  refresh_label_stars(app.lists.label_stars, app.stream.local_stars, star_catalogue());
  const float w = static_cast<float>(app.frame.window_size[0]);
  const float h = static_cast<float>(app.frame.window_size[1]);
  HudContent content;
  if (app.flags.hud_visible) {
    content = hud_content(app);
  } else {
    // The other HUD texts stay empty while hidden, but the buttons are still placed by this
    // layout.
    content.release_known = app.update.release.has_value();
  }
  if (app.ui.search_query) {
    content.search = SearchBoxContent{app.ui.search_results.size(), app.ui.search_selected, app.ui.search_first_shown};
  }
  const HudLayout layout = layout_hud(content, w, h, list.scale);

  const std::vector<ScreenRect> taken = layout.rects();
  std::vector<ScreenRect> covering;
  if (layout.help) covering.push_back(layout.help->rect);
  draw_world_labels(app, list, taken, covering);
  if (app.flags.hud_visible) {
    list.opacity = static_cast<float>(app.settings.hud_opacity);
    draw_hud_overlay(app, list, layout);
    // Whatever is drawn into the same list afterwards would otherwise inherit the HUD's opacity.
    list.opacity = 1;
  }
  return layout;
}

}  // namespace kc
