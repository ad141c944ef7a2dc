/*
 * Defines the machine pointer, 128 KiB of RAM and the CPU state, with catch-up functions that do
 * nothing.
 */
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

Snes* g_snes;
uint8_t g_ram[0x20000];
CpuState g_cpu_state;
void snes_catch_up(Snes*, uint64_t) {}
void snes_apu_catchup(Snes*) {}
void snes_dram_refresh_catchup() {}
