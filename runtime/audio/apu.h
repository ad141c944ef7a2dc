// Sound unit: the SPC700, the S-DSP and 64 KB of audio RAM; what the
// machine record and the audio callback reach of it.
#pragma once
#include <cstdint>

struct Spc;
struct Dsp;

struct Apu {
    Spc* spc;
    Dsp* dsp;
    uint8_t aram[65536];
};

Apu* apu_create();
void apu_reset(Apu* apu);
void apu_run(Apu* apu, int count);
