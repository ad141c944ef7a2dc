// One voice for one sample: pitch, block decoding, interpolation, key
// handling and the envelope.
#include "runtime/audio/dsp.h"

#include <cstring>

#include "runtime/audio/dsp_gaussian_table.h"

static uint16_t dsp_read_word(const uint8_t* aram, uint16_t address) {
    return static_cast<uint16_t>(aram[address] | (aram[static_cast<uint16_t>(address + 1)] << 8));
}

static int dsp_interpolate(const DspVoice* voice) {
    const int16_t* g = g_dsp_gaussian_table;
    int i = (voice->position >> 4) & 0xFF;
    const int16_t* w = &voice->window[voice->position >> 12];
    int a = (w[0] * g[255 - i]) >> 10;
    a += (w[1] * g[511 - i]) >> 10;
    a += (w[2] * g[256 + i]) >> 10;
    a = static_cast<int16_t>(a);  // the first three sums wrap on the chip
    return dsp_clamp16(a + ((w[3] * g[i]) >> 10)) >> 1;
}

static uint16_t dsp_envelope_period(const DspVoice* voice) {
    if (voice->gain_selected) return voice->gain_period;
    switch (voice->env_mode) {
    case kDspEnvAttack: return voice->attack_period;
    case kDspEnvDecay: return voice->decay_period;
    default: return voice->sustain_period;
    }
}

// Forced inline into the voice step, which runs eight times per sample.
static inline __attribute__((always_inline)) void dsp_envelope_tick(DspVoice* voice) {
    if (voice->env_mode != kDspEnvRelease && voice->gain_selected && voice->gain_direct) {
        voice->env_level = voice->gain_level;
        return;
    }
    if (voice->env_mode == kDspEnvRelease) {
        // A released envelope at 0 stays there.
        if (voice->env_level != 0) dsp_envelope_step(voice);
        return;
    }
    uint16_t period = dsp_envelope_period(voice);
    if (period == 0) return;
    if (++voice->env_counter >= period) {
        voice->env_counter = 0;
        dsp_envelope_step(voice);
    }
}

static int dsp_voice_sample(const Dsp* dsp, const DspVoice* voice) {
    return voice->noise ? dsp->noise_lfsr : dsp_interpolate(voice);
}

// Key-on: restart the voice at its directory entry with the envelope at 0.
static void dsp_voice_key_on(Dsp* dsp, DspVoice* voice) {
    voice->key_on = 0;
    voice->end_flags = 0;
    voice->brr_address = dsp_read_word(dsp->aram, static_cast<uint16_t>(dsp->dir_base + voice->srcn * 4));
    memset(voice->window, 0, sizeof(voice->window));
    voice->env_level = 0;
    voice->env_mode = kDspEnvAttack;
}

// Forced inline: the mix loop runs it eight times per sample.
static inline __attribute__((always_inline)) void dsp_voice_run(Dsp* dsp, int v) {
    DspVoice* voice = &dsp->voices[v];

    int step = voice->pitch;
    if (v > 0 && voice->pmon) {
        int modulated = (((dsp->voices[v - 1].output >> 4) + 1024) * voice->pitch) >> 10;
        step = modulated > 0x3FFF ? 0x3FFF : modulated;
    }
    if (voice->position + step > 0xFFFF) dsp_brr_decode(dsp, v);
    voice->position = static_cast<uint16_t>(voice->position + step);

    // The sample counts only when the envelope ends up open, so it is taken
    // after the envelope, except on key-on, which clears the window it reads.
    bool keying_on = dsp->key_phase == 1 && !voice->key_off && voice->key_on;
    int s = 0;
    if (keying_on) {
        s = dsp_voice_sample(dsp, voice);
        dsp_voice_key_on(dsp, voice);
    } else if (dsp->key_phase == 1 && voice->key_off) {
        voice->env_mode = kDspEnvRelease;
    }
    if (dsp->soft_reset) {
        voice->env_mode = kDspEnvRelease;
        voice->env_level = 0;
    }
    dsp_envelope_tick(voice);

    dsp->regs[(v << 4) | 0x8] = static_cast<uint8_t>(voice->env_level >> 4);
    if (voice->env_level != 0 && !keying_on) s = dsp_voice_sample(dsp, voice);
    voice->output = static_cast<int16_t>((s * voice->env_level) >> 11);
    dsp->regs[(v << 4) | 0x9] = static_cast<uint8_t>(voice->output >> 7);
}

void dsp_voice_step(Dsp* dsp, int v) { dsp_voice_run(dsp, v); }

void dsp_voices_mix(Dsp* dsp, int* left, int* right) {
    int l = 0, r = 0;
    for (int v = 0; v < 8; v++) {
        dsp_voice_run(dsp, v);
        const DspVoice* voice = &dsp->voices[v];
        if (voice->output == 0) continue;   // adds nothing to sums already in range
        l = dsp_clamp16(l + ((voice->output * voice->vol_l) >> 6));
        r = dsp_clamp16(r + ((voice->output * voice->vol_r) >> 6));
    }
    *left = l;
    *right = r;
}
