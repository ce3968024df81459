#pragma once
// The HUD layers under the interface's own controls.

#include "ui/hud_layout.h"
#include "ui/text_layout.h"

namespace kc {

struct App;

// Lays out the overlay, draws world labels and the selection marker clear of
// it (and of the search box), then the overlay at the hud_opacity setting
// while the HUD is shown, and leaves the list's opacity at 1. Finds the label
// candidates of a new star list first. The layout it returns places the HUD
// buttons too, which stand whether or not the HUD is shown.
HudLayout draw_hud_layers(App& app, GlyphList& list);

}  // namespace kc
