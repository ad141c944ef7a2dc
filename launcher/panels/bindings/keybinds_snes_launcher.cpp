// The launcher-side SNES keybinds.ini: players 1 and 2 with the host's twelve
// buttons and l2, r2, l3, r3. The host reads the same file (and skips the
// four extra rows); its players 3..8 and the player's comments are kept.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/key_names.h"
#include "launcher/panels/bindings/keybind_file_reader.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"

LauncherKeyTable g_launcher_key_table;

const char* const kLauncherKeyRowNames[kLauncherKeyRows] = {
    "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right", "l2", "r2", "l3", "r3"};

namespace {

const char* const kLauncherKeyFile = "keybinds.ini";

// Same order as kLauncherKeyRowNames, so "a" is X and "l2" is Q; the two lists must change
// together. The zeros leave l3 and r3 without a key.
const int32_t kLauncherDefaultKeys[kLauncherKeyRows] = {
    SDL_SCANCODE_X,  SDL_SCANCODE_Z,    SDL_SCANCODE_S,      SDL_SCANCODE_A,      SDL_SCANCODE_C, SDL_SCANCODE_V,
    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
    SDL_SCANCODE_RIGHT, SDL_SCANCODE_Q, SDL_SCANCODE_E, 0, 0};

// What a file holds for players 1 and 2, read by the host's rules.
struct LauncherKeyFile {
    int32_t keys[kLauncherKeyPlayers][kLauncherKeyRows];
    // Tells a line that reads as code 0 from a row with no line, since both leave 0 in keys.
    uint8_t present[kLauncherKeyPlayers][kLauncherKeyRows];
    int player;  // -1: not a section of players 1 and 2
};

void key_file_on_section(void* user, const char* name) {
    LauncherKeyFile* file = (LauncherKeyFile*)user;
    file->player = std::strcmp(name, "player1") == 0 ? 0 : std::strcmp(name, "player2") == 0 ? 1 : -1;
}

void key_file_on_pair(void* user, const char* key, const char* value) {
    LauncherKeyFile* file = (LauncherKeyFile*)user;
    if (file->player < 0) return;
    for (int row = 0; row < kLauncherKeyRows; row++) {
        if (std::strcmp(key, kLauncherKeyRowNames[row]) == 0) {
            file->keys[file->player][row] = nes_key_name_to_scancode(value);
            file->present[file->player][row] = 1;
            return;
        }
    }
}

bool key_file_read(const char* path, LauncherKeyFile* file) {
    std::memset(file, 0, sizeof *file);
    // Zero would mean player 1, and pairs ahead of the first section would be taken as that
    // player's keys.
    file->player = -1;
    return keybind_file_read(path, KeybindFileVisitor{key_file_on_section, key_file_on_pair, file});
}

void player_defaults(int p) {
    std::memcpy(g_launcher_key_table.keys[p], kLauncherDefaultKeys, sizeof kLauncherDefaultKeys);
}

// The table starts from the file, so that saving one player keeps the
// other's keys.
void ensure_loaded() {
    if (g_launcher_key_table.loaded) return;
    player_defaults(0);
    player_defaults(1);
    LauncherKeyFile file;
    if (key_file_read(kLauncherKeyFile, &file)) {
        for (int p = 0; p < kLauncherKeyPlayers; p++)
            for (int row = 0; row < kLauncherKeyRows; row++)
                if (file.present[p][row]) g_launcher_key_table.keys[p][row] = file.keys[p][row];
    }
    // Set even when the file could not be read, so the defaults stand and the read is not tried
    // again.
    g_launcher_key_table.loaded = 1;
}

// Any number but 2 falls to player 1, which keeps the index in range.
int table_player(int player) { return player == 2 ? 1 : 0; }

bool write_whole_file(const char* path) {
    std::string text =
        "# Controller Keybinds\n"
        "# Edit values to customize. Restart the game to apply.\n"
        "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
        "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
        "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
        "#\n"
        "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
        "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
        "#\n"
        "# Both players default to the same keys. Only a player whose Input\n"
        "# source is Keyboard reads them, so this is not a conflict unless you\n"
        "# put BOTH players on the keyboard -- rebind one if you do.\n"
        "\n";
    char line[96];
    for (int p = 0; p < kLauncherKeyPlayers; p++) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        text += line;
        for (int row = 0; row < kLauncherKeyRows; row++) {
            std::snprintf(line, sizeof line, "%-7s = %s\n", kLauncherKeyRowNames[row],
                          key_code_name(g_launcher_key_table.keys[p][row]));
            text += line;
        }
        text += '\n';
    }
    return os_write_file_atomic(path, text.data(), text.size(), nullptr);
}

// Only the rows whose line is missing or reads back as another key change.
bool update_file(const char* path, const LauncherKeyFile& file) {
    static const char* const kSections[kLauncherKeyPlayers] = {"player1", "player2"};
    LauncherIniEdit edits[kLauncherKeyPlayers * kLauncherKeyRows];
    int count = 0;
    for (int p = 0; p < kLauncherKeyPlayers; p++) {
        for (int row = 0; row < kLauncherKeyRows; row++) {
            int32_t code = g_launcher_key_table.keys[p][row];
            // The present test matters for l3: with no line, file.keys holds 0 and so does the
            // default, and without the test the row would not be added. Codes are compared, not
            // text, so another spelling of the same key stays as written.
            if (file.present[p][row] && file.keys[p][row] == code) continue;
            edits[count++] = {kSections[p], kLauncherKeyRowNames[row], key_code_name(code)};
        }
    }
    // With nothing to change the file is not touched, and false keeps the caller from reporting a
    // write.
    return count > 0 && launcher_ini_set_keys(path, edits, count);
}

}  // namespace

int32_t launcher_keybind_get(int player, int row) {
    if (row < 0 || row >= kLauncherKeyRows) return 0;
    ensure_loaded();
    return g_launcher_key_table.keys[table_player(player)][row];
}

void launcher_keybind_set(int player, int row, int32_t code) {
    // Code 0 passes and leaves the row without a key; a refused call neither loads nor saves.
    if (row < 0 || row >= kLauncherKeyRows || code < 0 || code >= SDL_NUM_SCANCODES) return;
    ensure_loaded();
    g_launcher_key_table.keys[table_player(player)][row] = code;
    launcher_keybinds_save();
}

void launcher_keybinds_reset(int player) {
    ensure_loaded();
    // Memory only: the file keeps its old keys until launcher_keybinds_save, or a later
    // launcher_keybind_set, writes the differing rows.
    player_defaults(table_player(player));
}

void launcher_keybinds_save() { launcher_keybinds_write(kLauncherKeyFile); }

void launcher_keybinds_write(const char* path) {
    if (!path || !path[0]) return;
    ensure_loaded();
    bool wrote;
    if (!os_file_exists(path)) {
        wrote = write_whole_file(path);
    } else {
        LauncherKeyFile file;
        // The file is read again so the comparison is with what is on disk now; a key edited by
        // hand since the table was loaded is set back to the table's. A failed read writes
        // nothing.
        wrote = key_file_read(path, &file) && update_file(path, file);
    }
    if (wrote) std::printf("[Keybinds] Wrote %s\n", path);
}
