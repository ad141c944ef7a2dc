#include "host/keybinds.h"

#include "host/exe_dir.h"
#include "host/key_names.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const char* const kKeybindActionNames[kKeybindActions] = {
    "a", "b", "x", "y", "l", "r", "start", "select", "up", "down", "left", "right"};
const uint16_t kKeybindActionBits[kKeybindActions] = {
    0x100, 0x1, 0x200, 0x2, 0x400, 0x800, 0x8, 0x4, 0x10, 0x20, 0x40, 0x80};

int32_t g_keybinds[kKeybindPlayers][kKeybindActions];
uint8_t g_keybinds_present;

const int32_t kKeybindDefaultKeys[kKeybindActions] = {
    SDL_SCANCODE_X,      SDL_SCANCODE_Z,    SDL_SCANCODE_S,    SDL_SCANCODE_A,
    SDL_SCANCODE_C,      SDL_SCANCODE_V,    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT};

namespace {

uint32_t g_failed_writes = 0;

const char* const kHeaderLines =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// Section name to player index 0..7, or -1.
int keybinds_section_player(const char* name) {
    if (std::strcmp(name, "player1") == 0) return 0;
    if (std::strcmp(name, "player2") == 0) return 1;
    if (std::strncmp(name, "player", 6) == 0 && name[6] >= '3' && name[6] <= '8' && name[7] == 0)
        return name[6] - '1';
    return -1;
}

void keybinds_write_section(std::string* out, int player) {
    char line[96];
    std::snprintf(line, sizeof line, "[player%d]\n", player + 1);
    *out += line;
    for (int a = 0; a < kKeybindActions; a++) {
        std::snprintf(line, sizeof line, "%-7s = %s\n", kKeybindActionNames[a], key_code_name(g_keybinds[player][a]));
        *out += line;
    }
    *out += '\n';
}

// A key bound to more than one button of a player presses them all at
// once: each such key is named with the buttons and the lines that bind
// them (lines[p][a], 0 for a default key), as [KeyMap] duplicates are.
void say_shared_keys(const char* path, const int (&lines)[kKeybindPlayers][kKeybindActions]) {
    const char* slash = std::strrchr(path, '/');
    const std::string file = slash ? slash + 1 : path;
    for (int p = 0; p < kKeybindPlayers; p++) {
        uint16_t named = 0;  // buttons already listed with their key
        for (int first = 0; first < kKeybindActions; first++) {
            const int32_t key = g_keybinds[p][first];
            if (!key || (named >> first & 1)) continue;
            std::vector<std::string> buttons;
            for (int a = first; a < kKeybindActions; a++) {
                if (g_keybinds[p][a] != key) continue;
                named |= (uint16_t)(1u << a);
                buttons.push_back(std::string(kKeybindActionNames[a]) + " (" +
                                  (lines[p][a] ? file + ":" + std::to_string(lines[p][a]) : "by default") + ")");
            }
            if (buttons.size() < 2) continue;
            std::fprintf(stderr, "[Keybinds] Duplicate key: '%s' presses %s of [player%d] at once\n",
                         key_code_name(key), text_join_listed(buttons).c_str(), p + 1);
        }
    }
}

}  // namespace

void input_keybinds_path(char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    if (!host_exe_relative_path("keybinds.ini", out, capacity))
        std::snprintf(out, capacity, "%s", "keybinds.ini");
}

void input_keybinds_trim(char* text) {
    if (!text) return;
    size_t start = 0;
    while (text[start] && std::isspace((unsigned char)text[start])) start++;
    size_t end = std::strlen(text);
    while (end > start && std::isspace((unsigned char)text[end - 1])) end--;
    std::memmove(text, text + start, end - start);
    text[end - start] = 0;
}

