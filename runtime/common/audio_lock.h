// The audio lock: one recursive lock over everything the audio callback
// touches (APU, S-DSP, output ring, resampler, MSU-1, sample voices). The
// host provides it; tests link a plain recursive-mutex version.
#pragma once

void audio_lock();
void audio_unlock();
