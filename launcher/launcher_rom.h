// Finding and choosing the ROM file for the title launcher page.
#pragma once
#include <cstddef>

struct SDL_Window;

// True with the full path of an existing regular file in out: the name as
// given, else under the usual folders, with the .sfc/.smc spellings tried.
// False when none exists or the full path does not fit (with a message).
bool launcher_find_rom(const char* name, char* out, size_t capacity);

// The open-file dialog over the launcher window (out of fullscreen while it
// is open). True with the chosen path in out; false when cancelled, when
// no dialog is available, or when the path does not fit (with a message),
// leaving out unchanged.
bool launcher_pick_rom_file(SDL_Window* window, char* out, size_t capacity);
