#include "host/config_bindings.h"

#include "host/host_config.h"
#include "runtime/common/host_fatal.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kKeyHeads = 255;
constexpr uint32_t kKeyGrowth = 256;
constexpr uint32_t kKeyLimit = 10240;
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

bool is_load_or_save(uint16_t cmd) { return cmd >= kCmdLoad && cmd < kCmdSave + kCmdStateSlots; }
bool is_menu_or_rewind(uint16_t cmd) { return cmd == kCmdSaveStateMenu || cmd == kCmdRewind; }

}  // namespace

const KeyMapRow kKeyMapRows[kKeyMapRowCount] = {
    {"Null", 0, 65535},
    {"Controls", config_player_first_command(0), kCmdPlayerButtons},
    {"ControlsP2", config_player_first_command(1), kCmdPlayerButtons},
    {"ControlsP3", config_player_first_command(2), kCmdPlayerButtons},
    {"ControlsP4", config_player_first_command(3), kCmdPlayerButtons},
    {"ControlsP5", config_player_first_command(4), kCmdPlayerButtons},
    {"ControlsP6", config_player_first_command(5), kCmdPlayerButtons},
    {"ControlsP7", config_player_first_command(6), kCmdPlayerButtons},
    {"ControlsP8", config_player_first_command(7), kCmdPlayerButtons},
    {"Load", kCmdLoad, kCmdStateSlots},
    {"Save", kCmdSave, kCmdStateSlots},
    {"Fullscreen", kCmdFullscreen, 1},
    {"Reset", kCmdReset, 1},
    {"Pause", kCmdPause, 1},
    {"PauseDimmed", kCmdPauseDimmed, 1},
    {"Turbo", kCmdTurbo, 1},
    {"WindowBigger", kCmdWindowBigger, 1},
    {"WindowSmaller", kCmdWindowSmaller, 1},
    {"VolumeUp", kCmdVolumeUp, 1},
    {"VolumeDown", kCmdVolumeDown, 1},
    {"DisplayPerf", kCmdDisplayPerf, 1},
    {"ToggleRenderer", kCmdToggleRenderer, 1},
    {"ToggleWidescreen", kCmdToggleWidescreen, 1},
    {"SaveStateMenu", kCmdSaveStateMenu, 1},
    {"Rewind", kCmdRewind, 1},
    {"Screenshot", kCmdScreenshot, 1},
    {"OpenLauncher", kCmdOpenLauncher, 1},
    {"ToggleVSync", kCmdToggleVSync, 1},
    {"ToggleFrameBlend", kCmdToggleFrameBlend, 1},
    {"ToggleRunAhead", kCmdToggleRunAhead, 1},
};

const PadButtonName kPadButtonNames[kPadButtonNameCount] = {
    {"Back", 4},      {"Guide", 5},      {"Start", 6},     {"L3", 7},        {"R3", 8},
    {"L1", 9},        {"R1", 10},        {"DpadUp", 11},   {"DpadDown", 12}, {"DpadLeft", 13},
    {"DpadRight", 14}, {"L2", 15},       {"R2", 16},       {"Lb", 9},        {"Rb", 10},
    {"A", 0},         {"B", 1},          {"X", 2},         {"Y", 3},
};

uint16_t config_key_code(int32_t sdl_keycode) {
    uint16_t code = (uint16_t)(sdl_keycode & 0x1FF);
    if (sdl_keycode & SDLK_SCANCODE_MASK) code |= kKeyCodeScancodeMark;
    return code;
}

const uint8_t kDefaultPadButtons[12] = {11, 12, 13, 14, 4, 6, 1, 0, 3, 2, 9, 10};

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

int config_find_key_map_row(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kKeyMapRowCount; i++)
        if (SDL_strcasecmp(name, kKeyMapRows[i].name) == 0) return i;
    return -1;
}

void config_bindings_clear_keys() {
    std::free(g_key_entries);
    g_key_entries = nullptr;
    g_key_count = 0;
    g_keys_full_said = false;
    std::memset(g_key_heads, 0, sizeof(g_key_heads));
}

void config_bindings_clear_pads() {
    std::free(g_pad_entries);
    g_pad_entries = nullptr;
    g_pad_count = 0;
    g_pads_full_said = false;
    std::memset(g_pad_heads, 0, sizeof(g_pad_heads));
}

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
    uint16_t* link = &g_pad_heads[pad_index];
    while (*link && popcount32(g_pad_entries[*link - 1].held_mask) > bits) link = &g_pad_entries[*link - 1].next;
    g_pad_entries[g_pad_count] = {held_mask, command, *link};
    *link = (uint16_t)(++g_pad_count);
}

