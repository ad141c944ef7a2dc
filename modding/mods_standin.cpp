/*
 * Provides a VRAM write hook that ignores its argument and does nothing.
 */
#include "modding/mods_entry.h"

void mods_vram_write_hook(uint32_t) {}
