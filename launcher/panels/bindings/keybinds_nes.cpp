// The NES keyboard file: [player1]..[player4], [zapper] and [camera]; the
// [gamepad1] and [gamepad2] sections belong to the NES runtime.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/key_names.h"
#include "launcher/panels/bindings/keybind_file_reader.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"

// Starts zeroed, so loaded is 0 and the first getter or key setter fills the table through
// nes_ensure_loaded.
NesKeyTable g_nes_key_table;

// The position in this list is the input index used in keys, in the defaults and in
// kNesWrittenOrder, so all of them change together. The names must stay lower case, because the
// reader lower-cases a key before nes_on_pair compares it.
const char* const kNesKeyInputNames[kNesKeyInputs] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char* const kNesCameraKeyNames[kNesCameraKeys] = {
    "look_up", "look_down", "look_left", "look_right", "roll_left", "roll_right",
    "zoom_in", "zoom_out", "sprite_smaller", "sprite_larger", "reset", "toggle"};

namespace {

// Columns follow kNesKeyInputNames. Only players 1 and 2 have a row; nes_player_defaults leaves
// the others unbound.
const int32_t kNesDefaultKeys[2][kNesKeyInputs] = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z, SDL_SCANCODE_X,
     SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSLASH},
    {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_K, SDL_SCANCODE_L,
     SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_RSHIFT},
};

// Same order as kNesCameraKeyNames.
const int32_t kNesDefaultCamera[kNesCameraKeys] = {
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_9,
    SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_5,
    SDL_SCANCODE_KP_0};

// The order nes_keybinds_save writes a player's keys in.
const int kNesWrittenOrder[kNesKeyInputs] = {4, 5, 7, 6, 0, 1, 2, 3};

// The section the reader is in. Pairs under kNesNone are dropped.
enum NesSection { kNesNone, kNesPlayer, kNesZapper, kNesCamera };

// State carried from nes_on_section to nes_on_pair during one read. The player counts from 0 and
// has a meaning only while section is kNesPlayer.
struct NesParse {
    NesSection section;
    int player;
};

void nes_player_defaults(int player) {
    for (int i = 0; i < kNesKeyInputs; i++) g_nes_key_table.keys[player][i] = player < 2 ? kNesDefaultKeys[player][i] : 0;
}

// Also clears camera_present, so that after a load the flags tell which camera lines the file
// really had. The loaded flag is left to nes_keybinds_init.
void nes_defaults() {
    g_nes_key_table.zapper_mouse = 1;
    g_nes_key_table.zapper_crosshair = 1;
    for (int p = 0; p < kNesKeyPlayers; p++) nes_player_defaults(p);
    for (int i = 0; i < kNesCameraKeys; i++) {
        g_nes_key_table.camera[i] = kNesDefaultCamera[i];
        g_nes_key_table.camera_present[i] = 0;
    }
}

// The path matters for loading only on the first call; later calls work from the table and do not
// read the file again.
void nes_ensure_loaded(const char* path) {
    if (!g_nes_key_table.loaded) nes_keybinds_init(path);
}

// Code 0, unbound, passes. Codes from SDL_NUM_SCANCODES upwards are refused.
bool keyboard_code_valid(int32_t code) { return code >= 0 && code < SDL_NUM_SCANCODES; }

void nes_on_section(void* user, const char* name) {
    NesParse* parse = (NesParse*)user;
    // Reset first, so an unknown header ends the section before it. The gamepad sections use key
    // names such as "up" and "a" too, and would otherwise overwrite the keys of the last player
    // read.
    parse->section = kNesNone;
    // "player3" gives index 2. The check on name[7] turns away longer names such as "player12".
    if (std::strncmp(name, "player", 6) == 0 && name[6] >= '1' && name[6] <= '4' && name[7] == 0) {
        parse->section = kNesPlayer;
        parse->player = name[6] - '1';
    } else if (std::strcmp(name, "zapper") == 0) {
        parse->section = kNesZapper;
    } else if (std::strcmp(name, "camera") == 0) {
        parse->section = kNesCamera;
    }
}

// Compares a lower-cased copy, so "True" and "YES" count as on. Text other than the three words is
// off. The copy is cut at 15 characters, which cannot make a longer text equal to one of them.
bool nes_switch_on(const char* value) {
    char word[16];
    size_t n = 0;
    for (; value[n] && n < sizeof word - 1; n++) word[n] = (char)std::tolower((unsigned char)value[n]);
    word[n] = 0;
    return std::strcmp(word, "true") == 0 || std::strcmp(word, "1") == 0 || std::strcmp(word, "yes") == 0;
}

