/*
 * Supplies zero-initialised machine globals and two hooks that do nothing.
 */
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

Snes* g_snes;
uint32_t g_frame_counter;
CpuState g_cpu_state;

void snes_apu_catchup(Snes*) {}
void snes_dram_refresh_set(uint64_t, uint64_t) {}
