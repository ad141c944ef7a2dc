/*
 * Keeps the tables that turn a key press or a pad button press into a command id. Each binding
 * sits in a growing array, and chains of entry numbers starting from a fixed array of heads lead
 * to it. Entry numbers are used rather than pointers because growing can move the array. The bind
 * functions fill the tables, the clear functions empty them, and the look-ups walk one chain. A
 * separate table holds one built-in key for each command. Command 0 means "none" throughout.
 */
#include "host/config_bindings.h"

#include "host/config_key_map.h"
#include "host/host_config.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/text.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Key codes that differ by a multiple of 255 share a chain: 13 and 268 both start at head 13.
constexpr int kKeyHeads = 255;
constexpr uint32_t kKeyGrowth = 256;
constexpr uint32_t kKeyLimit = 10240;
// One chain for each button of each player, 8 * 17 = 136 in all. The index is player * 17 +
// button, so button 6 of the second player is 23.
constexpr int kPadHeads = 8 * kPadButtonsPerPlayer;
constexpr uint32_t kPadGrowth = 64;
constexpr uint32_t kPadLimit = 1024;

struct KeyBinding {
    uint16_t key_code;
    uint16_t command;
    uint16_t next;  // entry number plus one, 0 for none
};
struct PadBinding {
    uint32_t held_mask;
    uint16_t command;
    uint16_t next;
};

uint16_t g_key_heads[kKeyHeads];
KeyBinding* g_key_entries;
uint32_t g_key_count;
uint16_t g_pad_heads[kPadHeads];
PadBinding* g_pad_entries;
uint32_t g_pad_count;
uint16_t g_builtin_keys[kCmdCount];

bool g_keys_full_said, g_pads_full_said;

// Room for one more entry; a full store refuses it (said once), since no
// configuration may keep the program from starting.
template <typename T>
bool grow_store(T** entries, uint32_t count, uint32_t growth, uint32_t limit, const char* too_many, bool* said) {
    // The count itself tells when a block is full: for keys at 0, 256, 512 and so on. The limits
    // are whole multiples of the growth, so the last block (10240 keys, 1024 pad bindings) can be
    // filled completely, and the entry numbers still fit in 16 bits.
    if (count % growth != 0) return true;
    if (count + growth > limit) {
        if (!*said) std::fprintf(stderr, "%s: %u bindings at most; the rest are not bound\n", too_many, limit);
        *said = true;
        return false;
    }
    T* grown = (T*)std::realloc(*entries, sizeof(T) * (count + growth));
    if (!grown) host_fatal("realloc failure");
    *entries = grown;
    return true;
}

int popcount32(uint32_t v) { return __builtin_popcount(v); }

// Takes the whole id range from the first load slot to the last save slot, so any id placed
// between the two groups would count as a slot command.
bool is_load_or_save(uint16_t cmd) { return cmd >= kCmdLoad && cmd < kCmdSave + kCmdStateSlots; }
bool is_menu_or_rewind(uint16_t cmd) { return cmd == kCmdSaveStateMenu || cmd == kCmdRewind; }

}  // namespace

// Lb and Rb are second names for L1 and R1. Names are matched as prefixes, and "B" is also the
// start of "Back", so the single letters stand last.
const PadButtonName kPadButtonNames[kPadButtonNameCount] = {
    {"Back", 4},      {"Guide", 5},      {"Start", 6},     {"L3", 7},        {"R3", 8},
    {"L1", 9},        {"R1", 10},        {"DpadUp", 11},   {"DpadDown", 12}, {"DpadLeft", 13},
    {"DpadRight", 14}, {"L2", 15},       {"R2", 16},       {"Lb", 9},        {"Rb", 10},
    {"A", 0},         {"B", 1},          {"X", 2},         {"Y", 3},
};

uint16_t config_key_code(int32_t sdl_keycode) {
    // The low 9 bits alone are ambiguous: F1 is scancode 58, and ":" is character 58. The mark
    // keeps the two apart.
    uint16_t code = (uint16_t)(sdl_keycode & 0x1FF);
    if (sdl_keycode & SDLK_SCANCODE_MASK) code |= kKeyCodeScancodeMark;
    return code;
}

// A and B are crossed, and so are X and Y: the A command gets button 1, which is named B. The
// Controls lines in the generated config.ini say the same and have to change together with this.
const uint8_t kDefaultPadButtons[12] = {11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10};