// Writes straight into g_nes_key_table. A key the file lacks keeps the value it had, and of two
// lines for the same key the later one wins.
void nes_on_pair(void* user, const char* key, const char* value) {
    NesParse* parse = (NesParse*)user;
    switch (parse->section) {
    case kNesPlayer:
        for (int i = 0; i < kNesKeyInputs; i++)
            if (std::strcmp(key, kNesKeyInputNames[i]) == 0) g_nes_key_table.keys[parse->player][i] = nes_key_name_to_scancode(value);
        break;
    case kNesZapper:
        if (std::strcmp(key, "mouse") == 0) g_nes_key_table.zapper_mouse = nes_switch_on(value);
        if (std::strcmp(key, "crosshair") == 0) g_nes_key_table.zapper_crosshair = nes_switch_on(value);
        break;
    case kNesCamera:
        for (int i = 0; i < kNesCameraKeys; i++) {
            if (std::strcmp(key, kNesCameraKeyNames[i]) == 0) {
                g_nes_key_table.camera[i] = nes_key_name_to_scancode(value);
                // Marks the line as present even when its key is unbound, so nes_keybinds_init
                // does not put the default back over the user's choice.
                g_nes_key_table.camera_present[i] = 1;
            }
        }
        break;
    case kNesNone:
        break;
    }
}

// Sets the player's eight lines in one rewrite. The edits only borrow their strings, so section
// and the names from key_code_name have to stay valid until launcher_ini_set_keys returns.
void nes_write_player(const char* path, int player) {
    char section[16];
    std::snprintf(section, sizeof section, "player%d", player + 1);
    LauncherIniEdit edits[kNesKeyInputs];
    for (int i = 0; i < kNesKeyInputs; i++)
        edits[i] = {section, kNesKeyInputNames[i], key_code_name(g_nes_key_table.keys[player][i])};
    launcher_ini_set_keys(path, edits, kNesKeyInputs);
}

void append_line(std::string* text, const char* line) {
    *text += line;
    *text += '\n';
}

void append_pair(std::string* text, const char* key, const char* value) {
    *text += key;
    *text += " = ";
    append_line(text, value);
}

}  // namespace

// Lays the file over whatever the table holds, without setting defaults or the loaded flag. If the
// file cannot be read, the table stays as it is.
void nes_keybinds_load(const char* path) {
    NesParse parse = {kNesNone, 0};
    keybind_file_read(path, KeybindFileVisitor{nes_on_section, nes_on_pair, &parse});
}

void nes_keybinds_init(const char* path) {
    // Defaults come before the file, so that inputs the file does not name still have a key.
    nes_defaults();
    if (path && os_is_regular_file(path)) {
        nes_keybinds_load(path);
        // Only camera lines the file lacks are added: a file with ten of the twelve gets two
        // edits, and a complete one is not rewritten.
        LauncherIniEdit edits[kNesCameraKeys];
        int count = 0;
        for (int i = 0; i < kNesCameraKeys; i++)
            if (!g_nes_key_table.camera_present[i])
                edits[count++] = {"camera", kNesCameraKeyNames[i], key_code_name(g_nes_key_table.camera[i])};
        if (count > 0) launcher_ini_set_keys(path, edits, count);
    } else if (path && !os_file_exists(path)) {
        // Reached only when nothing exists at the path, since the save replaces the whole file. A
        // folder or other special file there is left alone.
        nes_keybinds_save(path);
    }
    // Set even if nothing could be read, so the getters do not try the disk again on each call.
    g_nes_key_table.loaded = 1;
}

// A bad index gives 0, the same as an unbound key, and is turned away before any file access.
int32_t nes_keybinds_get(const char* path, int player, int input) {
    if (player < 0 || player >= kNesKeyPlayers || input < 0 || input >= kNesKeyInputs) return 0;
    nes_ensure_loaded(path);
    return g_nes_key_table.keys[player][input];
}

void nes_keybinds_set(const char* path, int player, int input, int32_t code) {
    if (player < 0 || player >= kNesKeyPlayers || input < 0 || input >= kNesKeyInputs || !keyboard_code_valid(code))
        return;
    // Must come before the store: a load that ran later would replace the new code with the
    // default or the file's old key.
    nes_ensure_loaded(path);
    g_nes_key_table.keys[player][input] = code;
    char section[16];
    std::snprintf(section, sizeof section, "player%d", player + 1);
    // Changes one line instead of calling nes_keybinds_save, so the user's comments and gamepad
    // sections survive.
    launcher_ini_set_key(path, section, kNesKeyInputNames[input], key_code_name(code));
}

