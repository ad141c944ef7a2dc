// Key names to SDL scancodes and back: the one parser shared by the
// keybinds.ini reader and the launcher panels' binding files.
#pragma once
#include <cstdint>

// Mouse buttons 1..5 as key codes (the PlayStation keyboard file only).
constexpr int32_t kKeyCodeMouseBase = 512;
constexpr int32_t kKeyCodeMouseButtons = 5;

// SDL's own scancode name (any case), else one of a few short aliases;
// 0 for a null or empty name, "None" and anything unknown.
int32_t nes_key_name_to_scancode(const char* name);

// The same, plus lalt, ralt, none and the mouse buttons: mouse1..mouse5,
// lmb, mmb, rmb give 513..517.
int32_t key_name_to_scancode(const char* name);

// The name a binding file stores for a key code: SDL's scancode name,
// "Mouse1".."Mouse5" for 513..517, "None" for 0 and codes SDL cannot name.
const char* key_code_name(int32_t code);
