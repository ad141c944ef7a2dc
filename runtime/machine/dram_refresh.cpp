// The CPU loses 40 master cycles of every line to DRAM refresh; its own
// clock pays them, in whole lines, whenever the accounting catches up.
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

// The accounting at a count of remainder cycles up to the clock mark.
static DramRefresh refresh_at(uint64_t remainder, uint64_t mark) {
    uint64_t due = remainder < kMasterCyclesPerLine ? mark + (kMasterCyclesPerLine - remainder) : 0;
    return DramRefresh{mark - remainder, mark, due};
}

// A mark of 0 is a real time (the clock at power-on), not "never marked": a
// power-on, a console reset and a state loaded into a machine that has not
// run yet must all count their first stretch alike. A clock that was never
// marked is a gap of thousands of lines, which the rule below drops.
void snes_dram_refresh_catchup() {
    Snes* snes = g_snes;
    if (!snes) return;
    DramRefresh& d = snes->dram_refresh;
    uint64_t clock = snes->cpu_state.master_clock;
    uint64_t remainder = d.mark - d.start;
    if (clock >= d.mark) {
        remainder += clock - d.mark;
        uint64_t lines = remainder / kMasterCyclesPerLine;
        if (lines > 4096) {
            // A gap this long is a clock moved by hand, not CPU time.
            remainder = 0;
        } else if (lines > 0) {
            remainder %= kMasterCyclesPerLine;
            clock += lines * 40;
            snes->cpu_state.master_clock = clock;
        }
    }
    d = refresh_at(remainder, clock);
}

void snes_dram_refresh_mark() {
    DramRefresh& d = g_snes->dram_refresh;
    d = refresh_at(d.mark - d.start, g_snes->cpu_state.master_clock);
}

void snes_dram_refresh_get(uint64_t* remainder, uint64_t* mark) {
    const DramRefresh& d = g_snes->dram_refresh;
    if (remainder) *remainder = d.mark - d.start;
    if (mark) *mark = d.mark;
}

void snes_dram_refresh_set(uint64_t remainder, uint64_t mark) { g_snes->dram_refresh = refresh_at(remainder, mark); }
