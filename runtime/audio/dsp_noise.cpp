// The noise generator: a 15-bit LFSR stepped at the FLG noise rate.
#include "runtime/audio/dsp.h"

void dsp_noise_clock(Dsp* dsp) {
    if (dsp->noise_period == 0) return;
    if (++dsp->noise_counter < dsp->noise_period) return;
    dsp->noise_counter = 0;
    unsigned v = static_cast<unsigned>(dsp->noise_lfsr) & 0x7FFF;
    unsigned feedback = (v ^ (v >> 1)) & 1;
    v = (v >> 1) | (feedback << 14);
    dsp->noise_lfsr = static_cast<int16_t>(static_cast<int16_t>(v << 1) >> 1);
}
