#include "app/hud.h"

#include "app/app.h"
#include "app/hud_overlay.h"
#include "app/world_labels.h"

namespace kc {

void draw_hud_layers(App& app, GlyphList& list) {
  refresh_label_stars(app.lists.label_stars, app.stream.local_stars, star_catalogue());
  draw_world_labels(app, list);
  if (app.flags.hud_visible) {
    list.opacity = static_cast<float>(app.settings.hud_opacity);
    draw_hud_overlay(app, list, static_cast<float>(app.frame.window_size[0]),
                     static_cast<float>(app.frame.window_size[1]), list.scale);
    list.opacity = 1;
  }
}

}  // namespace kc
