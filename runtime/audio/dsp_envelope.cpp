// Envelope steps: release, the four GAIN slopes and ADSR, with the
// attack-to-decay and decay-to-sustain transitions.
#include "runtime/audio/dsp.h"

// The 0 at rate 0 means no stepping, as dsp_noise_clock shows by returning on it.
const uint16_t g_dsp_rate_periods[32] = {
    0,  2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256, 192, 160, 128, 96, 80,
    64, 48,   40,   32,   24,   20,  16,  12,  10,  8,   6,   5,   4,   3,   2,  1,
};

// The step shrinks with the level: 2,047 drops by 8, while 1 drops by 1. At 0 the shift gives -1,
// so the step is 0.
static int dsp_exponential_down(int level) { return level - (((level - 1) >> 8) + 1); }

static int dsp_clamp_level(int level) { return level < 0 ? 0 : (level > 2047 ? 2047 : level); }

void dsp_envelope_step(DspVoice* voice) {
    int level = voice->env_level;
    // Release overrides GAIN and ADSR, and falls from 2,047 to 0 in 256 steps.
    if (voice->env_mode == kDspEnvRelease) {
        voice->env_level = static_cast<uint16_t>(dsp_clamp_level(level - 8));
        return;
    }
    if (voice->gain_selected) {
        switch (voice->gain_mode) {
        case 0: level -= 32; break;
        case 1: level = dsp_exponential_down(level); break;
        case 2: level += 32; break;
        default: level += level < 1536 ? 32 : 8; break;
        }
    } else if (voice->env_mode == kDspEnvAttack) {
        // At period 1 two steps take the level from 0 to the 2,047 limit.
        level += voice->attack_period == 1 ? 1024 : 32;
    } else {
        level = dsp_exponential_down(level);
    }
    level = dsp_clamp_level(level);
    voice->env_level = static_cast<uint16_t>(level);
    // These transitions also run while GAIN controls the level.
    if (voice->env_mode == kDspEnvAttack && level >= 2016)
        voice->env_mode = kDspEnvDecay;
    else if (voice->env_mode == kDspEnvDecay && level < voice->sustain_boundary)
        voice->env_mode = kDspEnvSustain;
}
