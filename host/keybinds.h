// keybinds.ini: keyboard keys of the 12 controller buttons for players 1..8.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kKeybindPlayers = 8;
// The file the program writes is a few KiB; a larger one is refused, never
// read.
constexpr uint64_t kKeybindsFileMaxBytes = 1u << 20;
constexpr int kKeybindActions = 12;

// Action names in slot order: a b x y l r start select up down left right.
extern const char* const kKeybindActionNames[kKeybindActions];
// The pad-word bit each action sets.
extern const uint16_t kKeybindActionBits[kKeybindActions];
// The keys of players 1 and 2 when the file does not name others.
extern const int32_t kKeybindDefaultKeys[kKeybindActions];

// Bindings (SDL scancodes, 0 = unbound) and the players 3..8 whose section
// was read from the file (bit N for player N + 3).
extern int32_t g_keybinds[kKeybindPlayers][kKeybindActions];
extern uint8_t g_keybinds_present;

// The file's one location: the executable's directory, else the working
// directory. The launcher panels write the same path.
void input_keybinds_path(char* out, size_t capacity);

// Resets to the defaults and reads the file at path (null: the path above),
// writing it with the defaults when it is missing.
void input_keybinds_init(const char* path);
// The same without writing anything: the keys the game will use.
void input_keybinds_read(const char* path);
// False, with the reason on standard error, when the file cannot be read
// (no regular file, larger than the cap).
bool input_keybinds_load(const char* path);
// Says so, with the reason, when the file cannot be written (the defaults
// stay in force) and counts it for the run's last line.
void input_keybinds_write(const char* path);
// The writes of the file that failed this run.
uint32_t input_keybinds_failed_writes();
// Controller mask of player 1..8 from a keyboard state array indexed by
// scancode (numkeys entries); 0 for a null state.
uint16_t input_keyboard_pad_mask(const uint8_t* state, int numkeys, int player);
// The buttons of player 1..8 that one key (an SDL scancode) is bound to.
uint16_t input_keyboard_pad_key_mask(int32_t scancode, int player);
void input_keybinds_trim(char* text);
