// The keyboard binding files the launcher owns: the PlayStation and NES
// keybinds.ini (named by the bindings path) and the launcher-side SNES
// keybinds.ini that the host's own reader also reads; plus the one-line INI
// setter the other binding files use. Key codes are SDL scancodes, 0 is
// unbound; see host/key_names.h for names. No drawing here.
#pragma once
#include <cstdint>

// --- Setting keys in place -------------------------------------------------

struct LauncherIniEdit {
    const char* section;
    const char* key;
    const char* value;  // null counts as ""
};

// Sets key = value inside [section] of a text file, keeping every other
// line: an active line of the key is replaced, else a "#"-commented one is
// revived, else the line goes after the section's last non-blank line; a
// missing section is appended. The file is rewritten with LF endings.
// Nothing is written when the file exists but cannot be read or written.
void launcher_ini_set_key(const char* path, const char* section, const char* key, const char* value);
// The same for several keys with one rewrite; false when nothing was written.
bool launcher_ini_set_keys(const char* path, const LauncherIniEdit* edits, int count);

// --- PlayStation keyboard file ----------------------------------------------

constexpr int kPsxKeyPlayers = 5;
constexpr int kPsxKeyInputs = 24;

struct PsxKeyTable {
    int32_t primary[kPsxKeyPlayers][kPsxKeyInputs];
    int32_t alternate[kPsxKeyPlayers][kPsxKeyInputs];  // 0 = none
    int32_t loaded;  // 1 once psx_keybinds_load has run
};
extern PsxKeyTable g_psx_key_table;
// up down left right triangle circle cross square l1 l2 r1 r2 l3 r3 start
// select ls_up ls_down ls_left ls_right rs_up rs_down rs_left rs_right
extern const char* const kPsxKeyInputNames[kPsxKeyInputs];

void psx_keybinds_defaults();
// Defaults, then the file; a file with no face, shoulder or stick line is
// taken as unusable and rewritten with the defaults, as is a missing one.
void psx_keybinds_load(const char* path);
// Reads the file into the table; the number of face, l1, r1 and stick lines.
int psx_keybinds_parse(const char* path);
int32_t psx_keybinds_get(const char* path, int player, int input, int slot);
// Slot 1 is the second key; a key taken by the player's other slot of the
// same input moves. Code 0 unbinds. Rewrites the file.
void psx_keybinds_set(const char* path, int player, int input, int slot, int32_t code);
void psx_keybinds_reset_player(const char* path, int player);
void psx_keybinds_flush(const char* path);
void psx_keybinds_save(const char* path);

// --- NES keyboard file ------------------------------------------------------

constexpr int kNesKeyPlayers = 4;
constexpr int kNesKeyInputs = 8;
constexpr int kNesCameraKeys = 12;

struct NesKeyTable {
    int32_t keys[kNesKeyPlayers][kNesKeyInputs];  // up down left right a b start select
    int32_t camera[kNesCameraKeys];
    int32_t camera_present[kNesCameraKeys];
    int32_t zapper_mouse;
    int32_t zapper_crosshair;
    int32_t loaded;  // 1 once nes_keybinds_init has run
};
extern NesKeyTable g_nes_key_table;
extern const char* const kNesKeyInputNames[kNesKeyInputs];
// look_up look_down look_left look_right roll_left roll_right zoom_in
// zoom_out sprite_smaller sprite_larger reset toggle
extern const char* const kNesCameraKeyNames[kNesCameraKeys];

// Defaults, then the file (older files gain the camera lines they lack);
// a missing file is written whole.
void nes_keybinds_init(const char* path);
void nes_keybinds_load(const char* path);
int32_t nes_keybinds_get(const char* path, int player, int input);
// Stores one key (a keyboard scancode or 0) and sets its line in the file.
void nes_keybinds_set(const char* path, int player, int input, int32_t code);
void nes_keybinds_reset_player(const char* path, int player);
int32_t nes_camera_key_get(const char* path, int index);
void nes_camera_key_set(const char* path, int index, int32_t code);
void nes_camera_keys_reset(const char* path);
void nes_zapper_set(const char* path, int mouse, int crosshair);
void nes_keybinds_save(const char* path);

// --- Launcher-side SNES keyboard file -----------------------------------------

constexpr int kLauncherKeyPlayers = 2;
constexpr int kLauncherKeyRows = 16;

// Rows a b x y l r start select up down left right (the host's twelve
// buttons), then l2 r2 l3 r3 for systems with more buttons.
struct LauncherKeyTable {
    int32_t keys[kLauncherKeyPlayers][kLauncherKeyRows];
    int32_t loaded;  // 1 once filled from keybinds.ini in the working directory
};
extern LauncherKeyTable g_launcher_key_table;
extern const char* const kLauncherKeyRowNames[kLauncherKeyRows];

// Player 2 for player 2, player 1 for any other value.
int32_t launcher_keybind_get(int player, int row);
// Stores one key (a keyboard scancode or 0) and saves.
void launcher_keybind_set(int player, int row, int32_t code);
void launcher_keybinds_reset(int player);
// keybinds.ini in the working directory.
void launcher_keybinds_save();
// A missing file is written whole; an existing one keeps its comments and
// other players, and only lines of players 1 and 2 that differ change.
void launcher_keybinds_write(const char* path);
