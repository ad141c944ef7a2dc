// Key names to SDL scancodes: the one parser shared by the keybinds.ini
// reader and the launcher panels' binding files.
#pragma once
#include <cstdint>

// SDL's own scancode name (any case), else one of a few short aliases;
// 0 for a null or empty name, "None" and anything unknown.
int32_t nes_key_name_to_scancode(const char* name);
