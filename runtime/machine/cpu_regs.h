// The machine's own 65816 register record, kept only for the save-state
// body's layout; the running registers live in CpuState.
#pragma once
#include <cstdint>

struct StateStream;

struct CpuRegs {
    uint16_t A, X, Y, S, PC, D;
    uint8_t PB, DB;
    uint8_t flag_c, flag_z, flag_v, flag_n, flag_i, flag_d, flag_x, flag_m, flag_e;
    uint8_t reserved;
};
static_assert(sizeof(CpuRegs) == 24, "CpuRegs is saved as 24 bytes");

CpuRegs* cpu_regs_create();
void cpu_regs_reset(CpuRegs* regs);
// The registers the boot code leaves: native mode, 16-bit, stack at $01FF.
void snes_cpu_regs_boot(CpuRegs* regs);
void cpu_regs_serialize(CpuRegs* regs, StateStream* s);
