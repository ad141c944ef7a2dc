// Input: keyboard commands and gamepads turned into controller bits for up
// to eight players and into host commands.
#pragma once
#include <cstdint>

union SDL_Event;
struct SDL_KeyboardEvent;
struct _SDL_Joystick;

constexpr int kPadSlotCount = 8;
constexpr int kPadButtonCount = 17;  // 15 gamepad buttons, then the triggers

struct PadSlot {
    uint32_t held;
    int32_t joystick_id;  // -1 when the slot is free
    _SDL_Joystick* joystick;  // raw joysticks only
    uint8_t raw;
    uint8_t player;
    uint8_t stick_direction;  // without the directions taken
    uint8_t stick_taken;      // directions held when taken, hidden until let go
    uint16_t commands[kPadButtonCount];
    int16_t stick_x, stick_y;
};

struct PadGesture {
    uint32_t pad_mask;
    uint32_t stick_click_mask;
    uint8_t valid;
};

extern PadSlot g_pad_slots[kPadSlotCount];
extern int32_t g_preferred_device[kPadSlotCount];
extern uint32_t g_key_command_word;    // players 1 and 2
extern uint16_t g_key_words_p3[6];     // players 3..8
extern uint32_t g_pad_word;
extern uint16_t g_pad_words_p3[6];
extern PadGesture g_rewind_gesture;
extern PadGesture g_launcher_gesture;

// Pad-word bit of each of a player's twelve command ids (Up, Down, Left,
// Right, Select, Start, A, B, X, Y, L, R).
extern const uint8_t kInputCommandBits[12];

void input_reset_slots();
void input_dispatch_command(uint16_t command, bool pressed);
// A key press or release as the main loop and the overlays' pump get it:
// one bound to a host command is taken (see below); a held key's repeats
// act only for the steps (volume, window size) whose press they continue.
void input_key_event(const SDL_KeyboardEvent& key);
int32_t input_command_player(uint16_t command);
// A player command sets or clears its bit in players 1 and 2's word or in
// the word of player 3 to 8; false for any other command.
bool input_apply_player_command(uint16_t command, bool pressed, uint32_t* word12, uint16_t* words3);
// The players the title has, 2 to 8.
int input_player_count();
bool input_handle_pad_event(const SDL_Event* event);
void input_pad_axis(int slot, int axis, int16_t value);
void input_pad_button(int slot, int button, bool pressed);
int input_find_pad_slot(int32_t joystick_id);
void input_discover_pads();
void input_open_pad(int device_index);
void input_open_raw_joystick(int device_index);
void input_rescan_pads();
// Releases every button of the self-test virtual pad.
void input_release_virtual_pad();
bool input_joystick_attached(int player, int32_t joystick_id);

// Left-stick direction bits (0x10 Up, 0x20 Down, 0x40 Left, 0x80 Right).
uint8_t input_stick_direction(int16_t x, int16_t y, int32_t deadzone);

void input_parse_gesture(PadGesture* gesture, const char* text, const char* default_text, const char* tag,
                         const char* key_name);
int input_gesture_button_mask(const char* text, PadGesture* gesture, uint32_t* stick_click_mask, const char* tag,
                              const char* key_name);
// True once per hold of the whole combination (latch kept by the caller).
bool input_gesture_fires(const PadGesture* gesture, bool* latch, uint32_t held_buttons, uint32_t stick_clicks);

// Presses the program takes for itself: the pads (the game, the save-state
// browser's chord, the gestures, the overlays) see a taken key or pad
// button again only once it has been let go and pressed anew, and a taken
// stick direction once the stick has left it. A key is taken by a hotkey
// with the modifiers of its chord (the bits of a key code), a pad chord
// bound to a host command takes its buttons, a gesture that fires its
// buttons, and an overlay, when it closes, everything held.
void input_take_key(int32_t scancode, uint16_t command, uint16_t chord);
// The command that took the key, 0 when the pads read it.
uint16_t input_key_taken_by(int32_t scancode);
void input_let_go_key(int32_t scancode);
void input_take_pad_chord(int slot, uint32_t buttons);
void input_take_player1_buttons(uint32_t pad_bits, uint32_t stick_clicks);
void input_take_everything_held();
// SDL's keyboard state without the keys taken, indexed by scancode.
const uint8_t* input_game_keys(int* numkeys);

// The input of one guest frame, in the main loop's order: sticks yield to a
// keyboard D-pad (before pacing), then the keyboard bindings, the buttons
// of players 1 and 2 (player 1's stick, keys and pads; the gestures and the
// save-state browser's chord read them too), their guest word (player 2's
// stick, connection flags in bits 30 and 31) and the pads of players 3 to 8.
void input_clear_sticks_under_keyboard_dpad();
void input_read_keyboard_bindings();
uint32_t input_players_1_and_2();
uint32_t input_guest_word(uint32_t script_buttons, uint32_t players_1_and_2);
void input_feed_players_3_and_up();
