// The CPU's own I/O registers: $4016/$4017 and $4200-$421F.
#pragma once
#include <cstdint>

#include "runtime/common/runtime_options.h"

struct Snes;

uint8_t snes_read_cpu_io(Snes* snes, uint16_t address);
void snes_write_cpu_io(Snes* snes, uint16_t address, uint8_t value);
inline bool snes_reg_trace_enabled() { return g_runtime_options.reg_trace; }
// The cost in master cycles of a general DMA with these channels enabled.
uint64_t snes_dma_cost(const Snes* snes, uint8_t channels);
