// Presses the program takes for itself: a hotkey and its chord's
// modifiers, a pad chord bound to a host command, a pad gesture, and
// whatever is held when an overlay closes. The pads (the game, the
// save-state browser's chord, the gestures, the overlays) see such a key
// or pad button again only once it has been let go and pressed anew.
#include <SDL.h>

#include <cstring>

#include "host/host_config.h"
#include "host/input.h"
#include "host/keybinds.h"

namespace {

// The command that took each key, kTakenBySession for a gesture or an
// overlay; 0 for a key the pads read.
constexpr uint16_t kTakenBySession = 0xFFFF;
uint16_t g_taken_keys[SDL_NUM_SCANCODES];
uint8_t g_game_keys[SDL_NUM_SCANCODES];

bool is_player_command(uint16_t command) { return input_command_player(command) >= 0; }

// The controller bits of players 1 and 2 that a command presses.
uint32_t command_bits(uint16_t command) {
    uint32_t word = 0;
    uint16_t others[6] = {};
    input_apply_player_command(command, true, &word, others);
    return word;
}

void take_held_key(int32_t scancode, uint16_t command) {
    int numkeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numkeys);
    if (scancode > 0 && scancode < numkeys && keys[scancode] && !g_taken_keys[scancode])
        g_taken_keys[scancode] = command;
}

// A player command's bit leaves the pad words and the button's release
// does nothing more; a host command keeps its release (Turbo ends with it).
void take_pad_button(PadSlot* slot, int button) {
    uint16_t command = slot->commands[button];
    if (!(slot->held >> button & 1) || !is_player_command(command)) return;
    input_apply_player_command(command, false, &g_pad_word, g_pad_words_p3);
    slot->commands[button] = 0;
}

// The stick's direction as its axes stand, whatever hides it now (a
// keyboard D-pad clears it till the stick moves).
void take_stick(PadSlot* slot, uint8_t directions) {
    uint8_t now = input_stick_direction(slot->stick_x, slot->stick_y, g_config.gamepad_deadzone);
    slot->stick_taken |= now & directions;
    slot->stick_direction &= (uint8_t)~slot->stick_taken;
}

}  // namespace

void input_take_key(int32_t scancode, uint16_t command, uint16_t chord) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return;
    g_taken_keys[scancode] = command;
    // The chord's modifiers were pressed for it too (Right Shift is Select).
    const struct {
        uint16_t bit;
        SDL_Scancode left, right;
    } modifiers[] = {
        {kKeyCodeShift, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT},
        {kKeyCodeCtrl, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL},
        {kKeyCodeAlt, SDL_SCANCODE_LALT, SDL_SCANCODE_RALT},
    };
    for (const auto& m : modifiers) {
        if (!(chord & m.bit)) continue;
        take_held_key(m.left, command);
        take_held_key(m.right, command);
    }
}

uint16_t input_key_taken_by(int32_t scancode) {
    return scancode > 0 && scancode < SDL_NUM_SCANCODES ? g_taken_keys[scancode] : 0;
}

void input_let_go_key(int32_t scancode) {
    if (scancode > 0 && scancode < SDL_NUM_SCANCODES) g_taken_keys[scancode] = 0;
}

void input_take_pad_chord(int slot_index, uint32_t buttons) {
    if (slot_index < 0 || slot_index >= kPadSlotCount) return;
    for (int b = 0; b < kPadButtonCount; b++)
        if (buttons >> b & 1) take_pad_button(&g_pad_slots[slot_index], b);
}

void input_take_player1_buttons(uint32_t pad_bits, uint32_t stick_clicks) {
    int numkeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numkeys);
    const int32_t source = g_config.source_player[0];
    for (int sc = 1; (source == 1 || source == 2) && sc < numkeys && sc < SDL_NUM_SCANCODES; sc++)
        if (keys[sc] && (input_keyboard_pad_key_mask(sc, 1) & pad_bits)) take_held_key(sc, kTakenBySession);
    g_key_command_word &= ~pad_bits;
    PadSlot* slot = &g_pad_slots[0];
    for (int b = 0; b < kPadButtonCount; b++)
        if ((stick_clicks >> b & 1) || (command_bits(slot->commands[b]) & pad_bits)) take_pad_button(slot, b);
    take_stick(slot, (uint8_t)pad_bits);
}

void input_take_everything_held() {
    int numkeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numkeys);
    for (int sc = 1; sc < numkeys && sc < SDL_NUM_SCANCODES; sc++)
        if (keys[sc]) take_held_key(sc, kTakenBySession);
    // The [KeyMap] player buttons were set by keys now taken.
    g_key_command_word = 0;
    std::memset(g_key_words_p3, 0, sizeof g_key_words_p3);
    for (PadSlot& slot : g_pad_slots) {
        for (int b = 0; b < kPadButtonCount; b++) take_pad_button(&slot, b);
        take_stick(&slot, 0xFF);
    }
}

const uint8_t* input_game_keys(int* numkeys) {
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    if (n > SDL_NUM_SCANCODES) n = SDL_NUM_SCANCODES;
    for (int sc = 0; sc < n; sc++) {
        // A release that never reached the pump (the launcher window took it) lets go too.
        if (!keys[sc]) g_taken_keys[sc] = 0;
        g_game_keys[sc] = g_taken_keys[sc] ? 0 : keys[sc];
    }
    *numkeys = n;
    return g_game_keys;
}
