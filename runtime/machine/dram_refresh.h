// The DRAM-refresh accounting's hot entry: most catch-ups of one CPU
// instruction stay short of a whole line and only move the mark.
#pragma once

#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

// snes_dram_refresh_catchup with its common case inlined: when the count
// stays below a line no refresh is due, and the full catch-up would only
// move the mark.
inline void snes_dram_refresh_catchup_fast(Snes* snes) {
    DramRefresh& d = snes->dram_refresh;
    uint64_t clock = snes->cpu_state.master_clock;
    if (clock >= d.mark && clock < d.due) {
        d.mark = clock;
        return;
    }
    snes_dram_refresh_catchup();
}
