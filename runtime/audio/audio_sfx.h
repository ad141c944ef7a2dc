// Host sample voices: up to 8 voices playing 16-bit samples from 64 slots,
// mixed on top of each host block. Nothing in this program loads a sample,
// so every voice stays idle.
#pragma once
#include <cstdint>

constexpr int kSfxVoiceCount = 8;
constexpr int kSfxSampleSlots = 64;

struct SfxSample {
    const int16_t* data;  // interleaved
    uint32_t frames;
    uint32_t rate;
    uint32_t channels;    // 1 or 2
};

struct SfxVoice {
    int32_t slot;         // 1..64, 0 idle
    uint64_t position;    // 32.32 fixed point, in frames
    int32_t volume;       // percent
    int32_t speed;        // 1,024 = normal; below 1 counts as 1,024
    int32_t loop;
    uint32_t loop_start;
    uint32_t loop_end;
};

struct SfxVoices {
    SfxVoice voices[kSfxVoiceCount];
    SfxSample samples[kSfxSampleSlots];  // slot n lives at index n - 1
};

extern SfxVoices g_sfx_voices;

void audio_sfx_mix(int16_t* block, int frames, int rate, int channels);
void audio_sfx_stop_all();
