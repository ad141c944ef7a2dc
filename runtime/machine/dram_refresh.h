// The DRAM-refresh accounting's hot entry: most catch-ups of one CPU
// instruction stay short of a whole line and only move the mark.
#pragma once

#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

// snes_dram_refresh_catchup with its common case inlined: when the remainder
// stays below a line no refresh is due, and the full catch-up would only add
// the span to the remainder and move the mark.
inline void snes_dram_refresh_catchup_fast() {
    uint64_t clock = g_cpu_state.master_clock;
    uint64_t mark = g_dram_refresh_mark;
    uint64_t remainder = g_dram_refresh_remainder + (clock - mark);
    if (clock >= mark && remainder < kMasterCyclesPerLine) {
        g_dram_refresh_remainder = remainder;
        g_dram_refresh_mark = clock;
        return;
    }
    snes_dram_refresh_catchup();
}
