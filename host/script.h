// The automation script player (--script).
#pragma once
#include <cstdint>

bool script_load(const char* path);
bool script_active();
// Buttons for the next frame; sets the end flags when the script ends.
uint32_t script_step();
bool script_ended();
bool script_timed_out();
