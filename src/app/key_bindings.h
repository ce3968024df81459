#pragma once
// The key table that turns a pressed key into a command, and the editing of
// the open search box.

#include <cstdint>
#include <optional>

#include "app/commands.h"
#include "app/key_code.h"

namespace kc {

struct App;

// The command of a key pressed while the search box is closed; KeyF counts
// only with Control held (without it, it is the key for flying down).
std::optional<Command::Code> key_command(KeyCode key, bool ctrl_down);

// Runs the command of a pressed key (not an auto-repeat), if it has one.
void run_key_binding(App& app, KeyCode key);

// One editing step of the open search box: a SearchKey code or a typed
// character. Does nothing while the box is closed.
void search_box_input(App& app, uint32_t code);

// Whether a typed code point may go into the query: a character (not a
// surrogate, not an editing code) that is not a control character.
bool search_char_printable(uint32_t code);

// Rebuilds the App's search results from its query.
void search_objects(App& app);

}  // namespace kc
