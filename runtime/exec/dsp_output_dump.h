// TESSERA_DSPOUT: the S-DSP's output as it was made, written raw to a file
// at the end of each frame's CPU part (stereo frames, left then right,
// signed 16-bit little-endian, 32,040 per second).
#pragma once

struct Dsp;

// One frame's part: the first frame opens the file and notes where the
// output ring stands; every later one writes what the ring got since.
// Nothing without the switch or without an S-DSP.
void dsp_output_dump_frame(const Dsp* dsp);
// A new build of the machine takes its own switch: a dump opened by the
// last one ends.
void dsp_output_dump_restart();
