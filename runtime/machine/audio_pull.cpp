// One host block: the resampled S-DSP output, then the MSU-1 track, then
// the host sample voices, all under the audio lock.
#include "runtime/machine/snes_settings.h"

#include <cmath>
#include <cstring>

#include "runtime/audio/apu.h"
#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/audio_sfx.h"
#include "runtime/audio/msu1.h"
#include "runtime/hooks.h"
#include "runtime/machine/snes.h"

void audio_pull(int16_t* block, int frames, int channels) {
    if (!block || frames <= 0) return;
    if (channels != 2) {
        memset(block, 0, static_cast<size_t>(frames) * (channels > 0 ? channels : 0) * sizeof(int16_t));
        return;
    }
    audio_lock();
    Dsp* dsp = (g_snes && g_snes->apu) ? g_snes->apu->dsp : nullptr;
    audio_resample(dsp, block, frames);
    if (g_snes) msu1_mix(&g_snes->msu1, block, frames);
    audio_sfx_mix(block, frames, static_cast<int>(std::lround(g_host_audio_rate)), channels);
    audio_unlock();
}
