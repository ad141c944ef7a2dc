// The CPU side of the four APU ports: one sync for a word read, timed
// queueing of writes once frames run.
#include <cstdio>

#include "runtime/audio/apu.h"
#include "runtime/audio/apu_timing.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/common/audio_lock.h"
#include "runtime/exec/snes_io.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_frame.h"

// Both bytes are read under one lock after a single sync, so they show the ports at the same APU
// time. Once frames run, the sync goes to a target cycle; before that the APU simply catches up
// with the machine.
uint16_t snes_apu_port_read16(uint16_t a) {
    audio_lock();
    if (g_frames_started) {
        audio_stats_set_context(1);
        bool synced = apu_sync_to(apu_target_cycles());
        audio_stats_set_context(0);
        // A timed-out sync is only reported; the read goes on with the port values as they stand.
        if (!synced) fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
    } else {
        apu_touch_advance();
        snes_apu_catchup(g_snes);
    }
    uint16_t a1 = static_cast<uint16_t>(a + 1);
    // The low two bits pick the port, so a read at $2143 takes port 3 and then port 0.
    uint8_t lo = apu_cpu_port_value(g_snes->apu, a & 3);
    uint8_t hi = apu_cpu_port_value(g_snes->apu, a1 & 3);
    audio_unlock();
    lo = apu_port_read_hooks(a, lo);
    hi = apu_port_read_hooks(a1, hi);
    g_cpu_state.open_bus = hi;
    return static_cast<uint16_t>(lo | hi << 8);
}

void snes_apu_port_write(uint16_t a, uint8_t v) {
    bool consumed = false;
    // The loop has no early exit: later hooks still see a write that an earlier one consumed.
    for (int i = 0; i < g_apu_port_hook_count; i++)
        if (g_apu_port_hooks[i](a, v)) consumed = true;
    if (consumed) return;
    int port = a & 3;
    Apu* apu = g_snes->apu;
    audio_lock();
    if (!g_frames_started) {
        apu_touch_advance();
        snes_apu_catchup(g_snes);
    }
    apu_stats_cpu_port_write(port, v);
    if (g_frames_started) {
        // A write the queue refuses is offered again after the APU has stepped one cycle, keeping
        // its due time.
        uint64_t due = apu_target_cycles();
        while (!apu_queue_port_write(apu, port, v, due)) apu_step_cycle(apu);
    } else {
        apu_write_port_direct(apu, port, v);
    }
    audio_unlock();
}
