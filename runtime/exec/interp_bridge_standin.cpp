#include "runtime/exec/interp_bridge.h"

uint32_t g_in_interp = 0;
uint32_t g_interp_pc;
// Test hooks until the bridge lands: the deadline check answers the flag;
// the last yield's resume address is kept.
bool g_standin_deadline_passed;
uint32_t g_standin_yield_pc;
int interp_deadline_check(CpuState* state) { return state && g_standin_deadline_passed ? 1 : 0; }
uint32_t interp_yield(CpuState*, uint32_t resume_pc) {
    g_standin_yield_pc = resume_pc & 0xFFFFFF;
    return 0x40000000u;
}
