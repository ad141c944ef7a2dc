// The sound unit: SPC700, S-DSP, 64 KB of audio RAM and the port queue.
#pragma once
#include <cstdint>

struct Spc;
struct Dsp;

struct Apu {
    Spc* spc;
    Dsp* dsp;
    uint8_t aram[65536];
};
