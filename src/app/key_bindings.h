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
// character. Does nothing while the box is closed. Up, Down and Enter typed
// before the worker's list has come act on it as if it had: Enter finishes
// the search here when it must.
void search_box_input(App& app, uint32_t code);

// Whether a typed code point may go into the query: a character (not a
// surrogate, not an editing code) that is not a control character.
bool search_char_printable(uint32_t code);

// Runs the search for the App's query: the first part of its results at
// once, the whole list from the "object-search" worker (started on first
// use) when the query needs more. Any search still running for an older
// query is left.
void search_objects(App& app);

// Takes the whole list of the query shown, once the worker has it; answers
// to older queries are dropped. True when the results changed.
bool take_search_answers(App& app);

}  // namespace kc
