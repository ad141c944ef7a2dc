/*
 * Connects the runtime to the host by storing function pointers in the global g_hooks table, one
 * group per feature. Nothing is called through the table here.
 */
#include "host/runtime_hooks.h"

#include "diagnostics/coverage.h"
#include "diagnostics/write_log.h"
#include "host/audio_device.h"
#include "host/coprocessor_problem.h"
#include "host/saves/runahead.h"
#include "modding/mods_entry.h"
#include "runtime/hooks.h"

void host_fill_runtime_hooks() {
    coverage_fill_hooks(&g_hooks.coverage);

    // A reference, as is m below: the assignments must land in g_hooks itself, and a copy would
    // leave the table unchanged.
    WriteLogHooks& w = g_hooks.write_log;
    w.active = wlog_active;
    w.begin_call = wlog_begin_call;
    w.end_call = wlog_end_call;
    w.write = wlog_write;
    w.addr_init = wlog_addr_init;
    w.addr = wlog_addr;
    w.addr_wram = wlog_addr_wram;

    ModsHooks& m = g_hooks.mods;
    m.frame_tick = snes_mod_runtime_frame_tick_c;
    m.filter_apu_write = snes_mod_runtime_filter_apu_write_c;
    m.vram_write = mods_vram_write_hook;
    m.synthetic_sram_size = snes_mod_runtime_synthetic_sram_size_c;

    g_hooks.runahead_active = runahead_active;
    g_hooks.audio_lock = host_audio_lock;
    g_hooks.audio_unlock = host_audio_unlock;
    g_hooks.coprocessor_problem = host_coprocessor_problem;
}
