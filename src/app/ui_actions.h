#pragma once
// What the per-frame update does with the interface's actions and with the
// results of background work.

#include <cstddef>
#include <span>

#include "base/math/quat.h"
#include "ui/ui_action.h"

namespace kc {

struct App;
struct Bookmark;

// Carries out the frame's actions in list order.
void handle_ui_actions(App& app, std::span<const UiAction> actions);

// Every setting but the universe seed back to its default; saves 0.6 s later.
void reset_to_defaults(App& app);

// Moves the camera to bookmark index; an index outside the list, or a
// bookmark whose position is not finite, leaves the camera where it is.
void jump_to_bookmark(App& app, size_t index);

// Removes bookmark index and saves at once; an index outside the list does
// nothing.
void delete_bookmark(App& app, size_t index);

// A fresh seed from the App's generator, never 0 (the reference Milky Way).
void new_universe_seed(App& app);

// The orientation a stored quaternion stands for: normalised, or the
// identity when its length is too small or not finite to point anywhere.
Quat bookmark_orientation(const Quat& stored);

}  // namespace kc
