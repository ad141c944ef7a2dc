// The binding stores behind config_key_command and config_pad_command, and
// the built-in keys; used by the configuration reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void config_bindings_clear_keys();
void config_bindings_clear_pads();
struct KeyMapRow;
// Built-in key of a command id (0 when none).
uint16_t config_builtin_key(uint16_t command);
// Every row's built-in keys, but the in-game launcher's.
void config_bindings_reset_builtin_keys();
// The built-in keys of a row's commands from a [KeyMap] value.
void config_bindings_set_builtin_keys(const KeyMapRow& row, const char* keys);

// The command a key code is bound to, 0 for none.
uint16_t config_key_binding(uint16_t key_code);
// The key codes bound to a command, in the order they were bound.
std::vector<uint16_t> config_keys_of_command(uint16_t command);
// A pad binding of a command: the button pressed while the held ones
// (bit N for button N) are down.
struct PadChord {
    int button;
    uint32_t held_mask;
};
// The pad bindings of a command for player 0..7.
std::vector<PadChord> config_pad_chords_of_command(int player, uint16_t command);

// Pad button names as in [GamepadMap] chords, matched as prefixes.
struct PadButtonName {
    const char* name;
    uint8_t button;
};
constexpr int kPadButtonNameCount = 19;
extern const PadButtonName kPadButtonNames[kPadButtonNameCount];
constexpr int kPadButtonsPerPlayer = 17;
// The pad button of each player command (Up, Down, Left, Right, Select,
// Start, A, B, X, Y, L, R) where [GamepadMap] gives none.
extern const uint8_t kDefaultPadButtons[12];