// Edits item in place, and name points into it. For kNone the outputs are left unset; for kUnknown
// name holds the part that SDL did not recognise, for a message. The modifiers may come in any
// order: "Ctrl+Shift+F1" gives both bits and the name "F1".
KeyItem config_parse_key_item(char* item, int32_t* key, uint16_t* mods, const char** name) {
    size_t n = std::strlen(item);
    while (n && (item[n - 1] == ' ' || item[n - 1] == '\t')) item[--n] = 0;
    if (!item[0] || text_equal_nocase(item, "None") || text_equal_nocase(item, "(unbound)")) return KeyItem::kNone;
    *mods = 0;
    *name = item;
    for (;;) {
        const char* rest;
        if ((rest = text_skip_prefix_nocase(*name, "Shift+"))) *mods |= kKeyCodeShift;
        else if ((rest = text_skip_prefix_nocase(*name, "Ctrl+"))) *mods |= kKeyCodeCtrl;
        else if ((rest = text_skip_prefix_nocase(*name, "Alt+"))) *mods |= kKeyCodeAlt;
        else break;
        *name = rest;
    }
    *key = SDL_GetKeyFromName(*name);
    return *key == SDLK_UNKNOWN ? KeyItem::kUnknown : KeyItem::kKey;
}

// The reverse of parsing: the mark becomes SDL's scancode bit again before the name is looked up.
// Modifiers come out in a fixed order, so "Shift+Ctrl+r" reads back as "Ctrl+Shift+R".
std::string config_key_code_text(uint16_t code) {
    if (!(code & 0x1FF)) return std::string();
    int32_t keycode = code & 0x1FF;
    if (code & kKeyCodeScancodeMark) keycode |= SDLK_SCANCODE_MASK;
    std::string text;
    if (code & kKeyCodeCtrl) text += "Ctrl+";
    if (code & kKeyCodeAlt) text += "Alt+";
    if (code & kKeyCodeShift) text += "Shift+";
    const char* name = SDL_GetKeyName(keycode);
    return text + (name && name[0] ? name : "?");
}

void config_bindings_clear_keys() {
    std::free(g_key_entries);
    g_key_entries = nullptr;
    g_key_count = 0;
    g_keys_full_said = false;
    // The heads must go together with the entries, or they would lead into the freed array.
    std::memset(g_key_heads, 0, sizeof(g_key_heads));
}

void config_bindings_clear_pads() {
    std::free(g_pad_entries);
    g_pad_entries = nullptr;
    g_pad_count = 0;
    g_pads_full_said = false;
    std::memset(g_pad_heads, 0, sizeof(g_pad_heads));
}

// False means the key was refused, either for code 0 or because another binding holds it.
bool config_bind_key(uint16_t key_code, uint16_t command) {
    if (key_code == 0) return false;
    uint16_t* link = &g_key_heads[key_code % kKeyHeads];
    while (*link) {
        KeyBinding& e = g_key_entries[*link - 1];
        if (e.key_code == key_code) {
            // The state menu and rewind keys win over a slot key on the same key.
            if (is_menu_or_rewind(command) && is_load_or_save(e.command)) {
                e.command = command;
                return true;
            }
            // The other order ends the same way: a slot command that meets the menu or rewind is
            // dropped, yet counts as handled. Any other second binding leaves the first in force
            // and returns false, even when it repeats the same command.
            return is_load_or_save(command) && is_menu_or_rewind(e.command);
        }
        link = &e.next;
    }
    if (!grow_store(&g_key_entries, g_key_count, kKeyGrowth, kKeyLimit, "Too many keys", &g_keys_full_said))
        return true;  // already said
    g_key_entries[g_key_count] = {key_code, command, 0};
    *link = (uint16_t)(++g_key_count);
    return true;
}

void config_bind_pad_button(int pad_index, uint32_t held_mask, uint16_t command) {
    if (pad_index < 0 || pad_index >= kPadHeads) return;
    // The same binding given again (a repeated line, a file included twice)
    // is bound once.
    for (uint16_t n = g_pad_heads[pad_index]; n; n = g_pad_entries[n - 1].next)
        if (g_pad_entries[n - 1].held_mask == held_mask && g_pad_entries[n - 1].command == command) return;
    if (!grow_store(&g_pad_entries, g_pad_count, kPadGrowth, kPadLimit, "Too many joypad keys", &g_pads_full_said))
        return;
    // Chords with more held buttons come first, so they win over their parts.
    int bits = popcount32(held_mask);
    // Looked up only now, since growing may have moved the entries. The walk stops at an equal
    // number of held buttons, so among equals the newest binding comes first and wins.
    uint16_t* link = &g_pad_heads[pad_index];
    while (*link && popcount32(g_pad_entries[*link - 1].held_mask) > bits) link = &g_pad_entries[*link - 1].next;
    g_pad_entries[g_pad_count] = {held_mask, command, *link};
    *link = (uint16_t)(++g_pad_count);
}

