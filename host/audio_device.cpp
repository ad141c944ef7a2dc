// The SDL audio device and its pull callback on SDL's audio thread.
#include "host/audio_device.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "runtime/audio/apu.h"
#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/audio/dsp.h"
#include "runtime/common/host_log.h"
#include "runtime/hooks.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"

// Opens the SDL playback device and feeds it from a staging block of 16-bit stereo samples. Each
// time the block is used up, audio_fill_output refills it from an AudioSource, or with silence
// until that source has first held enough; the callback passes the machine's ring as the source.
// SDL's audio thread shares g_audio_staging with the threads that open, close and resume, so it is
// changed under the audio mutex or the device lock, or once the device is closed.
extern SDL_mutex* g_audio_mutex;
extern thread_local int32_t tls_audio_lock_depth;
extern thread_local bool tls_throttle_armed;

uint32_t g_audio_device = 0;
int32_t g_audio_device_rate = 0;
int32_t g_mix_level = 128;
static AudioStaging g_audio_staging;
static std::atomic<int32_t> g_audio_first_callback{0};

// A rate out of range is replaced, not clamped: 96000 gives 44100, not 48000.
int32_t audio_device_rate(int32_t configured) {
    return configured < kAudioLowestRate || configured > kAudioHighestRate ? kAudioFallbackRate : configured;
}

// Scales 534 frames at 32040 Hz to the given rate; the added half divisor rounds to the nearest.
// 48000 gives 800 frames, and 22050 gives 367.5, rounded to 368.
int32_t audio_block_frames_for_rate(int32_t rate) { return (rate * 534 + 16020) / 32040; }

// Maps 0..100 to 0..128 with rounding: 50 gives 64 and 100 gives exactly 128, the level that skips
// mixing.
int32_t audio_mix_level_for_volume(int32_t volume) { return (volume * 128 + 50) / 100; }

