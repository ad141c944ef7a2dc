// S-DSP record, register file and the per-frame mix.
#include "runtime/audio/dsp.h"

#include <cstdlib>
#include <cstring>

#include "runtime/audio/audio_stats.h"
#include "runtime/audio/dsp_output_tap.h"
#include "runtime/audio/dsp_shadow.h"

// Keeps the aram pointer without copying the memory and returns null if the allocation fails. The
// record starts zeroed, which leaves tap null; the register defaults come only from dsp_reset.
Dsp* dsp_create(uint8_t* aram) {
    Dsp* dsp = static_cast<Dsp*>(calloc(1, sizeof(Dsp)));
    if (!dsp) return nullptr;
    dsp->aram = aram;
    dsp->shadow = dsp_shadow_create();
    return dsp;
}

// Fields are reset one by one because aram, shadow and tap must survive. Clearing the ring
// discards frames that were still waiting.
void dsp_reset(Dsp* dsp) {
    dsp->suppressed = 0;
    memset(dsp->regs, 0, sizeof(dsp->regs));
    dsp->regs[0x7C] = 0xFF;
    // FLG reads back what the unit holds: soft reset, mute, echo writes off.
    dsp->regs[0x6C] = 0xE0;
    memset(dsp->voices, 0, sizeof(dsp->voices));
    // The voices follow their cleared ADSR1, ADSR2 and GAIN registers: GAIN
    // selected (ADSR1 bit 7 clear) in direct mode at level 0, so a program
    // that only writes GAIN before keying on is heard.
    for (DspVoice& voice : dsp->voices) {
        // Indices 1 and 16 are what dsp_write_voice_register computes for an ADSR1 value of 0,
        // giving periods of 2,048 and 64 samples.
        voice.attack_period = g_dsp_rate_periods[1];
        voice.decay_period = g_dsp_rate_periods[16];
        voice.gain_selected = 1;
        voice.sustain_boundary = 256;
        voice.gain_direct = 1;
    }
    dsp->dir_base = 0;
    dsp->key_phase = 0;
    dsp->mute = 1;
    dsp->soft_reset = 1;
    dsp->main_vol_l = dsp->main_vol_r = 0;
    // This is 0x4000 sign-extended from bit 14. The shift register must not start at zero, because
    // its feedback would then stay zero forever.
    dsp->noise_lfsr = -16384;
    dsp->noise_period = 0;
    dsp->noise_counter = 0;
    dsp->echo_write = 0;
    dsp->echo_vol_l = dsp->echo_vol_r = dsp->echo_feedback = 0;
    dsp->esa_base = 0;
    dsp->echo_length = 1;
    dsp->echo_remaining = 1;
    dsp->echo_index = 0;
    dsp->fir_pos = 0;
    memset(dsp->fir, 0, sizeof(dsp->fir));
    memset(dsp->fir_hist_l, 0, sizeof(dsp->fir_hist_l));
    memset(dsp->fir_hist_r, 0, sizeof(dsp->fir_hist_r));
    memset(&dsp->ring, 0, sizeof(dsp->ring));
}

uint8_t dsp_read_register(const Dsp* dsp, uint8_t address) {
    address &= 0x7F;
    // Key-on always reads as 0, although regs keeps the value last written.
    if (address == 0x4C) return 0;
    return dsp->regs[address];
}

static void dsp_write_voice_register(DspVoice* voice, uint8_t reg, uint8_t value) {
    switch (reg) {
    case 0x0: voice->vol_l = static_cast<int8_t>(value); break;
    case 0x1: voice->vol_r = static_cast<int8_t>(value); break;
    // The 14-bit pitch arrives in two halves, and each write preserves the other half: 0x34 here
    // and then 0x52 to register 3 give 0x1234.
    case 0x2: voice->pitch = static_cast<uint16_t>((voice->pitch & 0x3F00) | value); break;
    case 0x3: voice->pitch = static_cast<uint16_t>((voice->pitch & 0x00FF) | ((value & 0x3F) << 8)); break;
    case 0x4: voice->srcn = value; break;
    case 0x5:
        // Attack uses the odd rates 1 to 31 and decay the even rates 16 to 30. A value of 0x8F
        // selects rates 31 and 16, periods 1 and 64, with ADSR in control.
        voice->attack_period = g_dsp_rate_periods[(value & 0x0F) * 2 + 1];
        voice->decay_period = g_dsp_rate_periods[((value >> 4) & 7) * 2 + 16];
        voice->gain_selected = (value & 0x80) ? 0 : 1;
        break;
    case 0x6:
        voice->sustain_period = g_dsp_rate_periods[value & 0x1F];
        // The boundary runs from 256 to 2,048. The top value exceeds the highest level, 2,047, so
        // decay passes to sustain on its first step.
        voice->sustain_boundary = static_cast<uint16_t>(((value >> 5) + 1) * 256);
        break;
    case 0x7:
        voice->gain_direct = (value & 0x80) ? 0 : 1;
        if (voice->gain_direct) {
            voice->gain_level = static_cast<uint16_t>((value & 0x7F) * 16);
        } else {
            voice->gain_mode = (value >> 5) & 3;
            voice->gain_period = g_dsp_rate_periods[value & 0x1F];
        }
        break;
    default: break;
    }
}

