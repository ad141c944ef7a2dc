// The resampler from the S-DSP ring to the host rate, with a small
// fill-driven rate correction and fades at underflow.
#pragma once
#include <cstdint>

struct Dsp;

constexpr uint32_t AUDIO_TARGET_FILL = 2136;   // 4 nominal frames of 534
constexpr double DSP_SOURCE_RATE = 32040.0;
constexpr int kAudioFadeFrames = 64;

// The host's output rate in Hz, which the resampler, the MSU-1 mix and the
// sound voices produce; 32,040 until the host sets it.
extern double g_host_audio_rate;

struct AudioResampler {
    double phase;          // fractional read position, 0 <= phase < 1
    double smoothed_fill;  // negative until measured
    uint8_t priming;
    uint8_t fade_in;
    int32_t fade_in_count;
    int32_t fade_out_count;
    int16_t last_l, last_r;
};

extern AudioResampler g_audio_resampler;

// Back to the start state after a reset or a state load that replaced the
// ring: silent (finishing any fade-out) until the ring is primed again.
void audio_resampler_reprime();

// Both take stereo blocks of signed 16-bit interleaved frames.
void audio_resample(Dsp* dsp, int16_t* block, int frames);
void audio_fade_out(int16_t* block, int frames);
