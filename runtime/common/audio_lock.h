// The one recursive lock around everything the audio callback touches (the
// APU and S-DSP state, the output ring, the resampler, MSU-1 playback, the
// sound voices). The host implements it; each thread keeps its own depth,
// and the emulation thread's return to depth 0 may run the idle callback.
#pragma once

void audio_lock();
void audio_unlock();
