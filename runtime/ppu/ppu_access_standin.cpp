/*
 * Defines g_ppu and picture-unit accessors that keep nothing: register reads give 0, and writes
 * and settings are dropped.
 */
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"

Ppu* g_ppu;
void ppu_write_register(Ppu*, uint8_t, uint8_t) {}
uint8_t ppu_read_register(Ppu*, uint8_t) { return 0; }
void ppu_set_pal_flag(Ppu*, uint8_t) {}
void ppu_set_widescreen(Ppu*, uint32_t) {}
void ppu_set_widescreen_margin(Ppu*, uint32_t) {}
