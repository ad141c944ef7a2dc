// The echo unit: a buffer of stereo frames in audio RAM read back through an
// 8-tap FIR filter, mixed into the output and fed back into the buffer.
#include "runtime/audio/dsp.h"

#include <cstring>

static int16_t dsp_echo_read(const uint8_t* aram, uint16_t address) {
    return static_cast<int16_t>(aram[address] | (aram[static_cast<uint16_t>(address + 1)] << 8));
}

static void dsp_echo_store(uint8_t* aram, uint16_t address, int value) {
    aram[address] = static_cast<uint8_t>(value & 0xFE);
    aram[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value >> 8);
}

static int dsp_fir(const Dsp* dsp, const int16_t* hist) {
    int f = 0;
    for (int j = 0; j < 7; j++) f += (dsp->fir[j] * hist[(dsp->fir_pos + 1 + j) & 7]) >> 6;
    f = static_cast<int16_t>(f);
    f += (dsp->fir[7] * hist[dsp->fir_pos]) >> 6;
    return dsp_clamp16(f) & ~1;
}

void dsp_echo(Dsp* dsp, int* left, int* right) {
    // The chip takes the buffer length from EDL as it writes entry 0, so a
    // pass runs with the length in force when it began.
    if (dsp->echo_index == 0) dsp->echo_remaining = dsp->echo_length;
    uint16_t address = static_cast<uint16_t>(dsp->esa_base + dsp->echo_index * 4);
    dsp->fir_hist_l[dsp->fir_pos] = static_cast<int16_t>(dsp_echo_read(dsp->aram, address) >> 1);
    dsp->fir_hist_r[dsp->fir_pos] = static_cast<int16_t>(dsp_echo_read(dsp->aram, static_cast<uint16_t>(address + 2)) >> 1);

    // With every tap at zero the filter's output is zero.
    uint64_t taps;
    memcpy(&taps, dsp->fir, sizeof(taps));
    int f_left = taps ? dsp_fir(dsp, dsp->fir_hist_l) : 0;
    int f_right = taps ? dsp_fir(dsp, dsp->fir_hist_r) : 0;
    *left = dsp_clamp16(*left + ((dsp->echo_vol_l * f_left) >> 7));
    *right = dsp_clamp16(*right + ((dsp->echo_vol_r * f_right) >> 7));

    // The buffer's input only matters when it is written.
    if (dsp->echo_write) {
        int in_left = 0, in_right = 0;
        for (const DspVoice& voice : dsp->voices) {
            if (!voice.echo_on) continue;
            in_left = dsp_clamp16(in_left + ((voice.output * voice.vol_l) >> 6));
            in_right = dsp_clamp16(in_right + ((voice.output * voice.vol_r) >> 6));
        }
        in_left = dsp_clamp16(in_left + ((f_left * dsp->echo_feedback) >> 7));
        in_right = dsp_clamp16(in_right + ((f_right * dsp->echo_feedback) >> 7));
        dsp_echo_store(dsp->aram, address, in_left);
        dsp_echo_store(dsp->aram, static_cast<uint16_t>(address + 2), in_right);
    }

    dsp->echo_index = static_cast<int16_t>(dsp->echo_index + 1);
    dsp->fir_pos = (dsp->fir_pos + 1) & 7;
    if (--dsp->echo_remaining <= 0) {
        dsp->echo_remaining = dsp->echo_length;
        dsp->echo_index = 0;
    }
}
