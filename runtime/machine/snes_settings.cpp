// The machine's host-facing settings.
#include "runtime/machine/snes_settings.h"

#include "runtime/audio/apu.h"
#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/dsp.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/snes.h"


void snes_set_host_audio_rate(int32_t rate) {
    // Both limits are accepted; a rate outside them, zero and negatives included, leaves the
    // previous rate in force.
    if (rate >= 8000 && rate <= 192000) g_host_audio_rate = rate;
}

void snes_run_idle_callback() {
    static thread_local bool inside = false;
    // Without a machine the hook still runs. The flag is per thread, so a hook that calls back
    // into here returns at once instead of recursing.
    if ((g_snes && g_snes->audio_suppressed) || inside) return;
    inside = true;
    g_hooks.idle();
    inside = false;
}

void snes_set_audio_suppressed(bool suppressed) {
    if (!g_snes) return;
    if (!g_snes->apu || !g_snes->apu->dsp) {
        g_snes->audio_suppressed = suppressed;
        return;
    }
    // With a DSP present both flags change under one lock, so a holder of the audio lock does not
    // see them disagree.
    audio_lock();
    g_snes->audio_suppressed = suppressed;
    g_snes->apu->dsp->suppressed = suppressed ? 1 : 0;
    audio_unlock();
}

uint32_t snes_dsp_output_pos() {
    if (!g_snes || !g_snes->apu || !g_snes->apu->dsp) return 0;
    audio_lock();
    uint32_t pos = dsp_ring_write_index(g_snes->apu->dsp);
    audio_unlock();
    return pos;
}

void snes_set_dsp_output_pos(uint32_t index) {
    if (!g_snes || !g_snes->apu || !g_snes->apu->dsp) return;
    audio_lock();
    dsp_ring_set_write_index(g_snes->apu->dsp, index);
    audio_unlock();
}

void snes_enable_apu_guest_clock() {
    if (g_snes) g_snes->apu_guest_clock = true;
}

double snes_apu_frame_progress() {
    // A zero cycle count falls back to 1.0. Otherwise the result is a plain ratio, not clamped:
    // half the nominal cycles give 0.5, and a long frame gives more than 1.0.
    if (g_snes && g_snes->apu_guest_clock && g_snes->apu_timing.last_frame_apu_cycles != 0)
        return (double)g_snes->apu_timing.last_frame_apu_cycles / kApuCyclesPerFrame;
    return 1.0;
}

uint64_t snes_state_generation() { return g_snes ? g_snes->state_generation : 0; }
