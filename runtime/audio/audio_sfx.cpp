// Host sample-voice mixer.
#include "runtime/audio/audio_sfx.h"

#include <cstring>

#include "runtime/hooks.h"

SfxVoices g_sfx_voices;

// A null return tells audio_sfx_mix to clear the voice. The slot range is tested before it is used
// as an index, and the whole-frame part of the position must lie inside the sample, so the caller
// can read frame f without another check.
static const SfxSample* audio_sfx_sample(const SfxVoice* voice) {
    if (voice->slot < 1 || voice->slot > kSfxSampleSlots) return nullptr;
    const SfxSample* sample = &g_sfx_voices.samples[voice->slot - 1];
    if (!sample->data || (sample->channels != 1 && sample->channels != 2)) return nullptr;
    if ((voice->position >> 32) >= sample->frames) return nullptr;
    return sample;
}

// Linear interpolation, with frac in units of 1/2^32 of a frame: a = 100, b = 200 and frac =
// 0x80000000 give 150. The product needs 64 bits, since frac alone can fill 32.
static int audio_sfx_channel(const SfxSample* s, uint32_t f, uint32_t next, uint32_t frac, uint32_t ch) {
    int a = s->data[f * s->channels + ch];
    int b = s->data[next * s->channels + ch];
    return a + static_cast<int>((static_cast<int64_t>(frac) * (b - a)) / (int64_t{1} << 32));
}

// Advances one output frame; false when the voice ends.
static bool audio_sfx_advance(SfxVoice* voice, const SfxSample* sample, int rate) {
    uint64_t speed = voice->speed < 1 ? 1024 : static_cast<uint64_t>(voice->speed);
    // The rate ratio in 32.32 form: a 22,050 Hz sample at 44,100 Hz output gives 0x80000000, half
    // a frame per output frame. A speed of 2,048 then doubles that to one whole frame.
    uint64_t base = (static_cast<uint64_t>(sample->rate) << 32) / static_cast<uint64_t>(rate);
    uint64_t delta = (speed * base) >> 10;
    if (voice->position > UINT64_MAX - delta) return false;
    voice->position += delta;
    uint32_t f = static_cast<uint32_t>(voice->position >> 32);
    if (voice->loop) {
        if (f >= voice->loop_end) {
            // Subtracting the loop length keeps the overshoot and the fraction: with a loop of 100
            // to 200, position 203.5 becomes 103.5. A step longer than the loop can still land
            // outside it, and then playback restarts exactly at loop_start.
            uint64_t span = static_cast<uint64_t>(voice->loop_end - voice->loop_start) << 32;
            voice->position -= span;
            f = static_cast<uint32_t>(voice->position >> 32);
            if (f < voice->loop_start || f >= voice->loop_end)
                voice->position = static_cast<uint64_t>(voice->loop_start) << 32;
        }
        return true;
    }
    return f < sample->frames;
}

void audio_sfx_mix(int16_t* block, int frames, int rate, int channels) {
    if (!block || frames <= 0 || rate < 8000 || rate > 192000 || (channels != 1 && channels != 2)) return;
    // With no voice active the block is left untouched.
    bool any = false;
    for (const SfxVoice& voice : g_sfx_voices.voices) any = any || voice.slot != 0;
    if (!any) return;

    for (int i = 0; i < frames; i++) {
        int sum[2] = {block[i * channels], channels == 2 ? block[i * channels + 1] : 0};
        for (SfxVoice& voice : g_sfx_voices.voices) {
            if (voice.slot == 0) continue;
            const SfxSample* sample = audio_sfx_sample(&voice);
            if (!sample) {
                memset(&voice, 0, sizeof(voice));
                continue;
            }
            uint32_t f = static_cast<uint32_t>(voice.position >> 32);
            uint32_t frac = static_cast<uint32_t>(voice.position);
            // The last frame has no successor, so it is interpolated with itself.
            uint32_t next = f + 1 < sample->frames ? f + 1 : f;
            int d[2];
            for (int ch = 0; ch < 2; ch++)
                d[ch] = audio_sfx_channel(sample, f, next, frac, sample->channels == 2 ? ch : 0);
            if (channels == 1) {
                int mono = sample->channels == 2 ? (d[0] + d[1]) / 2 : d[0];
                sum[0] += voice.volume * mono / 100;
            } else {
                sum[0] += voice.volume * d[0] / 100;
                sum[1] += voice.volume * d[1] / 100;
            }
            if (!audio_sfx_advance(&voice, sample, rate)) memset(&voice, 0, sizeof(voice));
        }
        for (int ch = 0; ch < channels; ch++) {
            // Clamping waits until all voices are summed, so opposite peaks can cancel before
            // anything is cut.
            int v = sum[ch];
            block[i * channels + ch] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
        }
    }
}

void audio_sfx_stop_all() {
    audio_lock();
    // A zero slot marks a voice idle, so clearing the array is enough to stop playback; the sample
    // table stays as it is.
    memset(g_sfx_voices.voices, 0, sizeof(g_sfx_voices.voices));
    audio_unlock();
}