uint16_t config_key_command(int32_t sdl_keycode, uint16_t sdl_mod) {
    if ((uint32_t)sdl_keycode & ~(uint32_t)(SDLK_SCANCODE_MASK | 0x1FF)) return 0;
    uint16_t code = config_key_code(sdl_keycode);
    bool is_shift = sdl_keycode == SDLK_LSHIFT || sdl_keycode == SDLK_RSHIFT;
    bool is_alt = sdl_keycode == SDLK_LALT || sdl_keycode == SDLK_RALT;
    bool is_ctrl = sdl_keycode == SDLK_LCTRL || sdl_keycode == SDLK_RCTRL;
    if ((sdl_mod & KMOD_SHIFT) && !is_shift) code |= kKeyCodeShift;
    if ((sdl_mod & KMOD_ALT) && !is_alt) code |= kKeyCodeAlt;
    if ((sdl_mod & KMOD_CTRL) && !is_ctrl) code |= kKeyCodeCtrl;
    for (uint16_t n = g_key_heads[code % kKeyHeads]; n; n = g_key_entries[n - 1].next)
        if (g_key_entries[n - 1].key_code == code) return g_key_entries[n - 1].command;
    return 0;
}

uint16_t config_pad_command(int pad_index, uint32_t held_mask) {
    if (pad_index < 0 || pad_index >= kPadHeads) return 0;
    for (uint16_t n = g_pad_heads[pad_index]; n; n = g_pad_entries[n - 1].next) {
        const PadBinding& e = g_pad_entries[n - 1];
        if ((e.held_mask & held_mask) == e.held_mask) return e.command;
    }
    return 0;
}

uint16_t config_builtin_key(uint16_t command) { return command < kCmdCount ? g_builtin_keys[command] : 0; }

void config_bindings_set_builtin_key(uint16_t command, uint16_t key_code) {
    if (command < kCmdCount) g_builtin_keys[command] = key_code;
}

void config_bindings_reset_builtin_keys() {
    std::memset(g_builtin_keys, 0, sizeof(g_builtin_keys));
    const int32_t controls[12] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RSHIFT, SDLK_RETURN,
                                  SDLK_x,  SDLK_z,    SDLK_s,    SDLK_a,     SDLK_c,      SDLK_v};
    for (int i = 0; i < 12; i++) g_builtin_keys[kCmdControls + i] = config_key_code(controls[i]);
    for (int i = 0; i < 10; i++) {
        g_builtin_keys[kCmdLoad + i] = config_key_code(SDLK_F1 + i);
        g_builtin_keys[kCmdSave + i] = config_key_code(SDLK_F1 + i) | kKeyCodeShift;
    }
    g_builtin_keys[kCmdFullscreen] = config_key_code(SDLK_RETURN) | kKeyCodeAlt;
    g_builtin_keys[kCmdReset] = config_key_code(SDLK_r) | kKeyCodeCtrl;
    g_builtin_keys[kCmdPause] = config_key_code(SDLK_p) | kKeyCodeShift;
    g_builtin_keys[kCmdPauseDimmed] = config_key_code(SDLK_p);
    g_builtin_keys[kCmdTurbo] = config_key_code(SDLK_TAB);
    // As the generated config.ini has them.
    g_builtin_keys[kCmdWindowBigger] = config_key_code(SDLK_UP) | kKeyCodeCtrl;
    g_builtin_keys[kCmdWindowSmaller] = config_key_code(SDLK_DOWN) | kKeyCodeCtrl;
    g_builtin_keys[kCmdVolumeUp] = config_key_code(SDLK_KP_PLUS);
    g_builtin_keys[kCmdVolumeDown] = config_key_code(SDLK_KP_MINUS);
    g_builtin_keys[kCmdDisplayPerf] = config_key_code(SDLK_f);
    g_builtin_keys[kCmdToggleRenderer] = config_key_code(SDLK_r);
    g_builtin_keys[kCmdToggleWidescreen] = config_key_code(SDLK_w) | kKeyCodeAlt;
    g_builtin_keys[kCmdSaveStateMenu] = config_key_code(SDLK_F11);
    g_builtin_keys[kCmdRewind] = config_key_code(SDLK_F12);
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

std::string config_command_name(uint16_t command) {
    static const char* const kButtons[12] = {"Up", "Down", "Left", "Right", "Select", "Start",
                                             "A",  "B",    "X",    "Y",     "L",      "R"};
    for (int r = 1; r < kKeyMapRowCount; r++) {
        const KeyMapRow& row = kKeyMapRows[r];
        if (command < row.first_id || command >= row.first_id + row.count) continue;
        unsigned slot = command - row.first_id;
        if (row.count == 1) return row.name;
        char text[48];
        if (row.count == 12) std::snprintf(text, sizeof(text), "%s %s", row.name, kButtons[slot]);
        else std::snprintf(text, sizeof(text), "%s %u", row.name, slot + 1);
        return text;
    }
    return "command " + std::to_string(command);
}

