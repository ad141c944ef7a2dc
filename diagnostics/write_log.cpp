// The call write log: the writes of the first few calls of generated
// functions whose names begin with the chosen prefix, framed by their
// registers at entry and exit.
#include "diagnostics/write_log.h"

#include <cstdlib>
#include <cstring>

#include "runtime/exec/interp_bridge.h"
#include "runtime/hooks.h"
#include "runtime/machine/snes.h"

// Frames the writes of a call between a header and an exit line in one text stream, with all state
// in g_wlog_call. Beginning a call only stores its name and entry registers; the first write
// prints them as the header, and ending the call prints the exit registers and counts it. A call
// that writes nothing therefore leaves no text and uses up none of the limit.
WlogDumpHook g_wlog_dump_hook = interp_dump_recent;
WlogCallLog g_wlog_call;

void wlog_init() {
    WlogCallLog& log = g_wlog_call;
    // The field leaves -1 on the first pass, so the environment is read once and a failed open is
    // not tried again.
    if (log.open >= 0) return;
    const char* path = getenv("TESSERA_WLOG");
    log.stream = path && *path ? fopen(path, "w") : nullptr;
    log.open = log.stream ? 1 : 0;
    const char* limit = getenv("TESSERA_WLOG_MAXCALLS");
    if (limit && *limit) log.limit = (uint32_t)atoi(limit);
}

bool wlog_active() {
    wlog_init();
    return g_wlog_call.open == 1 && g_wlog_call.logged < g_wlog_call.limit;
}

void wlog_begin_call(const char* name) {
    wlog_init();
    WlogCallLog& log = g_wlog_call;
    if (!log.stream || !g_snes) return;
    if (log.logged >= log.limit) {
        g_wlog_call_active = 0;
        return;
    }
    const CpuState& s = g_snes->cpu_state;
    log.a = s.A;
    log.x = s.X;
    log.y = s.Y;
    log.m = s.flag_m;
    log.xf = s.flag_x;
    log.db = s.DB;
    log.pb = s.PB;
    snprintf(log.name, sizeof log.name, "%s", name ? name : "?");
    log.in_call = true;
    log.header_written = false;
    g_wlog_call_active = 1;
}

void wlog_write(uint8_t bank, uint16_t address, uint16_t value, int width) {
    WlogCallLog& log = g_wlog_call;
    if (!log.stream) return;
    if (!log.header_written) {
        fprintf(log.stream, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n", (int)log.logged, log.name,
                log.a, log.x, log.y, log.m, log.xf, log.db, log.pb);
        log.header_written = true;
    }
    // A one-byte write shows its low byte only: 0x1234 prints as 34 at width 1 and as 1234 at
    // width 2.
    unsigned shown = width == 2 ? value : value & 0xFF;
    fprintf(log.stream, "%02X:%04X=%0*X w%d\n", bank, address, width * 2, shown, width);
}

void wlog_end_call() {
    WlogCallLog& log = g_wlog_call;
    if (!log.in_call) return;
    log.in_call = false;
    g_wlog_call_active = 0;
    if (!log.header_written) return;
    const CpuState& s = g_snes->cpu_state;
    fprintf(log.stream, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", (int)log.logged, s.A, s.X, s.Y,
            s.flag_m, s.flag_x, s.DB);
    log.logged++;
    // Flushing per call keeps the finished calls in the file if the run later stops abruptly.
    fflush(log.stream);
}
