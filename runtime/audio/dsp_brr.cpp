// BRR block decoding: a header byte (shift, filter, END and LOOP flags) and
// 16 four-bit samples predicted from the two before them.
#include "runtime/audio/dsp.h"

// The shifts round negative values down, so replacing them with divisions would change the decoded
// sound. Filter 1 with p1 = 1,600 and t = 0 gives 1,600 - 100 = 1,500.
static int dsp_brr_predict(int t, int filter, int p1, int p2) {
    switch (filter) {
    case 1: return t + p1 + ((-p1) >> 4);
    case 2: return t + 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4);
    case 3: return t + 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4);
    default: return t;
    }
}

void dsp_brr_decode(Dsp* dsp, int v) {
    DspVoice* voice = &dsp->voices[v];
    const uint8_t* aram = dsp->aram;

    voice->window[0] = voice->window[16];
    voice->window[1] = voice->window[17];
    voice->window[2] = voice->window[18];

    // These flags come from the previous block. Both cases jump to the loop address in the
    // directory entry, but END without LOOP also silences the voice. LOOP without END has no
    // effect here.
    if (voice->end_flags == 1 || voice->end_flags == 3) {
        uint16_t entry = static_cast<uint16_t>(dsp->dir_base + voice->srcn * 4 + 2);
        voice->brr_address = static_cast<uint16_t>(aram[entry] | (aram[static_cast<uint16_t>(entry + 1)] << 8));
        if (voice->end_flags == 1) {
            voice->env_mode = kDspEnvRelease;
            voice->env_level = 0;
        }
        dsp->regs[0x7C] |= static_cast<uint8_t>(1 << v);
    }

    uint8_t header = aram[voice->brr_address++];
    voice->end_flags = header & 3;
    int shift = header >> 4;
    int filter = (header >> 2) & 3;

    int p1 = voice->filter_p1, p2 = voice->filter_p2;
    uint8_t byte = 0;
    for (int k = 0; k < 16; k++) {
        int n;
        if ((k & 1) == 0) {
            byte = aram[voice->brr_address++];
            n = byte >> 4;
        } else {
            n = byte & 0x0F;
        }
        // Sign-extends four bits: 15 becomes -1 and 7 stays 7.
        n = (n ^ 8) - 8;
        int t;
        if (shift <= 12)
            t = (n * (1 << shift)) >> 1;
        else
            t = n < 0 ? -2048 : 0;
        t = dsp_clamp16(dsp_brr_predict(t, filter, p1, p2));
        // Values beyond 15 bits wrap instead of clamping: 20,000 doubles to 40,000, wraps to
        // -25,536 and ends as -12,768.
        t = static_cast<int16_t>(t * 2) >> 1;  // keep 15 bits, sign from bit 14
        voice->window[3 + k] = static_cast<int16_t>(t);
        p2 = p1;
        p1 = t;
    }
    voice->filter_p1 = static_cast<int16_t>(p1);
    voice->filter_p2 = static_cast<int16_t>(p2);
}
