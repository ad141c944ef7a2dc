// The CPU loses 40 master cycles of every line to DRAM refresh; its own
// clock pays them, in whole lines, whenever the accounting catches up.
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

uint64_t g_dram_refresh_remainder = 0;
uint64_t g_dram_refresh_mark = 0;

// A mark of 0 is a real time (the clock at power-on), not "never marked": a
// power-on, a console reset and a state loaded into a machine that has not
// run yet must all count their first stretch alike. A clock that was never
// marked is a gap of thousands of lines, which the rule below drops.
void snes_dram_refresh_catchup() {
    uint64_t clock = g_cpu_state.master_clock;
    uint64_t mark = g_dram_refresh_mark;
    if (clock >= mark) {
        g_dram_refresh_remainder += clock - mark;
        uint64_t lines = g_dram_refresh_remainder / kMasterCyclesPerLine;
        if (lines > 4096) {
            // A gap this long is a clock moved by hand, not CPU time.
            g_dram_refresh_remainder = 0;
        } else if (lines > 0) {
            g_dram_refresh_remainder %= kMasterCyclesPerLine;
            clock += lines * 40;
            g_cpu_state.master_clock = clock;
        }
    }
    g_dram_refresh_mark = clock;
}

void snes_dram_refresh_mark() { g_dram_refresh_mark = g_cpu_state.master_clock; }

void snes_dram_refresh_get(uint64_t* remainder, uint64_t* mark) {
    if (remainder) *remainder = g_dram_refresh_remainder;
    if (mark) *mark = g_dram_refresh_mark;
}

void snes_dram_refresh_set(uint64_t remainder, uint64_t mark) {
    g_dram_refresh_remainder = remainder;
    g_dram_refresh_mark = mark;
}
