// The titles the launcher page knows by name: their usual ROM file names
// and the caption under the title, and the controls reference it shows.
#pragma once
#include <string>

// The fixed title and caption for a title the catalogue does not know.
extern const char kLauncherDefaultTitle[];
extern const char kLauncherDefaultCaption[];

// ROM file names to look for, the title's own first, then "rom.sfc" and
// "rom.smc"; count receives their number.
const char* const* launcher_rom_candidates(const char* title, int* count);
const char* launcher_caption_for(const char* title);

// One row of the Controls tab as drawn.
struct LauncherControlRow {
    std::string action, keyboard, gamepad;
};
constexpr int kLauncherControlRows = 8;
// The title's control set, its keys and buttons named from the bindings
// the game will use: keybinds.ini (at keybinds_path, null: the program's
// own), and the [KeyMap] and [GamepadMap] bindings read from config.ini.
void launcher_control_set(const char* title, const char* keybinds_path, LauncherControlRow out[kLauncherControlRows]);
