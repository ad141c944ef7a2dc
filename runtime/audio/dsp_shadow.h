// The optional shadow mixer: re-mixes the S-DSP voices in floating point
// with cubic interpolation, compares its loudness envelope with the exact
// mix over windows of 65,536 frames, and replaces the output (before echo)
// while the two agree.
#pragma once
#include <cstdint>

struct Dsp;

constexpr uint32_t kDspShadowHistory = 1024;

struct DspShadowMixer {
    float avg_canon_l, avg_canon_r, avg_shadow_l, avg_shadow_r;
    float history_canon[kDspShadowHistory][2];
    float history_shadow[kDspShadowHistory][2];
    uint32_t history_count;
    uint32_t block_count;
    uint32_t strikes;
    float gain;
    uint8_t calibrated;
    float cal_ratio[3];
    uint32_t cal_count;
    uint8_t active;
    uint32_t required_run;
    uint32_t good_run;
    uint64_t degrades;
    char pending_message[160];
    float last_correlation, last_ratio;
    uint8_t last_weak;
    uint32_t armed;
};

// Null unless TESSERA_AUDIO_SHADOW is set to anything but "0".
DspShadowMixer* dsp_shadow_create();
void dsp_shadow_reset(DspShadowMixer* m);
void dsp_shadow_process(DspShadowMixer* m, const Dsp* dsp, int canon_l, int canon_r, int* out_l, int* out_r);
void dsp_shadow_mix(const DspShadowMixer* m, const Dsp* dsp, double* out_l, double* out_r);
// 0 while no window completed, 1 good window, 2 bad window.
int dsp_shadow_decide(DspShadowMixer* m, float canon_l, float canon_r, float shadow_l, float shadow_r);
bool dsp_shadow_compare(DspShadowMixer* m, float canon_l, float canon_r, float shadow_l, float shadow_r,
                        float* correlation, float* ratio);
