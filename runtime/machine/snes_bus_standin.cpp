/*
 * Bus accessors with no device behind them: each read returns 0, and each write is dropped without
 * touching g_hdmaen_last.
 */
#include "runtime/machine/snes_bus.h"

uint8_t g_hdmaen_last;
uint8_t snes_read(Snes*, uint32_t) { return 0; }
void snes_write(Snes*, uint32_t, uint8_t) {}
uint8_t snes_read_bbus(Snes*, uint8_t) { return 0; }
void snes_write_bbus(Snes*, uint8_t, uint8_t) {}
uint8_t snes_read_cpu_io(Snes*, uint16_t) { return 0; }
void snes_write_cpu_io(Snes*, uint16_t, uint8_t) {}
