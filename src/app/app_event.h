#pragma once

#include "app/app.h"
#include "app/window.h"

namespace kc {

// One call per event of the window event loop, on the main thread.
void handle_app_event(App& app, const AppEvent& event, EventLoop& loop);

// The display went away under the window: only a pending settings change is
// saved (nothing else changed since the last save) and the App is marked so
// that the program ends with a failure status.
void end_on_lost_display(App& app);

// The part of it for input: focus, modifiers, keys, text, pointer, wheel and
// buttons. Other events are left alone; false for them.
bool handle_input_event(App& app, const AppEvent& event);

// A redraw's work before it renders: the widgets' pointer state of the
// frame, the update, then the click that came since the last frame as the
// pick.
void update_with_input(App& app, const InputSnapshot& snapshot, uint32_t width, uint32_t height, const FrameTime& time,
                       float scale_factor);

// The frame parameters for this redraw from the App's prepared values; clears
// the hand-over flags.
FrameParams assemble_frame_params(App& app);

}  // namespace kc
