// The one register context shared by generated code, the interpreter
// bridge and the runtime.
#pragma once
#include <cstdint>

struct CpuState {
    uint16_t A, X, Y, S, D;
    uint8_t DB, PB;
    uint8_t host_return_valid;
    uint8_t P;
    uint8_t flag_m, flag_x, flag_e, flag_n, flag_v, flag_z, flag_c, flag_i, flag_d;
    uint8_t open_bus;
    uint8_t* wram;
    uint64_t cpu_cycles;
    uint64_t master_clock;
    uint64_t insn_clock;
};

// The machine's own is g_snes->cpu_state.
void cpu_state_init(CpuState* state, uint8_t* wram);
