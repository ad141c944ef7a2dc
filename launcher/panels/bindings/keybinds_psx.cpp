// The PlayStation keyboard file: [player1]..[player5], two keys per input.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/key_names.h"
#include "launcher/panels/bindings/keybind_file_reader.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"

// Starts zeroed; loaded stays 0 until psx_keybinds_load has filled the table.
PsxKeyTable g_psx_key_table;

// The position is the input index. kPsxDefaultKeys follows the same order and psx_input_counts
// tests bare positions, so a reordering has to change all three.
const char* const kPsxKeyInputNames[kPsxKeyInputs] = {
    "up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
    "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};

namespace {

// One row, used for each of the five players. The arrow keys drive both the direction buttons and
// the left stick, and the right stick starts unbound.
const int32_t kPsxDefaultKeys[kPsxKeyInputs] = {
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_A,  SDL_SCANCODE_S,    SDL_SCANCODE_X,    SDL_SCANCODE_Z,
    SDL_SCANCODE_Q,  SDL_SCANCODE_E,    SDL_SCANCODE_W,    SDL_SCANCODE_R,
    SDL_SCANCODE_T,  SDL_SCANCODE_Y,    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
    0, 0, 0, 0};

// A file that binds none of these is not a usable set of bindings.
bool psx_input_counts(int input) {
    // By position: 4 to 8 are the face buttons and l1, 10 is r1, and 16 upwards are the sticks.
    return (input >= 4 && input <= 8) || input == 10 || input >= 16;
}

bool psx_code_valid(int32_t code) {
    // Keyboard codes include 0 for unbound. Mouse codes start one above the base, so the base
    // itself is refused.
    return (code >= 0 && code < SDL_NUM_SCANCODES) ||
           (code > kKeyCodeMouseBase && code <= kKeyCodeMouseBase + kKeyCodeMouseButtons);
}

void psx_ensure_loaded(const char* path) {
    if (!g_psx_key_table.loaded) psx_keybinds_load(path);
}

// SDL names "," and "Keypad ,": written in quotes so the comma between
// two keys stays the only unquoted one.
std::string psx_written_name(int32_t code) {
    // The comma key comes out as "," with the quotes included. Bare, psx_split_value would take it
    // for the separator between two keys.
    const char* name = key_code_name(code);
    if (!std::strchr(name, ',')) return name;
    return std::string("\"") + name + "\"";
}

// The reader trims only the ends of the whole value, so blanks around the separating comma are
// still there.
std::string trim_blanks(const std::string& s) {
    size_t start = 0, end = s.size();
    while (start < end && (s[start] == ' ' || s[start] == '\t')) start++;
    while (end > start && (s[end - 1] == ' ' || s[end - 1] == '\t')) end--;
    return s.substr(start, end - start);
}

// The first key runs to the first comma, or is a quoted name; the rest after
// that comma is the second key, quoted or not.
void psx_split_value(const std::string& value, std::string* first, std::string* second, bool* has_second) {
    size_t comma;
    // Without a closing quote the value is treated as plain text and split at its first comma.
    if (value.size() >= 2 && value[0] == '"' && value.find('"', 1) != std::string::npos) {
        size_t close = value.find('"', 1);
        *first = value.substr(1, close - 1);
        // The search starts behind the closing quote, so a comma inside the quotes does not
        // separate. For the value ",", Z the quote closes at 2, the separator is at 3, and the
        // keys are "," and "Z".
        comma = value.find(',', close + 1);
    } else {
        comma = value.find(',');
        *first = trim_blanks(value.substr(0, comma));
    }
    *has_second = comma != std::string::npos;
    *second = *has_second ? trim_blanks(value.substr(comma + 1)) : std::string();
    // The second key is all the text after the separator, so it may be a comma with or without
    // quotes.
    if (second->size() >= 2 && second->front() == '"' && second->back() == '"')
        *second = second->substr(1, second->size() - 2);
}

// State for one read. counted adds up the lines that psx_input_counts accepts, over all players
// together.
struct PsxParse {
    int player;  // -1: no player section
    int counted;
};

void psx_on_section(void* user, const char* name) {
    PsxParse* parse = (PsxParse*)user;
    // Cleared first, so pairs under an unknown header are ignored and do not go to the player
    // before it.
    parse->player = -1;
    if (std::strncmp(name, "player", 6) != 0) return;
    int number = 0;
    // Stops as soon as the number passes 5, so a long row of digits cannot overflow: "player12"
    // reaches 12 and is refused. With no digit the number stays 0 and is refused too.
    for (const char* p = name + 6; *p >= '0' && *p <= '9' && number <= kPsxKeyPlayers; p++) number = number * 10 + (*p - '0');
    if (number >= 1 && number <= kPsxKeyPlayers) parse->player = number - 1;
}

void psx_on_pair(void* user, const char* key, const char* value) {
    PsxParse* parse = (PsxParse*)user;
    if (parse->player < 0) return;
    for (int input = 0; input < kPsxKeyInputs; input++) {
        if (std::strcmp(key, kPsxKeyInputNames[input]) != 0) continue;
        std::string first, second;
        bool has_second = false;
        psx_split_value(value, &first, &second, &has_second);
        g_psx_key_table.primary[parse->player][input] = key_name_to_scancode(first.c_str());
        // Written even when there is no second key, so a line with one key clears the alternate
        // that was there.
        g_psx_key_table.alternate[parse->player][input] = has_second ? key_name_to_scancode(second.c_str()) : 0;
        // The line counts whatever its value, so an input left unbound on purpose still marks the
        // file as usable.
        if (psx_input_counts(input)) parse->counted++;
        return;
    }
}

// The counted lines, or -1 when the file cannot be read.
int psx_parse_file(const char* path) {
    PsxParse parse = {-1, 0};
    if (!keybind_file_read(path, KeybindFileVisitor{psx_on_section, psx_on_pair, &parse})) return -1;
    return parse.counted;
}

}  // namespace

void psx_keybinds_defaults() {
    for (int p = 0; p < kPsxKeyPlayers; p++) {
        for (int i = 0; i < kPsxKeyInputs; i++) {
            g_psx_key_table.primary[p][i] = kPsxDefaultKeys[i];
            g_psx_key_table.alternate[p][i] = 0;
        }
    }
}

// Here both an unreadable file and one without counted lines give 0. No defaults are set first, so
// inputs the file lacks keep their current keys.
int psx_keybinds_parse(const char* path) {
    int counted = psx_parse_file(path);
    return counted < 0 ? 0 : counted;
}

void psx_keybinds_load(const char* path) {
    psx_keybinds_defaults();
    int counted = psx_parse_file(path);
    if (counted > 0) {
        // A player whose primary keys all came out as 0 gets the default row back; alternates are
        // kept. Players the file does not mention still hold the defaults set above.
        for (int p = 0; p < kPsxKeyPlayers; p++) {
            bool any = false;
            for (int i = 0; i < kPsxKeyInputs; i++) any = any || g_psx_key_table.primary[p][i] != 0;
            if (!any) std::memcpy(g_psx_key_table.primary[p], kPsxDefaultKeys, sizeof kPsxDefaultKeys);
        }
    } else if (counted == 0) {
        // Needed a second time: the parse may have stored lines that do not count, such as start
        // or l2.
        psx_keybinds_defaults();
        psx_keybinds_save(path);
    } else if (path && !os_file_exists(path)) {
        // Only a missing file is created: one that cannot be read stays.
        psx_keybinds_save(path);
    }
    // Set in every case, so psx_ensure_loaded does not load again after a failed read.
    g_psx_key_table.loaded = 1;
}

int32_t psx_keybinds_get(const char* path, int player, int input, int slot) {
    if (player < 0 || player >= kPsxKeyPlayers || input < 0 || input >= kPsxKeyInputs) return 0;
    psx_ensure_loaded(path);
    // Any slot other than 1 means the primary key.
    return slot == 1 ? g_psx_key_table.alternate[player][input] : g_psx_key_table.primary[player][input];
}

void psx_keybinds_set(const char* path, int player, int input, int slot, int32_t code) {
    if (player < 0 || player >= kPsxKeyPlayers || input < 0 || input >= kPsxKeyInputs || !psx_code_valid(code)) return;
    psx_ensure_loaded(path);
    int32_t& mine = slot == 1 ? g_psx_key_table.alternate[player][input] : g_psx_key_table.primary[player][input];
    int32_t& other = slot == 1 ? g_psx_key_table.primary[player][input] : g_psx_key_table.alternate[player][input];
    // Keeps one key from filling both slots: with Z as primary, setting slot 1 to Z leaves the
    // primary at 0 and the alternate at Z. Other inputs are not checked and may share the key.
    if (code != 0 && other == code) other = 0;
    mine = code;
    psx_keybinds_save(path);
}

void psx_keybinds_reset_player(const char* path, int player) {
    if (player < 0 || player >= kPsxKeyPlayers) return;
    psx_ensure_loaded(path);
    // Both arrays hold one row of kPsxKeyInputs codes, so the copy fills exactly this player's
    // row.
    std::memcpy(g_psx_key_table.primary[player], kPsxDefaultKeys, sizeof kPsxDefaultKeys);
    std::memset(g_psx_key_table.alternate[player], 0, sizeof g_psx_key_table.alternate[player]);
    psx_keybinds_save(path);
}

void psx_keybinds_flush(const char* path) {
    // psx_keybinds_save writes the table as it stands. Without this load, a first call would write
    // zeroes over the user's keys.
    psx_ensure_loaded(path);
    psx_keybinds_save(path);
}

// Rebuilds the file from the table, so comments and lines added by hand do not survive. It does
// not check loaded; callers fill the table first.
void psx_keybinds_save(const char* path) {
    if (!path || !path[0]) return;
    std::string text =
        "# Quorvane Keyboard Keybinds (keyboard -> DualShock).\n"
        "# Written by orrery-ui's launcher (psx_keybinds-compatible format);\n"
        "# also read/regenerated by the game's own runtime. Edit values and\n"
        "# restart, or rebind live in the launcher's Controls page.\n"
        "# Use SDL key names, or \"None\" to leave an input unbound.\n"
        "\n";
    text.reserve(4096);  // the whole file, written line by line
    char line[160];
    for (int p = 0; p < kPsxKeyPlayers; p++) {
        std::snprintf(line, sizeof line, "[player%d]\n", p + 1);
        text += line;
        for (int i = 0; i < kPsxKeyInputs; i++) {
            const std::string first = psx_written_name(g_psx_key_table.primary[p][i]);
            // An alternate of 0 is left out together with its comma, and psx_on_pair reads the
            // missing comma as no second key. The longest input name has 8 characters, so padding
            // to 9 lines up the "=" signs.
            if (g_psx_key_table.alternate[p][i] == 0) {
                std::snprintf(line, sizeof line, "%-9s = %s\n", kPsxKeyInputNames[i], first.c_str());
            } else {
                const std::string second = psx_written_name(g_psx_key_table.alternate[p][i]);
                std::snprintf(line, sizeof line, "%-9s = %s, %s\n", kPsxKeyInputNames[i], first.c_str(), second.c_str());
            }
            text += line;
        }
        text += '\n';
    }
    os_write_file_atomic(path, text.data(), text.size(), nullptr);
}
