#include "host/runtime_hooks.h"

#include "diagnostics/coverage.h"
#include "diagnostics/write_log.h"
#include "host/audio_device.h"
#include "host/coprocessor_problem.h"
#include "host/saves/runahead.h"
#include "modding/mods_entry.h"
#include "runtime/hooks.h"

void host_fill_runtime_hooks() {
    CoverageHooks& c = g_hooks.coverage;
    c.set_title_flag = coverage_set_title_flag;
    c.set_reason_callback = coverage_set_reason_callback;
    c.set_disable_hook = coverage_set_disable_hook;
    c.reset_tables = coverage_reset_tables;
    c.set_identity = coverage_set_identity;
    c.set_generation_digest = coverage_set_generation_digest;
    c.periodic = coverage_periodic;
    c.checkpoint = coverage_checkpoint;
    c.record_cost = coverage_record_cost;
    c.note_gap = coverage_note_gap;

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
