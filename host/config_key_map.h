// The commands that [KeyMap] and [GamepadMap] bind, one row each: the name,
// the command ids and the built-in keys. The reader (names, built-in keys,
// the volume keys' migration), the generated config.ini and the writer all
// go by these rows, so a command's name or default key is spelled here alone.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/common/text.h"

struct KeyMapRow {
    const char* name;
    uint16_t first_id;
    uint16_t count;
    // Built-in keys, written as a [KeyMap] value: a row that no [KeyMap]
    // line names is bound to them. Null for none.
    const char* keys = nullptr;
    // The keys instead when the title asks for the other state keys (F7
    // and F8 for the state menu and rewind); null where they are the same.
    const char* alt_state_keys = nullptr;
    // The keys are built in only when the title offers the in-game launcher.
    bool launcher_only = false;
};
constexpr int kKeyMapRowCount = 30;
extern const KeyMapRow kKeyMapRows[kKeyMapRowCount];
// Row index by name (case ignored), or -1.
int config_find_key_map_row(const char* name);
// The row of a command id, or null; never the Null row.
const KeyMapRow* config_key_map_row_of(uint16_t command);
// A command as the player names it: "Screenshot", "Load 9", "Controls A".
std::string config_command_name(uint16_t command);

// Each item of a [KeyMap] or [GamepadMap] list (the text is cut up in
// place) with the command it binds: every item binds a single command's
// row, item i of a longer row its i-th command, and items past the row's
// commands are not read.
template <typename Bind>
void config_for_each_list_item(const KeyMapRow& row, char* list, Bind bind) {
    char* cursor = list;
    for (uint32_t i = 0; cursor && (row.count == 1 || i < row.count); i++) {
        char* item = text_next_field(&cursor, ',');
        bind(item, (uint16_t)(row.count == 1 ? row.first_id : row.first_id + i));
    }
}
