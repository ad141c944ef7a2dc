/*
 * Ties each name of the [KeyMap] section to a run of consecutive command ids and to the keys it
 * has by default. Rows are found by name when a file is read, or by id when a command has to be
 * shown or written out. A command's place within its row is its id less the row's first id, and a
 * comma-separated key list follows the same order.
 */
#include "host/config_key_map.h"

#include <SDL.h>

#include <cstdio>

#include "host/host_config.h"

// A row of one command, whose id is named as the row is.
#define KEY_MAP_COMMAND(name, ...) {#name, kCmd##name, 1 __VA_OPT__(, ) __VA_ARGS__}

// In the generated config.ini Load's line stands above Save's, each key over
// the same slot's Shift+ key: hence the blanks.
const KeyMapRow kKeyMapRows[kKeyMapRowCount] = {
    {"Null", 0, 65535},
    {"Controls", config_player_first_command(0), kCmdPlayerButtons,
     "Up, Down, Left, Right, Right Shift, Return, x, z, s, a, c, v"},
    {"ControlsP2", config_player_first_command(1), kCmdPlayerButtons},
    {"ControlsP3", config_player_first_command(2), kCmdPlayerButtons},
    {"ControlsP4", config_player_first_command(3), kCmdPlayerButtons},
    {"ControlsP5", config_player_first_command(4), kCmdPlayerButtons},
    {"ControlsP6", config_player_first_command(5), kCmdPlayerButtons},
    {"ControlsP7", config_player_first_command(6), kCmdPlayerButtons},
    {"ControlsP8", config_player_first_command(7), kCmdPlayerButtons},
    {"Load", kCmdLoad, kCmdStateSlots,
     "     F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10",
     "F1,F2,F3,F4,F5,F6,F11,F12,F9,F10"},
    {"Save", kCmdSave, kCmdStateSlots,
     "Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10"},
    KEY_MAP_COMMAND(Fullscreen, "Alt+Return"),
    KEY_MAP_COMMAND(Reset, "Ctrl+r"),
    KEY_MAP_COMMAND(Pause, "Shift+p"),
    KEY_MAP_COMMAND(PauseDimmed, "p"),
    KEY_MAP_COMMAND(Turbo, "Tab"),
    KEY_MAP_COMMAND(WindowBigger, "Ctrl+Up"),
    KEY_MAP_COMMAND(WindowSmaller, "Ctrl+Down"),
    KEY_MAP_COMMAND(VolumeUp, "Keypad +"),
    KEY_MAP_COMMAND(VolumeDown, "Keypad -"),
    KEY_MAP_COMMAND(DisplayPerf, "f"),
    KEY_MAP_COMMAND(ToggleRenderer, "r"),
    KEY_MAP_COMMAND(ToggleWidescreen, "Alt+w"),
    KEY_MAP_COMMAND(SaveStateMenu, "F11", "F7"),
    KEY_MAP_COMMAND(Rewind, "F12", "F8"),
    KEY_MAP_COMMAND(Screenshot),
    {.name = "OpenLauncher", .first_id = kCmdOpenLauncher, .count = 1, .keys = "Ctrl+l", .launcher_only = true},
    KEY_MAP_COMMAND(ToggleVSync),
    KEY_MAP_COMMAND(ToggleFrameBlend),
    KEY_MAP_COMMAND(ToggleRunAhead),
};

// Gives the row's index, or -1 for a null or unknown name. "Null" is found too, as row 0.
int config_find_key_map_row(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kKeyMapRowCount; i++)
        if (SDL_strcasecmp(name, kKeyMapRows[i].name) == 0) return i;
    return -1;
}

const KeyMapRow* config_key_map_row_of(uint16_t command) {
    // Row 0 is skipped because "Null" spans ids 0 to 65534 and would claim nearly every command
    // before its real row was reached.
    for (int r = 1; r < kKeyMapRowCount; r++) {
        const KeyMapRow& row = kKeyMapRows[r];
        if (command >= row.first_id && command < row.first_id + row.count) return &row;
    }
    return nullptr;
}

std::string config_command_name(uint16_t command) {
    // Must stand in the order of the command ids within a player's row, as the slot indexes it
    // directly.
    static const char* const kButtons[kCmdPlayerButtons] = {"Up", "Down", "Left", "Right", "Select", "Start",
                                                            "A",  "B",    "X",    "Y",     "L",      "R"};
    const KeyMapRow* row = config_key_map_row_of(command);
    // An id outside the rows still gets a text, so the caller always has something to show.
    if (!row) return "command " + std::to_string(command);
    unsigned slot = command - row->first_id;
    if (row->count == 1) return row->name;
    char text[48];
    // A row as long as the controller's button list is taken for a player's row: offset 4 in
    // ControlsP2 gives "ControlsP2 Select". Other rows count from 1, so offset 2 in Load gives
    // "Load 3".
    if (row->count == kCmdPlayerButtons) std::snprintf(text, sizeof(text), "%s %s", row->name, kButtons[slot]);
    else std::snprintf(text, sizeof(text), "%s %u", row->name, slot + 1);
    return text;
}