// For players 3 and 4 the defaults are all 0, so a reset unbinds their keys.
void nes_keybinds_reset_player(const char* path, int player) {
    if (player < 0 || player >= kNesKeyPlayers) return;
    nes_ensure_loaded(path);
    nes_player_defaults(player);
    nes_write_player(path, player);
}

int32_t nes_camera_key_get(const char* path, int index) {
    if (index < 0 || index >= kNesCameraKeys) return 0;
    nes_ensure_loaded(path);
    return g_nes_key_table.camera[index];
}

// Follows the same order as nes_keybinds_set: check, load, store, then set the one line.
void nes_camera_key_set(const char* path, int index, int32_t code) {
    if (index < 0 || index >= kNesCameraKeys || !keyboard_code_valid(code)) return;
    nes_ensure_loaded(path);
    g_nes_key_table.camera[index] = code;
    launcher_ini_set_key(path, "camera", kNesCameraKeyNames[index], key_code_name(code));
}

// Table and file get the same twelve defaults, with one rewrite for all of them.
void nes_camera_keys_reset(const char* path) {
    nes_ensure_loaded(path);
    LauncherIniEdit edits[kNesCameraKeys];
    for (int i = 0; i < kNesCameraKeys; i++) {
        g_nes_key_table.camera[i] = kNesDefaultCamera[i];
        edits[i] = {"camera", kNesCameraKeyNames[i], key_code_name(kNesDefaultCamera[i])};
    }
    launcher_ini_set_keys(path, edits, kNesCameraKeys);
}

void nes_zapper_set(const char* path, int mouse, int crosshair) {
    // Any nonzero argument is stored as 1. The file gets "true" or "false", which nes_switch_on
    // reads back as 1 and 0.
    g_nes_key_table.zapper_mouse = mouse != 0;
    g_nes_key_table.zapper_crosshair = crosshair != 0;
    const LauncherIniEdit edits[2] = {{"zapper", "mouse", mouse ? "true" : "false"},
                                      {"zapper", "crosshair", crosshair ? "true" : "false"}};
    launcher_ini_set_keys(path, edits, 2);
}

// Builds the whole file from the table and fixed text, without looking at what is on disk.
// Anything else an existing file held is lost, which is why single changes go through the INI
// setter instead.
void nes_keybinds_save(const char* path) {
    if (!path || !path[0]) return;
    std::string text;
    append_line(&text, "# NES Controller Keybinds");
    append_line(&text, "# Edit key names to customize. Use SDL key names.");
    append_line(&text, "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right");
    append_line(&text, "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift");
    append_line(&text, "");
    // Only two players are written here. Sections for players 3 and 4 appear once nes_keybinds_set
    // or a reset appends them.
    for (int p = 0; p < 2; p++) {
        text += "[player" + std::to_string(p + 1) + "]\n";
        for (int i : kNesWrittenOrder) append_pair(&text, kNesKeyInputNames[i], key_code_name(g_nes_key_table.keys[p][i]));
        append_line(&text, "");
    }
    append_line(&text, "[zapper]");
    append_line(&text, "# Mouse as the Zapper light gun (default on for Zapper games):");
    append_line(&text, "# left click = trigger, mouse position = aim.  Set false to disable.");
    append_pair(&text, "mouse", g_nes_key_table.zapper_mouse ? "true" : "false");
    append_line(&text, "# Show a crosshair at the aim point (and hide the OS cursor).");
    append_pair(&text, "crosshair", g_nes_key_table.zapper_crosshair ? "true" : "false");
    append_line(&text, "");
    append_line(&text, "[camera]");
    append_line(&text, "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.");
    // All twelve lines are written, so the next nes_keybinds_init finds none to add.
    for (int i = 0; i < kNesCameraKeys; i++) append_pair(&text, kNesCameraKeyNames[i], key_code_name(g_nes_key_table.camera[i]));
    append_line(&text, "");
    append_line(&text, "# Gamepad bindings (SDL game-controller button names).");
    append_line(&text, "# Values may list multiple buttons separated by commas, e.g. \"a, b\".");
    append_line(&text, "# Valid names: a b x y back start guide leftshoulder rightshoulder");
    append_line(&text, "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).");
    append_line(&text, "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.");
    append_line(&text, "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).");
    append_line(&text, "");
    // Fixed starting values: the table has no gamepad fields, and nes_on_section ignores these
    // sections when the file is read.
    for (int n = 1; n <= 2; n++) {
        text += "[gamepad" + std::to_string(n) + "]\n";
        text += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\n"
                "left = dpleft\nright = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    os_write_file_atomic(path, text.data(), text.size(), nullptr);
}