static int32_t clamp_volume(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

void audio_set_volume() {
    g_config.volume = clamp_volume(g_config.volume);
    g_mix_level = audio_mix_level_for_volume(g_config.volume);
}

void audio_step_volume(int32_t steps) {
    // A step is five points and may be negative; 98 plus one step stops at 100.
    g_config.volume = clamp_volume(g_config.volume + 5 * steps);
    g_config_dirty = 1;
    g_mix_level = audio_mix_level_for_volume(g_config.volume);
    osd_show_volume(g_config.volume);
    // The bar shows the volume kept for a run with sound; this one has none.
    if (!g_audio_device) osd_show_toast("Sound is off (EnableAudio = 0)", 2000);
}

// The request and the block need not match in size, so unread bytes wait for the next call. With
// 735 frames (2940 bytes) a request of 4096 takes one whole block and 1156 bytes of the next,
// leaving 1784.
void audio_fill_output(AudioStaging* staging, uint8_t* out, int32_t n, int32_t mix_level, const AudioSource* source) {
    if (staging->frames <= 0 || !staging->block) {
        memset(out, 0, n > 0 ? (size_t)n : 0);
        return;
    }
    int32_t done = 0;
    while (done < n) {
        if (staging->read >= staging->end) {
            uint32_t available = source->available(source->context);
            // Once primed, the source is pulled however little it holds; the latch stays set until
            // a resume, open or close clears it.
            if (staging->primed || available >= kAudioPrimeFrames) {
                staging->primed = true;
                source->pull(source->context, staging->block, staging->frames);
            } else {
                memset(staging->block, 0, (size_t)staging->frames * 4);
                source->underflow(source->context, available, (uint32_t)staging->frames);
            }
            staging->read = 0;
            staging->end = staging->frames * 4;
        }
        int32_t m = n - done;
        if (m > staging->end - staging->read) m = staging->end - staging->read;
        const uint8_t* from = reinterpret_cast<const uint8_t*>(staging->block) + staging->read;
        if (mix_level == 128) {
            memcpy(out + done, from, (size_t)m);
        } else {
            // SDL's mixer adds to what the destination holds, so it must be zeroed first.
            memset(out + done, 0, (size_t)m);
            SDL_MixAudioFormat(out + done, from, AUDIO_S16LSB, (Uint32)m, mix_level);
        }
        done += m;
        staging->read += m;
    }
}

static uint32_t machine_available(void*) {
    const Dsp* dsp = g_snes && g_snes->apu ? g_snes->apu->dsp : nullptr;
    // Without a machine the ring counts as empty, which keeps an unprimed stream silent.
    return dsp ? dsp_ring_available(dsp) : 0;
}
static void machine_pull(void*, int16_t* block, int32_t frames) { audio_pull(block, frames, 2); }
static void machine_underflow(void*, uint32_t available, uint32_t frames) {
    audio_stats_underflow(available, frames);
    audio_stats_silence(frames, false);
}

static void audio_stream_callback(void*, Uint8* stream, int len) {
    if (len <= 0) return;
    int32_t expected = 0;
    if (g_audio_first_callback.compare_exchange_strong(expected, 1)) host_log("first audio callback (len=%d)", len);
    static const AudioSource source = {nullptr, machine_available, machine_pull, machine_underflow};
    // Held for the whole fill, so that neither the ring nor the staging offsets change under it.
    if (g_audio_mutex) SDL_LockMutex(g_audio_mutex);
    audio_fill_output(&g_audio_staging, stream, len, g_mix_level, &source);
    if (g_audio_mutex) SDL_UnlockMutex(g_audio_mutex);
}

// The format the game's device is opened with.
static SDL_AudioSpec wanted_spec() {
    SDL_AudioSpec want{};
    // The reader keeps both in range; the launcher's rate is one of its own.
    want.freq = audio_device_rate(g_config.audio_freq);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    uint16_t period = g_config.audio_samples;
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0 and passes, while
    // 1000 & 999 is 992 and takes the fallback. Zero is ruled out first.
    want.samples = period && !(period & (period - 1)) ? period : (uint16_t)kAudioFallbackPeriod;
    return want;
}

// The refusal of a device that does not open, with how to play without sound.
// The section is named in words: the fonts of SDL's message box on X may
// draw square brackets as round ones, a text no config.ini holds.
static std::string audio_refusal_text(const char* reason, const char* config_path) {
    return std::string("Failed to open audio device: ") + (reason && *reason ? reason : "no reason given") +
           "\nTo play without sound, set EnableAudio = 0 in the Sound section of " +
           (config_path && *config_path ? config_path : "config.ini") +
           ",\nor choose Sonido: No on the launcher's Audio tab,\nor start the program with SDL_AUDIODRIVER=dummy.";
}

bool audio_device_probe(std::string* why) {
    // The subsystem is stopped at the end only if it was started here, so a probe leaves audio
    // already in use running.
    bool started = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!started && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    SDL_AudioSpec want = wanted_spec(), have{};
    want.callback = nullptr;  // queued, never filled: closed at once
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device) SDL_CloseAudioDevice(device);
    else *why = SDL_GetError();
    if (!started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device != 0;
}

bool audio_open_device(const char* config_path) {
    int count = SDL_GetNumAudioDevices(0);
    host_log("audio outputs: %d device(s)", count);
    for (int i = 0; i < count && i < 8; i++) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        host_log("audio output[%d]: %s", i, name ? name : "(null)");
    }
    SDL_AudioSpec want = wanted_spec(), have{};
    want.callback = audio_stream_callback;
    // With no changes allowed, SDL converts to the requested format itself, so the callback can
    // count on four bytes a frame. The device starts paused, which leaves time to set up the
    // staging block.
    g_audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_audio_device == 0) {
        host_log("audio device open FAILED: %s", SDL_GetError());
        std::string text = audio_refusal_text(SDL_GetError(), config_path);
        printf("%s\n", text.c_str());
        fflush(stdout);
        host_show_refusal(text.c_str());
        return false;
    }
    g_audio_device_rate = have.freq;
    g_hooks.idle = audio_producer_throttle;
    snes_set_host_audio_rate(have.freq);
    int32_t frames = audio_block_frames_for_rate(have.freq);
    // Keeps the callback out while the fields are set. If the allocation fails, frames stays 0 and
    // the device plays silence.
    SDL_LockAudioDevice(g_audio_device);
    g_audio_staging.block = static_cast<int16_t*>(calloc((size_t)frames * have.channels, sizeof(int16_t)));
    g_audio_staging.frames = g_audio_staging.block ? frames : 0;
    g_audio_staging.read = g_audio_staging.end = 0;
    g_audio_staging.primed = false;
    SDL_UnlockAudioDevice(g_audio_device);
    host_log("audio device opened: freq=%d (want %d) ch=%d samples=%d frames_per_block=%d", have.freq, want.freq,
             have.channels, (int)want.samples, frames);
    return true;
}

void audio_close_device() {
    if (g_audio_device) {
        SDL_PauseAudioDevice(g_audio_device, 1);
        // Closing must come before the free below, since the callback may use the block until SDL
        // has closed the device.
        SDL_CloseAudioDevice(g_audio_device);
    }
    g_audio_device = 0;
    free(g_audio_staging.block);
    g_audio_staging = AudioStaging{};
}

void audio_pause_device(bool paused) {
    if (g_audio_device) SDL_PauseAudioDevice(g_audio_device, paused ? 1 : 0);
}

void audio_reset_on_resume() {
    if (g_audio_mutex) SDL_LockMutex(g_audio_mutex);
    g_audio_staging.primed = false;
    // Drops the unread bytes, so the next callback refills at once and, no longer primed, plays
    // silence until the ring holds 2136 frames.
    g_audio_staging.end = g_audio_staging.read;
    if (g_audio_mutex) SDL_UnlockMutex(g_audio_mutex);
    // The mutex was taken directly, without raising the depth, so the check made by
    // host_audio_unlock is repeated here. It follows the unlock because the throttle may sleep
    // while the callback needs the mutex to drain the ring.
    if (tls_audio_lock_depth == 0 && tls_throttle_armed) snes_run_idle_callback();
}
