// Save-state files and numbered slots.
#pragma once

// Saves (save true) or loads numbered slot 0..19; true on success.
bool savestate_slot_save_load(bool save, int slot);
bool savestate_load_file(const char* path);