uint16_t config_key_press_code(int32_t sdl_keycode, uint16_t sdl_mod) {
    // Other key codes would be cut down to a wrong key: the euro sign, 0x20AC, would become 0xAC.
    // They get 0, no key, instead.
    if ((uint32_t)sdl_keycode & ~(uint32_t)(SDLK_SCANCODE_MASK | 0x1FF)) return 0;
    uint16_t code = config_key_code(sdl_keycode);
    // A modifier key's own press can carry its own modifier bit. Leaving that bit out lets a
    // binding to plain "Right Shift" match.
    bool is_shift = sdl_keycode == SDLK_LSHIFT || sdl_keycode == SDLK_RSHIFT;
    bool is_alt = sdl_keycode == SDLK_LALT || sdl_keycode == SDLK_RALT;
    bool is_ctrl = sdl_keycode == SDLK_LCTRL || sdl_keycode == SDLK_RCTRL;
    if ((sdl_mod & KMOD_SHIFT) && !is_shift) code |= kKeyCodeShift;
    if ((sdl_mod & KMOD_ALT) && !is_alt) code |= kKeyCodeAlt;
    if ((sdl_mod & KMOD_CTRL) && !is_ctrl) code |= kKeyCodeCtrl;
    return code;
}

uint16_t config_key_command(int32_t sdl_keycode, uint16_t sdl_mod) {
    uint16_t code = config_key_press_code(sdl_keycode, sdl_mod);
    return code ? config_key_binding(code) : 0;
}

uint16_t config_pad_command(int pad_index, uint32_t held_mask, uint32_t* chord) {
    if (pad_index < 0 || pad_index >= kPadHeads) return 0;
    for (uint16_t n = g_pad_heads[pad_index]; n; n = g_pad_entries[n - 1].next) {
        const PadBinding& e = g_pad_entries[n - 1];
        // Further held buttons do not matter. With one binding for mask 0x600 and one for mask 0
        // on a button, holding 0x600 picks the first, while 0x200 alone falls through to the
        // second. chord is written only on a match.
        if ((e.held_mask & held_mask) != e.held_mask) continue;
        if (chord) *chord = e.held_mask;
        return e.command;
    }
    return 0;
}

uint16_t config_builtin_key(uint16_t command) { return command < kCmdCount ? g_builtin_keys[command] : 0; }

void config_bindings_set_builtin_keys(const KeyMapRow& row, const char* keys) {
    // A copy, because splitting and parsing the list write into the text.
    std::string list = keys;
    config_for_each_list_item(row, list.data(), [](char* item, uint16_t command) {
        int32_t key;
        uint16_t mods;
        const char* name;
        if (command < kCmdCount && config_parse_key_item(item, &key, &mods, &name) == KeyItem::kKey)
            g_builtin_keys[command] = (uint16_t)(config_key_code(key) | mods);
    });
}

void config_bindings_reset_builtin_keys() {
    // Cleared first, so that a command whose row gives no key reads as 0.
    std::memset(g_builtin_keys, 0, sizeof(g_builtin_keys));
    for (const KeyMapRow& row : kKeyMapRows)
        if (row.keys && !row.launcher_only) config_bindings_set_builtin_keys(row, row.keys);
}

uint16_t config_key_binding(uint16_t key_code) {
    for (uint16_t n = g_key_heads[key_code % kKeyHeads]; n; n = g_key_entries[n - 1].next)
        if (g_key_entries[n - 1].key_code == key_code) return g_key_entries[n - 1].command;
    return 0;
}

std::vector<uint16_t> config_keys_of_command(uint16_t command) {
    std::vector<uint16_t> keys;
    for (uint32_t i = 0; i < g_key_count; i++)
        if (g_key_entries[i].command == command) keys.push_back(g_key_entries[i].key_code);
    return keys;
}

std::vector<PadChord> config_pad_chords_of_command(int player, uint16_t command) {
    std::vector<PadChord> chords;
    if (player < 0 || player >= 8) return chords;
    for (int b = 0; b < kPadButtonsPerPlayer; b++)
        for (uint16_t n = g_pad_heads[player * kPadButtonsPerPlayer + b]; n; n = g_pad_entries[n - 1].next)
            if (g_pad_entries[n - 1].command == command) chords.push_back(PadChord{b, g_pad_entries[n - 1].held_mask});
    return chords;
}
