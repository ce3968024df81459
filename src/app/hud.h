#pragma once
// The HUD layers under the interface's own controls.

#include "ui/text_layout.h"

namespace kc {

struct App;

// Draws world labels and the selection marker, then the overlay at the
// hud_opacity setting while the HUD is shown, and leaves the list's opacity
// at 1. Finds the label candidates of a new star list first.
void draw_hud_layers(App& app, GlyphList& list);

}  // namespace kc
