// The CPU's own I/O registers: $4016/$4017 and $4200-$421F.
#pragma once
#include <cstdint>

#include "runtime/common/runtime_options.h"
#include "runtime/machine/snes.h"

uint8_t snes_read_cpu_io(Snes* snes, uint16_t address);

// RDNMI ($4210) in the bits it drives: the NMI flag, raised at vertical
// blank and held while the handler runs, in bit 7; the CPU's version, 2, in
// the low bits. Bits 4-6 are open bus.
constexpr uint8_t kRdnmiUndriven = 0x70;
inline uint8_t snes_rdnmi_value(const Snes* snes) { return (snes->nmi_flag || snes->in_nmi) ? 0x82 : 0x02; }
// What a read of RDNMI does besides answering: the NMI flag drops.
inline void snes_rdnmi_acknowledge(Snes* snes) {
    snes->nmi_flag = 0;
    snes->in_nmi = 0;
}
void snes_write_cpu_io(Snes* snes, uint16_t address, uint8_t value);
inline bool snes_reg_trace_enabled() { return g_runtime_options.reg_trace; }
// The cost in master cycles of a general DMA with these channels enabled.
uint64_t snes_dma_cost(const Snes* snes, uint8_t channels);
