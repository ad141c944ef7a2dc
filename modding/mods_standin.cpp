#include "modding/mods_entry.h"

int32_t snes_mod_runtime_filter_apu_write_c(uint16_t, uint8_t) { return 0; }