static void dsp_write_global_register(Dsp* dsp, uint8_t address, uint8_t value) {
    switch (address) {
    case 0x0C: dsp->main_vol_l = static_cast<int8_t>(value); break;
    case 0x1C: dsp->main_vol_r = static_cast<int8_t>(value); break;
    case 0x2C: dsp->echo_vol_l = static_cast<int8_t>(value); break;
    case 0x3C: dsp->echo_vol_r = static_cast<int8_t>(value); break;
    case 0x4C:
        // Set bits latch a key-on request and clear bits leave earlier requests pending. Key-off
        // below differs: each write replaces the state of all eight voices.
        for (int v = 0; v < 8; v++)
            if (value & (1 << v)) dsp->voices[v].key_on = 1;
        break;
    case 0x5C:
        for (int v = 0; v < 8; v++) dsp->voices[v].key_off = (value >> v) & 1;
        break;
    case 0x6C:
        dsp->soft_reset = (value >> 7) & 1;
        dsp->mute = (value >> 6) & 1;
        dsp->echo_write = (value & 0x20) ? 0 : 1;
        dsp->noise_period = g_dsp_rate_periods[value & 0x1F];
        break;
    case 0x0D: dsp->echo_feedback = static_cast<int8_t>(value); break;
    case 0x2D:
        for (int v = 0; v < 8; v++) dsp->voices[v].pmon = (value >> v) & 1;
        break;
    case 0x3D:
        for (int v = 0; v < 8; v++) dsp->voices[v].noise = (value >> v) & 1;
        break;
    case 0x4D:
        for (int v = 0; v < 8; v++) dsp->voices[v].echo_on = (value >> v) & 1;
        break;
    case 0x5D: dsp->dir_base = static_cast<uint16_t>(value << 8); break;
    case 0x6D: dsp->esa_base = static_cast<uint16_t>(value << 8); break;
    case 0x7D: {
        // Read only when the echo position wraps.
        int length = (value & 0x0F) * 512;
        // Lengths go up to 15 * 512 = 7,680 frames. Zero becomes 1, so a pass always covers at
        // least one frame.
        dsp->echo_length = static_cast<int16_t>(length ? length : 1);
        break;
    }
    default:
        if ((address & 0x0F) == 0x0F) dsp->fir[address >> 4] = static_cast<int8_t>(value);
        break;
    }
}

void dsp_write_register(Dsp* dsp, uint8_t address, uint8_t value) {
    address &= 0x7F;
    audio_stats_dsp_write(address, value);
    // The high digit picks the voice and the low digit its register: 0x35 is register 5 of voice
    // 3.
    if ((address & 0x0F) <= 0x07)
        dsp_write_voice_register(&dsp->voices[address >> 4], address & 0x0F, value);
    else
        dsp_write_global_register(dsp, address, value);
    // Any write to 0x7C clears all its bits, whatever the value; dsp_brr_decode sets them again.
    dsp->regs[address] = (address == 0x7C) ? 0 : value;
}

// Runs one frame in a fixed order: voices, main volume, shadow mixer, echo, mute. Mute comes after
// the echo step, so the echo buffer keeps moving while the output is silent.
void dsp_sample(Dsp* dsp) {
    int left, right;
    dsp_voices_mix(dsp, &left, &right);
    left = dsp_clamp16((left * dsp->main_vol_l) >> 7);
    right = dsp_clamp16((right * dsp->main_vol_r) >> 7);
    if (dsp->shadow) dsp_shadow_process(dsp->shadow, dsp, left, right, &left, &right);
    dsp_echo(dsp, &left, &right);
    if (dsp->mute) left = right = 0;
    dsp_noise_clock(dsp);
    // Suppression withholds only the output; voices, echo and noise have already advanced.
    if (!dsp->suppressed) {
        dsp_ring_push(dsp, static_cast<int16_t>(left), static_cast<int16_t>(right));
        if (dsp->tap) dsp_tap_put(dsp->tap, static_cast<int16_t>(left), static_cast<int16_t>(right));
    }
    dsp->key_phase = static_cast<uint8_t>(1 - dsp->key_phase);
}
