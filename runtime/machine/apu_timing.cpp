#include "runtime/machine/apu_timing.h"

#include <cstdio>

#include "runtime/audio/apu.h"
#include "runtime/audio/audio_sfx.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/hooks.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

bool apu_in_frame() { return g_snes && g_snes->apu_timing.frames_started; }

static inline uint64_t apu_master_to_apu(uint64_t master_cycles) {
    return master_cycles * kApuCyclesPerFrame / kMasterCyclesPerFrame;
}

uint64_t apu_target_cycles() {
    uint64_t master = g_snes->cpu_state.master_clock;
    const ApuTiming& t = g_snes->apu_timing;
    if (g_snes->apu_guest_clock) {
        uint64_t elapsed = master >= t.guest_base_master ? master - t.guest_base_master : 0;
        return t.frame_apu_base + apu_master_to_apu(elapsed);
    }
    // Without the guest clock a frame never counts for more than one frame.
    uint64_t into_frame = master - t.frame_base_master;
    if (into_frame > kMasterCyclesPerFrame - 1) into_frame = kMasterCyclesPerFrame - 1;
    return static_cast<uint64_t>(g_frame_counter) * kApuCyclesPerFrame + apu_master_to_apu(into_frame);
}

bool apu_sync_to(uint64_t target) {
    if (!g_snes || !g_snes->apu) return true;
    Apu* apu = g_snes->apu;
    uint32_t slice = kApuSyncSlice;
    uint32_t remaining = kApuSyncBudget;
    for (;;) {
        if (apu_catch_up(apu, target, static_cast<int>(slice))) return true;
        if (remaining == 0) return false;
        // Let the audio callback drain the ring between slices.
        audio_unlock();
        audio_lock();
        slice = remaining < kApuSyncSlice ? remaining : kApuSyncSlice;
        remaining -= slice;
    }
}

// Runs the CPU-side sync with the statistics context set and the cycles
// counted; false when the budget ran out.
static bool apu_sync_counted(uint64_t target) {
    Apu* apu = g_snes && g_snes->apu ? g_snes->apu : nullptr;
    uint64_t before = apu ? apu->apu_cycle : 0;
    audio_stats_set_context(kAudioContextCpuSync);
    bool ok = apu_sync_to(target);
    if (apu) audio_stats_add_cycles(apu->apu_cycle - before);
    audio_stats_set_context(kAudioContextNone);
    return ok;
}

void apu_sync() {
    if (!g_snes) return;
    if (g_snes->apu_timing.frames_started) {
        if (!apu_sync_counted(apu_target_cycles()))
            fputs("[apu] CPU-port guest-clock sync timed out\n", stderr);
        return;
    }
    apu_touch_advance();
    snes_apu_catchup(g_snes);
}

void apu_timing_reset() {
    g_frame_counter = 0;
    audio_sfx_stop_all();
    if (!g_snes) return;
    // Back to the touch regime, guest time counted from the present clock.
    uint64_t master = g_snes->cpu_state.master_clock;
    ApuTiming fresh{};
    fresh.frame_base_master = master;
    fresh.last_touch_master = master;
    g_snes->apu_timing = fresh;
    snes_dram_refresh_set(0, master);
}

void apu_timing_frame_start() {
    ApuTiming& t = g_snes->apu_timing;
    t.frame_base_master = t.guest_base_master = g_snes->cpu_state.master_clock;
    t.frame_apu_base = t.next_frame_apu_base;
    t.frames_started = true;
    // Until the game's first port write nothing would map guest time to the
    // unit, and a boot handshake that waits for the APU would never finish:
    // tie the frame's start to the unit's present cycle.
    if (g_snes->apu && !g_snes->apu->mapped) {
        audio_lock();
        apu_map_guest_time(g_snes->apu, apu_target_cycles());
        audio_unlock();
    }
}

void apu_timing_frame_end() {
    ApuTiming& t = g_snes->apu_timing;
    audio_lock();
    uint64_t target;
    if (g_snes->apu_guest_clock) {
        uint64_t master = g_snes->cpu_state.master_clock;
        uint64_t elapsed = master >= t.guest_base_master ? master - t.guest_base_master : 0;
        // Every frame grants at least one nominal frame, more when the CPU ran long.
        uint64_t granted = apu_master_to_apu(elapsed);
        if (granted < kApuCyclesPerFrame) granted = kApuCyclesPerFrame;
        t.next_frame_apu_base = t.frame_apu_base + granted;
        t.last_frame_apu_cycles = granted;
        target = t.next_frame_apu_base;
    } else {
        target = static_cast<uint64_t>(g_frame_counter) * kApuCyclesPerFrame;
    }
    if (!apu_sync_counted(target)) fputs("[apu] frame-boundary guest-clock sync timed out\n", stderr);
    audio_unlock();
}

uint8_t apu_port_read_hooks(uint16_t, uint8_t value) {
    // Nothing in this system installs a read hook.
    return value;
}
