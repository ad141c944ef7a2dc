/*
 * Keeps the host's settings in plain globals with no machine behind them: SnesInit returns null,
 * and running a frame or resetting does nothing. The setters store what they are given without a
 * range check, and the idle callback reads the suppression flag at each call.
 */
#include "runtime/machine/snes_frame.h"

bool g_audio_suppressed;
SnesIdleCallback g_idle_callback;
uint64_t g_state_generation;
Snes* SnesInit(const uint8_t*, int32_t) { return nullptr; }
void snes_run_frame(uint32_t) {}
const char* snes_title_id() { return "unknown"; }
void snes_coverage_flush() {}
double snes_host_audio_rate() { return g_host_audio_rate; }
void snes_set_host_audio_rate(int32_t rate) { g_host_audio_rate = rate; }
void snes_set_idle_callback(SnesIdleCallback callback) { g_idle_callback = callback; }
void snes_run_idle_callback() {
    // A null callback is allowed and means nothing to run.
    if (g_idle_callback && !g_audio_suppressed) g_idle_callback();
}
void snes_set_audio_suppressed(bool suppressed) { g_audio_suppressed = suppressed; }
uint32_t snes_dsp_output_pos() { return 0; }
void snes_set_dsp_output_pos(uint32_t) {}
void snes_enable_apu_guest_clock() {}
double snes_apu_frame_progress() { return 1.0; }
uint64_t snes_state_generation() { return g_state_generation; }
void snes_reset(uint32_t) {}