bool input_keybinds_load(const char* path) {
    std::string why;
    uint64_t length = 0;
    char* text = text_read_file(path, kKeybindsFileMaxBytes, &length, &why);
    if (!text) {
        std::fprintf(stderr, "[Keybinds] %s; using the default keys\n", why.c_str());
        return false;
    }
    int player = -1;
    bool skipping = false;  // under a header that names no player
    int lines[kKeybindPlayers][kKeybindActions] = {};  // the line that bound each button
    int line_no = 0;
    for (uint64_t at = text_bom_length(text, length); at < length;) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', (size_t)(length - at)));
        uint64_t line_end = end ? (uint64_t)(end - text) : length;
        // A line longer than the buffer is cut; its rest is dropped.
        char line[256];
        size_t len = (size_t)std::min<uint64_t>(line_end - at, sizeof line - 1);
        std::memcpy(line, text + at, len);
        line[len] = 0;
        at = line_end + 1;
        line_no++;
        input_keybinds_trim(line);
        if (!line[0] || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            char* close = std::strchr(line, ']');
            if (close) *close = 0;
            player = keybinds_section_player(line + 1);
            skipping = player < 0;
            if (skipping)
                std::fprintf(stderr, "[Keybinds] %s:%d: unknown section [%s]; its lines are skipped (sections are "
                             "player1 to player8)\n", path, line_no, line + 1);
            if (player >= 2) g_keybinds_present |= (uint8_t)(1u << (player - 2));
            continue;
        }
        char* eq = std::strchr(line, '=');
        if (!eq || player < 0) {
            if (!skipping)
                std::fprintf(stderr, "[Keybinds] %s:%d: %s\n", path, line_no,
                             eq ? "a key before any [playerN] section is skipped" : "expecting 'button = key'");
            continue;
        }
        *eq = 0;
        char* key = line;
        char* value = eq + 1;
        input_keybinds_trim(key);
        input_keybinds_trim(value);
        for (char* p = key; *p; p++) *p = (char)std::tolower((unsigned char)*p);
        int action = -1;
        for (int a = 0; a < kKeybindActions; a++)
            if (std::strcmp(key, kKeybindActionNames[a]) == 0) action = a;
        if (action < 0) {
            std::fprintf(stderr, "[Keybinds] %s:%d: unknown button '%s' (buttons are a b x y l r start select up "
                         "down left right)\n", path, line_no, key);
            continue;
        }
        // Only None (or nothing) unbinds: a name that is no key leaves the
        // button with the key it had.
        int32_t code = nes_key_name_to_scancode(value);
        if (!code && value[0] && !text_equal_nocase(value, "None")) {
            std::fprintf(stderr, "[Keybinds] %s:%d: unknown key '%s' for %s; it keeps %s\n", path, line_no, value,
                         key, key_code_name(g_keybinds[player][action]));
            continue;
        }
        g_keybinds[player][action] = code;
        lines[player][action] = line_no;
    }
    std::free(text);
    say_shared_keys(path, lines);
    std::printf("[Keybinds] Loaded %s\n", path);
    return true;
}

void input_keybinds_write(const char* path) {
    if (!path) return;
    std::string text = kHeaderLines;
    keybinds_write_section(&text, 0);
    keybinds_write_section(&text, 1);
    for (int p = 2; p < kKeybindPlayers; p++) {
        bool any = false;
        for (int a = 0; a < kKeybindActions; a++) any = any || g_keybinds[p][a] != 0;
        if (any || (g_keybinds_present & (1u << (p - 2)))) keybinds_write_section(&text, p);
    }
    std::string error;
    if (!os_write_file_atomic(path, text.data(), text.size(), &error)) {
        // A program installed where it takes no writes keeps no keys of the
        // player's there: the defaults are all it would have written.
        if (!os_file_exists(path) && !host_folder_takes_writes(path)) {
            std::fprintf(stderr, "[Keybinds] %s is not made: the program's folder takes no writes; the default keys "
                         "are in force\n", path);
            return;
        }
        std::fprintf(stderr, "[Keybinds] could not write %s: %s; using the default keys\n", path, error.c_str());
        g_failed_writes++;
        return;
    }
    std::printf("[Keybinds] Wrote %s\n", path);
}

uint32_t input_keybinds_failed_writes() { return g_failed_writes; }

namespace {

// The defaults, then the file when there is one; false when it is missing.
// One that is there but cannot be read (a pipe, a folder, no permission,
// too large) is said by the reader and leaves the defaults.
bool keybinds_reset_and_read(const char* path) {
    for (int p = 0; p < kKeybindPlayers; p++)
        for (int a = 0; a < kKeybindActions; a++) g_keybinds[p][a] = p < 2 ? kKeybindDefaultKeys[a] : 0;
    g_keybinds_present = 0;
    // A link to a file not made yet counts as missing: the file is made through it.
    if (!os_target_exists(path)) return false;
    input_keybinds_load(path);
    return true;
}

}  // namespace

void input_keybinds_init(const char* path) {
    char own[512];
    if (!path) {
        input_keybinds_path(own, sizeof(own));
        path = own;
    }
    // Only a missing file is written: one that is there stays the player's.
    if (!keybinds_reset_and_read(path)) input_keybinds_write(path);
}

void input_keybinds_read(const char* path) {
    char own[512];
    if (!path) {
        input_keybinds_path(own, sizeof(own));
        path = own;
    }
    keybinds_reset_and_read(path);
}

static int keybind_row(int player) { return (player == 2 || (player >= 3 && player <= 8)) ? player - 1 : 0; }

uint16_t input_keyboard_pad_key_mask(int32_t scancode, int player) {
    int p = keybind_row(player);
    uint16_t mask = 0;
    for (int a = 0; a < kKeybindActions; a++)
        if (scancode > 0 && g_keybinds[p][a] == scancode) mask |= kKeybindActionBits[a];
    return mask;
}

uint16_t input_keyboard_pad_mask(const uint8_t* state, int numkeys, int player) {
    if (!state) return 0;
    int p = keybind_row(player);
    uint16_t mask = 0;
    for (int a = 0; a < kKeybindActions; a++) {
        int32_t sc = g_keybinds[p][a];
        if (sc > 0 && sc < numkeys && state[sc]) mask |= kKeybindActionBits[a];
    }
    return mask;
}
