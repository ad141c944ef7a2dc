// What the host sets and reads of the machine: its audio rate and
// suppression, the S-DSP output position, the APU's guest clock, one block
// of sound out, the idle callback and the state generation.
#pragma once
#include <cstdint>

void snes_set_host_audio_rate(int32_t rate);
// The idle hook (runtime/hooks.h) unless audio is suppressed or this thread
// is already inside it.
void snes_run_idle_callback();
void snes_set_audio_suppressed(bool suppressed);
// The S-DSP output ring's write index (0 without a machine).
uint32_t snes_dsp_output_pos();
void snes_set_dsp_output_pos(uint32_t index);
void snes_enable_apu_guest_clock();
double snes_apu_frame_progress();
// Counts console resets and state loads; what the host keeps of the run
// before (rewind, queued audio) is stale once it moves.
uint64_t snes_state_generation();

// One host block under the audio lock: the resampled S-DSP output, then the
// MSU-1 track, then the host sample voices; channels is 2 (other counts get
// silence).
void audio_pull(int16_t* block, int frames, int channels);
