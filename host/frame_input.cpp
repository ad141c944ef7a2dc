// The input of one guest frame: the keyboard bindings into the key command
// words, players 1 and 2's word with their connection flags, and the pads
// of players 3 to 8; a press the program took is in none of them.
#include "host/host_config.h"
#include "host/input.h"
#include "host/keybinds.h"
#include "host/script.h"
#include "runtime/machine/joypad.h"

// A D-pad held on the keyboard wins over that player's stick.
void input_clear_sticks_under_keyboard_dpad() {
    if (g_key_command_word & kPadDirections) g_pad_slots[0].stick_direction = 0;
    if (g_key_command_word & (uint32_t)kPadDirections << kPadPlayer2Shift) g_pad_slots[1].stick_direction = 0;
}

void input_read_keyboard_bindings() {
    int numkeys = 0;
    const uint8_t* keys = input_game_keys(&numkeys);
    const int32_t* source = g_config.source_player;
    uint32_t p1 = source[0] == 1 || source[0] == 2 ? input_keyboard_pad_mask(keys, numkeys, 1) : 0;
    uint32_t p2 = source[1] == 1 ? input_keyboard_pad_mask(keys, numkeys, 2) : 0;
    g_key_command_word = p1 | p2 << kPadPlayer2Shift;
}

uint32_t input_players_1_and_2() { return g_pad_slots[0].stick_direction | g_key_command_word | g_pad_word; }

uint32_t input_guest_word(uint32_t script_buttons, uint32_t players_1_and_2) {
    uint32_t word = script_buttons | players_1_and_2 | (uint32_t)g_pad_slots[1].stick_direction << kPadPlayer2Shift;
    uint32_t script = script_connect_bits();
    if (g_pad_slots[0].joystick_id >= 0 || g_config.source_player[0] || (script & 1)) word |= 1u << 30;
    if (g_pad_slots[1].joystick_id >= 0 || g_config.source_player[1] || (script & 2)) word |= 1u << 31;
    return word;
}

void input_feed_players_3_and_up() {
    int numkeys = 0;
    const uint8_t* keys = input_game_keys(&numkeys);
    int n = input_player_count();
    int seats = snes_multitap_seats();
    if (seats < 2) seats = 2;
    if (seats < n) n = seats;
    for (int player = 2; player < n; player++) {
        uint16_t kb = g_config.source_player[player] == 1 ? input_keyboard_pad_mask(keys, numkeys, player + 1) : 0;
        snes_set_pad(player, (uint16_t)(g_pad_slots[player].stick_direction | g_pad_words_p3[player - 2] |
                                        g_key_words_p3[player - 2] | kb));
    }
}
