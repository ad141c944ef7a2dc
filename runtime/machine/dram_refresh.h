// The DRAM-refresh accounting's hot entry: most catch-ups of one CPU
// instruction stay short of a whole line and only move the mark.
#pragma once

#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

// snes_dram_refresh_catchup with its common case inlined, for the CPU clock
// a caller holds in hand (the machine's, as it stands): when the count stays
// below a line no refresh is due, and the full catch-up would only move the
// mark. Returns the clock after the catch-up, which a refresh due moves.
inline uint64_t snes_dram_refresh_catchup_at(Snes* snes, uint64_t clock) {
    DramRefresh& d = snes->dram_refresh;
    if (clock >= d.mark && clock < d.due) {
        d.mark = clock;
        return clock;
    }
    snes_dram_refresh_catchup();
    return snes->cpu_state.master_clock;
}
