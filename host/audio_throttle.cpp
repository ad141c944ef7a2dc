// Keeping the producer in step with the device. The throttle: at the last
// unlock of a paced frame, wait while the ring is more than half full, at
// most 250 ms, and not again until playback has consumed something since
// the last give-up. The pace: shorter frames while the ring runs short.
#include <SDL.h>

#include "host/audio_device.h"
#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
#include "runtime/machine/snes.h"

extern SDL_mutex* g_audio_mutex;
extern thread_local int32_t tls_audio_lock_depth;
extern thread_local bool tls_throttle_armed;

static thread_local AudioThrottleState tls_throttle;

void audio_throttle_wait(AudioThrottleState* state, const AudioThrottlePort* port) {
    uint64_t start = port->ticks_ms(port->context);
    for (;;) {
        uint32_t available = 0, read_index = 0;
        port->sample(port->context, &available, &read_index);
        if (available < kAudioThrottleFrames) {
            state->gave_up = false;
            return;
        }
        // Nothing was played since the last give-up: the device is stalled.
        if (state->gave_up && read_index == state->mark) return;
        state->gave_up = false;
        if (port->ticks_ms(port->context) - start >= kAudioThrottleGiveUpMs) {
            state->gave_up = true;
            state->mark = read_index;
            return;
        }
        port->sleep_ms(port->context, 1);
    }
}

static void sample_machine_ring(void*, uint32_t* available, uint32_t* read_index) {
    // The depth is raised so that nothing inside re-enters the throttle.
    if (g_audio_mutex) SDL_LockMutex(g_audio_mutex);
    tls_audio_lock_depth++;
    const Dsp* dsp = g_snes->apu->dsp;
    *available = dsp ? dsp_ring_available(dsp) : 0;
    *read_index = dsp ? dsp->ring.read : 0;
    tls_audio_lock_depth--;
    if (g_audio_mutex) SDL_UnlockMutex(g_audio_mutex);
}

double audio_pace_frame_scale(AudioPace* pace, uint32_t fill) {
    double f = static_cast<double>(fill);
    double& smoothed = pace->smoothed_fill;
    smoothed = smoothed < 0 ? f : smoothed + kAudioPaceSmoothing * (f - smoothed);
    double shortfall = (kAudioPrimeFrames - smoothed) / kAudioPrimeFrames;
    if (shortfall <= 0) return 1.0;
    double scale = 1.0 - kAudioPaceGain * shortfall;
    return scale < kAudioPaceShortest ? kAudioPaceShortest : scale;
}

static uint64_t sdl_ticks(void*) { return SDL_GetTicks64(); }
static void sdl_sleep(void*, uint32_t ms) { SDL_Delay(ms); }

void audio_producer_throttle() {
    if (!tls_throttle_armed || !g_snes || !g_snes->apu) return;
    static const AudioThrottlePort port = {nullptr, sample_machine_ring, sdl_ticks, sdl_sleep};
    audio_throttle_wait(&tls_throttle, &port);
}

static AudioPace g_audio_pace = {-1.0};

double audio_producer_pace() {
    if (!g_audio_device || !g_snes || !g_snes->apu) return 1.0;
    uint32_t available = 0, read_index = 0;
    sample_machine_ring(nullptr, &available, &read_index);
    return audio_pace_frame_scale(&g_audio_pace, available);
}
