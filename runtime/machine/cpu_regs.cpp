/*
 * Allocates, resets and saves the register record as one raw block, so field order and size are
 * the save format. Boot sets only some fields and leaves the others as they were.
 */
#include "runtime/machine/cpu_regs.h"

#include <cstdlib>
#include <cstring>

#include "runtime/common/state_stream.h"

CpuRegs* cpu_regs_create() { return static_cast<CpuRegs*>(calloc(1, sizeof(CpuRegs))); }

void cpu_regs_reset(CpuRegs* regs) {
    memset(regs, 0, sizeof *regs);
    regs->S = 0x0100;
    regs->flag_i = regs->flag_x = regs->flag_m = regs->flag_e = 1;
}

void snes_cpu_regs_boot(CpuRegs* regs) {
    regs->flag_e = 0;
    regs->S = 0x01FF;
    regs->D = 0;
    regs->flag_m = regs->flag_x = regs->flag_d = 0;
    regs->flag_i = 1;
}

void cpu_regs_serialize(CpuRegs* regs, StateStream* s) { s->transfer(s, regs, sizeof *regs); }
