// The binding files of three more systems, in the formats their own
// runtimes read: the N64 input.cfg, the Genesis settings.ini [input.pN]
// sections and the Game Boy runtime_prefs.ini keyboard lines. Each table is
// read at its first use with a path and kept; every change rewrites the
// file at once, keeping the lines it does not manage as they were.
// Key codes are SDL scancodes (0 none); pad buttons and axes are SDL game
// controller button and axis numbers.
#pragma once
#include <cstddef>
#include <cstdint>

// N64 -------------------------------------------------------------------

constexpr int kN64Devices = 2;  // 0 "kb", the keyboard; 1 "pad", shared by all gamepads
constexpr int kN64Inputs = 18;
constexpr int kN64Slots = 2;

enum N64BindingKind : int32_t {
    kN64BindNone = 0,  // value -1
    kN64BindKey = 1,
    kN64BindButton = 2,
    kN64BindAxisPlus = 3,
    kN64BindAxisMinus = 4,
    kN64BindJoyButton = 5,
    kN64BindJoyAxisPlus = 6,
    kN64BindJoyAxisMinus = 7,
};

struct N64Binding {
    int32_t kind;
    int32_t value;
};

struct N64BindingTable {
    N64Binding bindings[kN64Devices][kN64Inputs][kN64Slots];
    int32_t loaded;
};

extern const char* const kN64InputNames[kN64Inputs];  // "A" .. "STICK_RIGHT"

// A null or empty path means "input.cfg" in the working directory.
void n64_input_cfg_load(const char* path);
// Kind 0 and value -1 for a device, input or slot out of range.
void n64_input_cfg_get(const char* path, int device, int input, int slot, int32_t* kind, int32_t* value);
// Kind 0 unbinds; kinds 1 to 7 need a value of 0 or more (a key 1 to 511).
// Anything else changes nothing.
void n64_input_cfg_set(const char* path, int device, int input, int slot, int32_t kind, int32_t value);
void n64_input_cfg_reset_device(const char* path, int device);
void n64_input_cfg_save(const char* path);
// One field text ("key:27", "axis-:3", ...); 1 when it parses.
int n64_binding_parse(const char* text, N64Binding* out);
void n64_binding_label(int32_t kind, int32_t value, char* out, size_t capacity);

// Genesis ---------------------------------------------------------------

constexpr int kGenesisPlayers = 4;
constexpr int kGenesisInputs = 12;  // Up Down Left Right A B C Start X Y Z Mode

enum GenesisPadKind : int32_t { kGenesisPadNone = 0, kGenesisPadButton = 1, kGenesisPadAxis = 2 };

struct GenesisPadBinding {
    int32_t kind;
    int32_t index;
    int32_t sign;  // +1 or -1 for an axis, 0 otherwise
};

struct GenesisBindingTable {
    int32_t keys[kGenesisPlayers][kGenesisInputs];
    GenesisPadBinding pads[kGenesisPlayers][kGenesisInputs];
    int32_t loaded;
};

extern const char* const kGenesisInputNames[kGenesisInputs];

// A null or empty path means "settings.ini" in the working directory.
// Players are 0 to 3, inputs 0 to 11.
void genesis_bindings_load(const char* path);  // over the table as it is
void genesis_bindings_defaults(int player);
int32_t genesis_key_get(const char* path, int player, int input);
void genesis_pad_get(const char* path, int player, int input, int32_t* kind, int32_t* index, int32_t* sign);
// A key 0 to 511; a pad binding of kind 0, or 1 or 2 with an index of 0 or
// more (an axis takes the sign of sign, +1 for 0). The section is rewritten.
void genesis_key_set(const char* path, int player, int input, int32_t code);
void genesis_pad_set(const char* path, int player, int input, int32_t kind, int32_t index, int32_t sign);
void genesis_bindings_reset_player(const char* path, int player);
void genesis_bindings_save(const char* path, int player);
int genesis_action_index(const char* name);  // exact case; -1 when unknown
// Skips leading spaces and tabs; cuts trailing spaces, tabs, CR and LF in place.
char* genesis_trim(char* text);

// Game Boy --------------------------------------------------------------

constexpr int kGbInputs = 8;  // up down left right a b start select
constexpr int kGbSlots = 2;

struct GbKeyTable {
    int32_t keys[kGbInputs][kGbSlots];
    int32_t loaded;
};

extern const char* const kGbInputNames[kGbInputs];

// A null path keeps the table in memory only. Each key stands in one slot.
int32_t gb_key_get(const char* path, int input, int slot);
void gb_key_set(const char* path, int input, int slot, int32_t code);
void gb_bindings_reset(const char* path);
void gb_bindings_load(const char* path);  // over the table as it is
void gb_bindings_save(const char* path);
void gb_bindings_dedupe();
void gb_key_clear_elsewhere(int32_t code, int input, int slot);
