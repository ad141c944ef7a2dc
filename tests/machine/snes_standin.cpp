/*
 * Supplies null machine globals, a scheduler step returning its cycles unchanged and state version
 * 10.
 */
#include "runtime/machine/snes.h"

Snes* g_snes = nullptr;
SnesCycleChargeFn g_cycle_charge = nullptr;
SnesWramWriteHook g_wram_write_hook = nullptr;

uint32_t snes_scheduler_step(Snes*, uint32_t cycles) { return cycles; }
uint32_t snes_state_version_get() { return 10; }
