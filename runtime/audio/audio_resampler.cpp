// Linear resampling of the S-DSP ring to the host rate.
#include "runtime/audio/audio_resampler.h"

#include "runtime/audio/audio_stats.h"
#include "runtime/audio/dsp.h"

AudioResampler g_audio_resampler = {0.0, -1.0, 1, 0, 0, 0, 0, 0};
double g_host_audio_rate = 32040.0;

void audio_resampler_reprime() {
    AudioResampler* r = &g_audio_resampler;
    r->phase = 0;
    r->smoothed_fill = -1;
    r->priming = 1;
    r->fade_in = 1;
    r->fade_in_count = 0;
    // last_l and last_r are kept, so the output ramps down from the last frame played instead of
    // jumping to zero.
    r->fade_out_count = kAudioFadeFrames;
}

void audio_fade_out(int16_t* block, int frames) {
    AudioResampler* r = &g_audio_resampler;
    for (int i = 0; i < frames; i++) {
        int k = 0;
        // The count carries over between blocks. From a last sample of 6400 the output runs 6300,
        // 6200 and so on to 0, then stays silent.
        if (r->fade_out_count > 0) k = --r->fade_out_count;
        block[2 * i] = static_cast<int16_t>(r->last_l * k / kAudioFadeFrames);
        block[2 * i + 1] = static_cast<int16_t>(r->last_r * k / kAudioFadeFrames);
        if (r->fade_out_count == 0) r->last_l = r->last_r = 0;
    }
}

void audio_resample(Dsp* dsp, int16_t* block, int frames) {
    AudioResampler* r = &g_audio_resampler;
    uint32_t c = dsp ? dsp_ring_available(dsp) : 0;

    if (r->priming) {
        // Sound restarts only when the ring is filled to target and the fade-out has finished, so
        // the two fades don't overlap.
        if (c < AUDIO_TARGET_FILL || r->fade_out_count != 0) {
            audio_fade_out(block, frames);
            audio_stats_priming(c);
            audio_stats_silence(static_cast<uint32_t>(frames), false);
            return;
        }
        r->priming = 0;
        r->fade_in = 1;
        r->fade_in_count = 0;
        r->smoothed_fill = c;
    } else if (r->smoothed_fill < 0) {
        r->smoothed_fill = c;
    } else {
        r->smoothed_fill += 0.05 * (c - r->smoothed_fill);
    }

    // A fuller ring is read faster. A fill 10% over target gives 1 + 0.05 * 0.1 = 1.005, exactly
    // the upper clamp.
    double ratio = 1.0 + 0.05 * (r->smoothed_fill - AUDIO_TARGET_FILL) / AUDIO_TARGET_FILL;
    ratio = ratio < 0.995 ? 0.995 : (ratio > 1.005 ? 1.005 : ratio);
    double step = ratio * DSP_SOURCE_RATE / g_host_audio_rate;

    int h = frames;
    // Interpolation needs the frame after the last read position: 534 frames at step 1 and phase 0
    // end at 533 and need 535 in the ring.
    if (c < static_cast<uint64_t>((frames - 1) * step + r->phase) + 2) {
        // c < 2 is tested first because c - 2 is unsigned and would wrap.
        if (c < 2 || c - 2 - r->phase <= 0) {
            h = 0;
        } else {
            // With c = 102, step 1 and phase 0.5 this gives 100 frames; the last reads at 99.5,
            // between entries 99 and 100.
            int fit = static_cast<int>((c - 2 - r->phase) / step) + 1;
            h = fit < frames ? fit : frames;
        }
    }

    for (int i = 0; i < h; i++) {
        double x = i * step + r->phase;
        uint32_t m = static_cast<uint32_t>(x);
        double t = x - m;
        int16_t al, ar, bl, br;
        dsp_ring_peek(dsp, m, &al, &ar);
        dsp_ring_peek(dsp, m + 1, &bl, &br);
        int left = static_cast<int>(al + (bl - al) * t);
        int right = static_cast<int>(ar + (br - ar) * t);
        if (r->fade_in) {
            // The gain climbs from 0 to 63/64 over 64 frames, then scaling stops.
            int k = r->fade_in_count++;
            if (r->fade_in_count >= kAudioFadeFrames) r->fade_in = 0;
            if (k > kAudioFadeFrames) k = kAudioFadeFrames;
            left = left * k / kAudioFadeFrames;
            right = right * k / kAudioFadeFrames;
        }
        block[2 * i] = static_cast<int16_t>(left);
        block[2 * i + 1] = static_cast<int16_t>(right);
    }

    if (h > 0) {
        audio_stats_sound();
        r->last_l = block[2 * (h - 1)];
        r->last_r = block[2 * (h - 1) + 1];
        double x = h * step + r->phase;
        uint32_t whole = static_cast<uint32_t>(x);
        dsp_ring_consume(dsp, whole);
        // Keeping the fraction joins blocks without a jump: an end position of 534.7 consumes 534
        // frames and leaves 0.7.
        r->phase = x - whole;
    }
    // A shortfall fades out from the last real frame and returns to priming, which finishes the
    // fade in later blocks if this one is too short.
    if (h < frames) {
        r->phase = 0;
        r->fade_in = 1;
        r->fade_in_count = 0;
        r->priming = 1;
        r->fade_out_count = kAudioFadeFrames;
        audio_stats_underflow(c, static_cast<uint32_t>(frames - h));
        audio_stats_silence(static_cast<uint32_t>(frames - h), true);
        audio_fade_out(block + 2 * h, frames - h);
    }
}
