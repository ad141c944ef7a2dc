// The CPU loses 40 master cycles of every line to DRAM refresh; its own
// clock pays them, in whole lines, whenever the accounting catches up.
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

// A mark of 0 is a real time (the clock at power-on), not "never marked": a
// power-on, a console reset and a state loaded into a machine that has not
// run yet must all count their first stretch alike. A clock that was never
// marked is a gap of thousands of lines, which the rule below drops.
void snes_dram_refresh_catchup() {
    Snes* snes = g_snes;
    if (!snes) return;
    DramRefresh& d = snes->dram_refresh;
    uint64_t clock = snes->cpu_state.master_clock;
    if (clock >= d.mark) {
        d.remainder += clock - d.mark;
        uint64_t lines = d.remainder / kMasterCyclesPerLine;
        if (lines > 4096) {
            // A gap this long is a clock moved by hand, not CPU time.
            d.remainder = 0;
        } else if (lines > 0) {
            d.remainder %= kMasterCyclesPerLine;
            clock += lines * 40;
            snes->cpu_state.master_clock = clock;
        }
    }
    d.mark = clock;
}

void snes_dram_refresh_mark() { g_snes->dram_refresh.mark = g_snes->cpu_state.master_clock; }

void snes_dram_refresh_get(uint64_t* remainder, uint64_t* mark) {
    if (remainder) *remainder = g_snes->dram_refresh.remainder;
    if (mark) *mark = g_snes->dram_refresh.mark;
}

void snes_dram_refresh_set(uint64_t remainder, uint64_t mark) { g_snes->dram_refresh = DramRefresh{remainder, mark}; }
