#include "runtime/exec/interp_bridge.h"

uint32_t g_in_interp = 0;
uint32_t g_interp_pc;
int interp_deadline_check(CpuState*) { return 0; }
uint32_t interp_yield(CpuState*, uint32_t) { return 0x40000000u; }
