// The S-DSP: eight BRR voices with envelopes, Gaussian interpolation, noise,
// pitch modulation and an echo unit with an 8-tap FIR filter, producing one
// 32,040 Hz stereo frame per call into the output ring that the audio
// callback drains.
#pragma once
#include <cstdint>

struct StateStream;
struct DspShadowMixer;
struct DspVoiceMaskMix;
struct DspOutputTap;

constexpr uint32_t DSP_RING_FRAMES = 8192;
constexpr uint32_t kDspSaveChunkSize = 33664;

struct DspFrame {
    int16_t left;
    int16_t right;
};

// Free-running indices; the slot of an index is index & (DSP_RING_FRAMES - 1)
// and pending = write - read never exceeds DSP_RING_FRAMES.
struct DspOutputRing {
    DspFrame frames[DSP_RING_FRAMES];
    uint32_t write;
    uint32_t read;
};

// The ring as run-ahead snapshots carry it.
struct DspRingSnapshot {
    DspFrame frames[DSP_RING_FRAMES];
    uint32_t write;
    uint32_t read;
};
static_assert(sizeof(DspRingSnapshot) == 32776);

enum DspEnvMode : uint8_t {
    kDspEnvAttack = 0,
    kDspEnvDecay = 1,
    kDspEnvSustain = 2,
    kDspEnvRelease = 4,
};

struct DspVoice {
    uint16_t pitch;
    uint16_t position;     // bits 12-15 sample in block, 4-11 Gaussian phase
    uint8_t pmon;
    int16_t window[19];    // last 3 samples of the previous block, then 16
    uint8_t srcn;
    uint16_t brr_address;
    uint8_t end_flags;
    int16_t filter_p1, filter_p2;
    uint8_t noise;
    uint16_t attack_period, decay_period, sustain_period, gain_period;
    uint16_t env_counter;
    uint8_t env_mode;
    uint16_t sustain_boundary;
    uint8_t gain_selected;
    uint8_t gain_mode;
    uint8_t gain_direct;
    uint16_t gain_level;
    uint16_t env_level;
    uint8_t key_on;
    uint8_t key_off;
    int16_t output;
    int8_t vol_l, vol_r;
    uint8_t echo_on;
};

struct Dsp {
    uint8_t* aram;
    uint8_t suppressed;
    DspShadowMixer* shadow;
    DspVoiceMaskMix* voice_mask;  // nothing creates one; always null
    DspOutputTap* tap;            // a copy of the output for a file; null unless one is asked for
    uint8_t regs[128];
    DspVoice voices[8];

    uint16_t dir_base;
    uint8_t key_phase;
    uint8_t mute;
    uint8_t soft_reset;
    int8_t main_vol_l, main_vol_r;
    int16_t noise_lfsr;           // 15 bits, held sign-extended from bit 14
    uint16_t noise_period;
    uint16_t noise_counter;
    uint8_t echo_write;
    int8_t echo_vol_l, echo_vol_r, echo_feedback;
    uint16_t esa_base;
    int16_t echo_length;
    int16_t echo_remaining;
    int16_t echo_index;
    uint8_t fir_pos;
    int8_t fir[8];
    int16_t fir_hist_l[8], fir_hist_r[8];

    DspOutputRing ring;
};

Dsp* dsp_create(uint8_t* aram);
void dsp_reset(Dsp* dsp);
uint8_t dsp_read_register(const Dsp* dsp, uint8_t address);
void dsp_write_register(Dsp* dsp, uint8_t address, uint8_t value);
void dsp_sample(Dsp* dsp);
void dsp_serialize(Dsp* dsp, StateStream* s);

// Internal steps, one file each.
void dsp_voice_step(Dsp* dsp, int v);
// Steps the eight voices in order and sums their outputs at their volumes.
void dsp_voices_mix(Dsp* dsp, int* left, int* right);
void dsp_brr_decode(Dsp* dsp, int v);
void dsp_envelope_step(DspVoice* voice);
void dsp_echo(Dsp* dsp, int* left, int* right);
void dsp_noise_clock(Dsp* dsp);

// Envelope and noise step periods in samples, indexed by rate 0..31.
extern const uint16_t g_dsp_rate_periods[32];

// Output ring (the S-DSP appends, the resampler consumes).
uint32_t dsp_ring_available(const Dsp* dsp);
void dsp_ring_push(Dsp* dsp, int16_t left, int16_t right);
void dsp_ring_peek(const Dsp* dsp, uint32_t offset, int16_t* left, int16_t* right);
void dsp_ring_consume(Dsp* dsp, uint32_t n);
uint32_t dsp_ring_write_index(const Dsp* dsp);
void dsp_ring_set_write_index(Dsp* dsp, uint32_t value);
void dsp_ring_export(const Dsp* dsp, DspRingSnapshot* out);
void dsp_ring_import(Dsp* dsp, const DspRingSnapshot* in);

inline int dsp_clamp16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
